// The data module's part of the queue that the user hears of: why the queue waits (the
// notice of the notifications tab) and sending a row again by hand.

#include "NtfRows.h"
#include "NtfRun.h"
#include "core/Clock.h"
#include "core/NtfState.h"
#include "frm_DM.h"

#include <QSqlQuery>

namespace vistemar {

namespace {

// Where the way to the mail server failed, in the user's words.
QString stageText(const TNtfMailReport& report)
{
    switch (report.Stage) {
    case TNtfMailStage::Connection:
        return QStringLiteral("нет соединения");
    case TNtfMailStage::TlsHandshake:
        return QStringLiteral("не удалось установить шифрование");
    case TNtfMailStage::Certificate:
        return QStringLiteral("сертификат сервера не принят");
    case TNtfMailStage::Greeting:
        return QStringLiteral("сервер не приветствует");
    case TNtfMailStage::Hello:
        return QStringLiteral("сервер отклонил EHLO/HELO");
    case TNtfMailStage::StartTls:
        return QStringLiteral("STARTTLS не удался");
    case TNtfMailStage::MailFrom:
    case TNtfMailStage::RcptTo:
    case TNtfMailStage::Data:
        return report.ReplyCode ? QStringLiteral("сервер просит повторить позже")
                                : QStringLiteral("сервер перестал отвечать");
    case TNtfMailStage::None:
    case TNtfMailStage::Auth:
        break;
    }
    return QStringLiteral("нет ответа");
}

// What the end of a run tells the user; empty when all went well (or it was only stopped).
QString runNotice(const TNtfRun& run)
{
    const QString at = Clock::Now().toString(QStringLiteral("HH:mm"));
    switch (run.End()) {
    case TNtfRun::TEnd::Completed:
    case TNtfRun::TEnd::Stopped:
        return {};
    case TNtfRun::TEnd::Unreachable: {
        QString text = QStringLiteral("Почтовый сервер недоступен (%1, %2")
                           .arg(at, stageText(run.MailReport()));
        if (!run.MailReport().Detail.isEmpty())
            text += QStringLiteral(": ") + run.MailReport().Detail.simplified();
        return text + QStringLiteral("). Письма ждут следующей обработки очереди.");
    }
    case TNtfRun::TEnd::Unsendable:
        return SmtpProblemText(run.Problem());
    case TNtfRun::TEnd::DatabaseError:
        return QStringLiteral("Обработка очереди прервана (%1): %2").arg(at, run.ErrorText());
    }
    return {};
}

} // namespace

void TDM::SetNtfEnabled(bool enabled)
{
    m_ntfEnabled = enabled;
    UpdateNtfNotice();
}

void TDM::SetSmtpSettings(const TSmtpSettings& settings)
{
    m_smtpSettings = settings;
    UpdateNtfNotice();
}

void TDM::NoteSendRun(const TNtfRun& run)
{
    if (run.End() != TNtfRun::TEnd::Stopped)
        m_runNotice = runNotice(run);
    UpdateNtfNotice();
}

void TDM::NoteOutcomeDelayed(const QString& why)
{
    m_runNotice = QStringLiteral("Не удаётся записать результат отправки: %1. Программа "
                                 "повторяет попытку.")
                      .arg(why);
    UpdateNtfNotice();
}

QString TDM::NtfNoticeText() const
{
    if (!IsNtfEnabled())
        return {};
    const QString settings = SmtpProblemText(SmtpSettingsProblem(m_smtpSettings));
    const QString queue = settings.isEmpty() ? m_runNotice : settings;
    if (m_backupNotice.isEmpty() || queue.isEmpty())
        return queue + m_backupNotice;
    return queue + QLatin1Char(' ') + m_backupNotice;
}

void TDM::UpdateNtfNotice()
{
    const QString text = NtfNoticeText();
    if (text == m_shownNotice)
        return;
    m_shownNotice = text;
    Q_EMIT NtfNoticeChanged(text);
}

bool TDM::ResendNtf(int ntfId)
{
    if (!NtfRows::Requeue(*DB, ntfId, Clock::Now()))
        return false;
    if (tbNtf->Active() && tbNtf->State() == TDataSetState::Browse &&
        tbNtf->Locate(QStringLiteral("NtfID"), ntfId))
        tbNtf->RefreshRow();
    if (IsNtfEnabled())
        SendNow(ntfId);
    return true;
}

int TDM::SendNtfAgain(int ntfId, const QString& recipient)
{
    TParams p;
    p.Set(QStringLiteral("pNtfID"), ntfId);
    int added = 0;
    {
        // The row is read and the new one added under the write lock, so a row another
        // workstation changed meanwhile is seen as it is.
        TTransaction transaction(*DB);
        QSqlQuery q = DB->Execute(
            QStringLiteral("SELECT DT, Sbj, Msg, Sts FROM tbNtf WHERE NtfID = :pNtfID;"), p);
        if (!q.next() || !NtfSendableAgain(NtfStateCode(q.value(3))))
            return 0;
        const QVariant work = q.value(0);
        const QString subject = q.value(1).toString();
        const QString text = q.value(2).toString();
        q.finish();
        try {
            added = AddNtfRow(work, QDateTime(), recipient, subject, text);
            transaction.Commit();
        } catch (...) {
            // The insert was rolled back: tbNtf shows what the table holds.
            if (tbNtf->State() == TDataSetState::Insert)
                tbNtf->Cancel();
            refreshQueue();
            throw;
        }
    }
    if (IsNtfEnabled())
        SendNow(added);
    return added;
}

} // namespace vistemar
