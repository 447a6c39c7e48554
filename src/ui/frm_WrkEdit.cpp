/*
 * Edits one work row of m_dm.tbDT in a modal dialog. Prepare fills the fields from the current row
 * and fits the duration spin box to the day. Each edit of the name, the phone or the text writes
 * straight into the row, switching the data set to Edit on the first change. A new duration goes
 * through seTimeChange, which checks the grid cell at the new end and the master's hours before
 * writing EndDT. OK, Cancel, Escape, delete and jumping to another work all pass through done and
 * ApplyWorkEdit, which hand the result to TDM::ApplyWorkEdit and keep the window open when storing
 * or discarding fails.
 */
#include "frm_WrkEdit.h"

#include "MessageDlg.h"
#include "WrkEditClients.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/DayLayout.h"
#include "core/Exceptions.h"
#include "core/NtfQueue.h"
#include "core/Value.h"
#include "data/frm_DM.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace vistemar {

namespace {

const QString kDateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm");

QDateTimeEdit* dateTimePicker(QWidget* parent, const QString& name)
{
    auto* picker = new QDateTimeEdit(parent);
    picker->setObjectName(name);
    picker->setDisplayFormat(kDateTimeFormat);
    // The pickers only display values: they are disabled and have no arrows. The minimum date-time
    // stands for a null value and is shown as "NULL", which is how showRow and showEnd show a
    // missing begin or end.
    picker->setTimeSpec(Qt::UTC); // the wall-clock carrier of the program's date-times
    picker->setMinimumDateTime(ZeroDateTime());
    picker->setSpecialValueText(QStringLiteral("NULL")); // shown for a null value
    picker->setButtonSymbols(QAbstractSpinBox::NoButtons);
    picker->setEnabled(false);
    return picker;
}

QLabel* label(const QString& text, QWidget* buddy, QWidget* parent, const QString& name)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setBuddy(buddy);
    // A field is found by its label's text (without the colon).
    QString accessible = text;
    if (accessible.endsWith(QLatin1Char(':')))
        accessible.chop(1);
    buddy->setAccessibleName(accessible);
    return l;
}

// A date-time as the user reads it: the short date, then the hours and minutes unless it
// is midnight.
QString editText(const QVariant& value)
{
    // A null value gives an empty string, so the delete question shows a blank where a time is
    // missing.
    if (IsNull(value))
        return {};
    const QDateTime dt = value.toDateTime();
    const QLocale locale;
    QString text = locale.toString(dt.date(), QLocale::ShortFormat);
    // At midnight only the date is shown; a time of 14:30 appends " 14:30".
    if (dt.time() != QTime(0, 0))
        text += QLatin1Char(' ') + dt.time().toString(QStringLiteral("HH:mm"));
    return text;
}

// The duration in minutes, shown as "h:mm"; the arrows move it by the single step (the
// slot) to the step's multiples.
class TDurationSpin : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;
    // StepDuration gets the value, the step and the number of steps; its result goes through
    // setValue, so it is still clamped to the range.
    void stepBy(int steps) override { setValue(StepDuration(value(), singleStep(), steps)); }

protected:
    QString textFromValue(int value) const override { return FormatMinutes(value); }
    int valueFromText(const QString& text) const override { return ParseDuration(text); }
    QValidator::State validate(QString& text, int&) const override
    {
        // Text whose parsed minutes fall outside the range is only Intermediate, never Invalid, so
        // the user can keep typing toward a valid value.
        const int value = ParseDuration(text);
        return value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                        : QValidator::Intermediate;
    }
};

} // namespace

bool ConfirmOffTime(QWidget* parent)
{
    // No is the default button, so Return declines; only an explicit Yes books time the master
    // does not work.
    return MessageDlg(parent, QMessageBox::Question,
                      QStringLiteral("Мастер в это время не работает. Всё равно записать?"),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool ConfirmPastTime(QWidget* parent)
{
    // As with the off-time question, No is the default, so only an explicit Yes books a past time.
    return MessageDlg(parent, QMessageBox::Question,
                      QStringLiteral("Время уже прошло. Всё равно записать?"),
                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

TfrmWrkEdit::TfrmWrkEdit(TDM& dm, const TDayLayout& day, std::function<int()> gridRow,
                         QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_day(day)
    , m_gridRow(std::move(gridRow))
{
    setObjectName(QStringLiteral("frmWrkEdit"));
    setWindowTitle(QStringLiteral("Работа"));
    setAccessibleName(windowTitle());
    // The close button is kept and goes through reject, and so through done like Cancel.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    lcbMstr = new QComboBox(this);
    lcbMstr->setObjectName(QStringLiteral("lcbMstr"));
    // The master is shown but cannot be changed here; showRow fills the list with the row's master
    // only.
    lcbMstr->setEnabled(false);
    lbMstr = label(QStringLiteral("Мастер:"), lcbMstr, this, QStringLiteral("lbMstr"));

    gbClnt = new QGroupBox(QStringLiteral("Клиент"), this);
    gbClnt->setObjectName(QStringLiteral("gbClnt"));
    gbClnt->setAccessibleName(gbClnt->title());
    dbeClntNm = new QLineEdit(gbClnt);
    dbeClntNm->setObjectName(QStringLiteral("dbeClntNm"));
    dbeClntNm->setMaxLength(255);
    lbClntNm = label(QStringLiteral("Имя:"), dbeClntNm, gbClnt, QStringLiteral("lbClntNm"));
    dbeClntTel = new QLineEdit(gbClnt);
    dbeClntTel->setObjectName(QStringLiteral("dbeClntTel"));
    dbeClntTel->setMaxLength(255);
    lbClntTel = label(QStringLiteral("Телефон:"), dbeClntTel, gbClnt, QStringLiteral("lbClntTel"));
    auto* clntLayout = new QFormLayout(gbClnt);
    clntLayout->addRow(lbClntNm, dbeClntNm);
    clntLayout->addRow(lbClntTel, dbeClntTel);

    gbWrk = new QGroupBox(QStringLiteral("Работы"), this);
    gbWrk->setObjectName(QStringLiteral("gbWrk"));
    gbWrk->setAccessibleName(gbWrk->title());
    dbmWrk = new QPlainTextEdit(gbWrk);
    dbmWrk->setObjectName(QStringLiteral("dbmWrk"));
    dbmWrk->setAccessibleName(gbWrk->title());
    dbmWrk->setFixedHeight(90);
    dbmWrk->setLineWrapMode(QPlainTextEdit::NoWrap);
    dbmWrk->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dbmWrk->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the text instead of inserting a tab character, so the tab order set below works.
    dbmWrk->setTabChangesFocus(true);

    ddtpBeginDT = dateTimePicker(gbWrk, QStringLiteral("ddtpBeginDT"));
    lbBeginDT = label(QStringLiteral("Дата и время начала:"), ddtpBeginDT, gbWrk,
                      QStringLiteral("lbBeginDT"));
    seTime = new TDurationSpin(gbWrk);
    seTime->setObjectName(QStringLiteral("seTime"));
    lbWrkTime =
        label(QStringLiteral("Продолжительность:"), seTime, gbWrk, QStringLiteral("lbWrkTime"));
    ddtpEndDT = dateTimePicker(gbWrk, QStringLiteral("ddtpEndDT"));
    lbBeginDT1 = label(QStringLiteral("Дата и время окончания:"), ddtpEndDT, gbWrk,
                       QStringLiteral("lbBeginDT1"));
    auto* wrkLayout = new QGridLayout(gbWrk);
    wrkLayout->addWidget(dbmWrk, 0, 0, 1, 2);
    wrkLayout->addWidget(lbBeginDT, 1, 0);
    wrkLayout->addWidget(ddtpBeginDT, 1, 1);
    wrkLayout->addWidget(lbWrkTime, 2, 0);
    wrkLayout->addWidget(seTime, 2, 1);
    wrkLayout->addWidget(lbBeginDT1, 3, 0);
    wrkLayout->addWidget(ddtpEndDT, 3, 1);
    // TWrkEditClients gets the name and phone fields and writes its picks through editField, so
    // they put the row into Edit just as typed changes do.
    m_clients = new TWrkEditClients(
        *dm.DB, dbeClntNm, dbeClntTel,
        [this](const QString& field, const QVariant& value) { editField(field, value); }, gbWrk);
    wrkLayout->addWidget(m_clients->lbHist, 4, 0, 1, 2);
    wrkLayout->addWidget(m_clients->lvHist, 5, 0, 1, 2);
    connect(m_clients, &TWrkEditClients::workChosen, this, &TfrmWrkEdit::goToWork);

    btDel = new QPushButton(QStringLiteral("Удалить эту работу..."), this);
    btDel->setObjectName(QStringLiteral("btDel"));
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    // The other buttons lose auto-default first, so that Return in a field presses OK alone.
    for (QPushButton* b : {btDel, btOK, btCancel}) {
        b->setAccessibleName(b->text());
        b->setAutoDefault(false);
    }
    btOK->setAutoDefault(true);
    connect(btDel, &QPushButton::clicked, this, &TfrmWrkEdit::btDelClick);
    // OK and Cancel go through done rather than accept or reject, so the row is stored or
    // discarded before the dialog closes.
    connect(btOK, &QPushButton::clicked, this, [this] { done(TDM::mrOk); });
    connect(btCancel, &QPushButton::clicked, this, [this] { done(TDM::mrCancel); });

    auto* mstrLayout = new QHBoxLayout;
    mstrLayout->addWidget(lbMstr);
    mstrLayout->addWidget(lcbMstr, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btDel);
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(mstrLayout);
    layout->addWidget(gbClnt);
    layout->addWidget(gbWrk);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(381, 497);

    // The disabled master and date pickers are left out of the tab order.
    setTabOrder(dbeClntNm, dbeClntTel);
    setTabOrder(dbeClntTel, dbmWrk);
    setTabOrder(dbmWrk, seTime);
    setTabOrder(seTime, m_clients->lvHist);
    setTabOrder(m_clients->lvHist, btDel);
    setTabOrder(btDel, btOK);
    setTabOrder(btOK, btCancel);

    // The client's fields and the text edit the row in place as the user types.
    connect(dbeClntNm, &QLineEdit::textEdited, this,
            [this](const QString& text) { editField(QStringLiteral("ClntNm"), text); });
    connect(dbeClntTel, &QLineEdit::textEdited, this,
            [this](const QString& text) { editField(QStringLiteral("ClntTel"), text); });
    connect(dbmWrk, &QPlainTextEdit::textChanged, this, [this] {
        // Text set while the editor's signals are blocked, as showRow does, does not start an edit
        // of the row.
        if (!dbmWrk->signalsBlocked())
            editField(QStringLiteral("Txt"), dbmWrk->toPlainText());
    });

    // The duration's range and step follow the working day and the work (Prepare). A typed
    // duration counts when the field is left (Tab, Return, a click elsewhere), not at every
    // key.
    seTime->setRange(SlotMinutes, WorkHours * 60);
    seTime->setSingleStep(SlotMinutes);
    seTime->setKeyboardTracking(false);
    // The filter catches Return on the spin box (see eventFilter).
    seTime->installEventFilter(this);
    attachTime();
}

void TfrmWrkEdit::attachTime()
{
    // m_timeChange doubles as a flag: connecting only when it is empty keeps seTimeChange from
    // being connected twice.
    if (!m_timeChange)
        m_timeChange = connect(seTime, &QSpinBox::valueChanged, this, &TfrmWrkEdit::seTimeChange);
}

void TfrmWrkEdit::detachTime()
{
    disconnect(m_timeChange);
    // Resetting the handle to empty lets attachTime connect again.
    m_timeChange = {};
}

int TfrmWrkEdit::rowMinutes() const
{
    const QVariant begin = m_dm.tbDT->Value(QStringLiteral("BeginDT"));
    const QVariant end = m_dm.tbDT->Value(QStringLiteral("EndDT"));
    if (IsNull(begin) || IsNull(end))
        return 0;
    // Whole minutes from begin to end, so 10:00 to 11:30 gives 90. A null begin or end gives 0,
    // which Prepare treats as having no stored duration.
    return int(begin.toDateTime().secsTo(end.toDateTime()) / 60);
}

void TfrmWrkEdit::editField(const QString& field, const QVariant& value)
{
    TDataSet& works = *m_dm.tbDT;
    // Browse means no edit has started, so the first change switches to Edit; rows already in
    // Insert or Edit are written as they are.
    if (works.State() == TDataSetState::Browse)
        works.Edit();
    works.SetValue(field, value);
}

void TfrmWrkEdit::showEnd()
{
    const QVariant end = m_dm.tbDT->Value(QStringLiteral("EndDT"));
    // A null end shows as the minimum, which the picker displays as "NULL".
    ddtpEndDT->setDateTime(IsNull(end) ? ddtpEndDT->minimumDateTime() : end.toDateTime());
}

void TfrmWrkEdit::showRow()
{
    const TDataSet& works = *m_dm.tbDT;
    const TDataSet& masters = *m_dm.tbMstr;
    lcbMstr->clear();
    // A null master compares as 0. With tbMstr closed or no matching id, the list stays empty.
    const int master = VarNvl(works.Value(QStringLiteral("Mstr")), 0).toInt();
    if (masters.Active()) {
        const int fId = masters.FieldIndex(QStringLiteral("MstrID"));
        const int fName = masters.FieldIndex(QStringLiteral("MstrNm"));
        for (int i = 0; i < masters.RecordCount(); ++i) {
            if (masters.RowValue(i, fId).toInt() == master)
                lcbMstr->addItem(masters.RowValue(i, fName).toString());
        }
    }
    const auto setText = [](QLineEdit* edit, const QVariant& value) {
        edit->setText(value.toString());
        // The cursor goes to the start so that a long value shows its beginning.
        edit->setCursorPosition(0);
    };
    setText(dbeClntNm, works.Value(QStringLiteral("ClntNm")));
    setText(dbeClntTel, works.Value(QStringLiteral("ClntTel")));
    {
        const QSignalBlocker blocker(dbmWrk);
        dbmWrk->setPlainText(works.Value(QStringLiteral("Txt")).toString());
    }
    const QVariant begin = works.Value(QStringLiteral("BeginDT"));
    ddtpBeginDT->setDateTime(IsNull(begin) ? ddtpBeginDT->minimumDateTime() : begin.toDateTime());
    showEnd();
}

void TfrmWrkEdit::Prepare()
{
    showRow();
    // The spin box is detached while its range and value are set, so these changes do not run
    // seTimeChange as though the user had changed the duration.
    detachTime();
    // Steps of the slot, from one slot up to the day's end; a stored work that is shorter or
    // longer keeps its own duration within the range.
    const TWorkDay& day = m_day.WorkDay();
    const int minutes = rowMinutes();
    const QVariant begin = m_dm.tbDT->Value(QStringLiteral("BeginDT"));
    // With a begin, the longest duration runs from that begin to the day's end: a begin at 17:00
    // with EndMin 1200 gives 180. Without a begin it is the length of the whole day.
    int longest = day.EndMin - day.BeginMin;
    if (!IsNull(begin)) {
        const QDateTime b = begin.toDateTime();
        longest = int(b.secsTo(MakeDateTime(b.date()).addSecs(qint64(day.EndMin) * 60)) / 60);
    }
    seTime->setSingleStep(day.SlotMin);
    // The lower bound is one slot, or a shorter stored duration (slot 30, stored 20 gives 20). The
    // upper bound is never below the stored duration, so setValue keeps it. A 0 from a missing end
    // is raised to the minimum without touching EndDT.
    seTime->setRange(minutes > 0 ? std::min(day.SlotMin, minutes) : day.SlotMin,
                     std::max({longest, minutes, day.SlotMin}));
    seTime->setValue(minutes);
    attachTime();
    // A row not yet stored cannot be deleted.
    btDel->setEnabled(m_dm.tbDT->State() != TDataSetState::Insert);
    // A work picked during an earlier showing is forgotten, and the history restarts from this
    // row's DTID.
    m_chosenWork = {};
    m_clients->Reset(m_dm.tbDT->Value(QStringLiteral("DTID")));
}

TClientWork TfrmWrkEdit::TakeChosenWork()
{
    // The chosen work is handed out once; a second call returns an empty value.
    return std::exchange(m_chosenWork, {});
}

void TfrmWrkEdit::goToWork(const TClientWork& work)
{
    // What was typed here is given up only when the user says so.
    const TDataSetState state = m_dm.tbDT->State();
    // Leaving a row that is in Insert or Edit asks first; the default No keeps the dialog as it
    // is.
    if ((state == TDataSetState::Insert || state == TDataSetState::Edit) &&
        MessageDlg(this, QMessageBox::Question,
                   QStringLiteral("Перейти к работе %1? Изменения в этом окне не будут "
                                  "сохранены.")
                       .arg(work.BeginDT.toString(QStringLiteral("dd.MM.yyyy HH:mm"))),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // If discarding fails, done keeps the window visible, so no work is recorded and the caller
    // opens nothing.
    done(TDM::mrCancel);
    if (!isVisible())
        m_chosenWork = work;
}

int TfrmWrkEdit::ShowModal(const QDateTime& oldBegin)
{
    m_oldBegin = oldBegin;
    // The past-time confirmation is reset, so each showing asks again.
    m_passedConfirmed = QDateTime();
    Prepare();
    // A new work in the past is asked about before anything is typed.
    if (m_dm.tbDT->State() == TDataSetState::Insert && !confirmPassed()) {
        ApplyWorkEdit(TDM::mrCancel);
        return TDM::mrCancel;
    }
    return exec();
}

void TfrmWrkEdit::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each showing starts at the client's name.
    dbeClntNm->setFocus(Qt::OtherFocusReason);
}

void TfrmWrkEdit::reject()
{
    // Escape takes the same path as Cancel.
    done(TDM::mrCancel);
}

void TfrmWrkEdit::done(int result)
{
    // QDialog::done runs only when ApplyWorkEdit succeeds; otherwise the window stays open with
    // all the input.
    if (ApplyWorkEdit(result))
        QDialog::done(result);
}

bool TfrmWrkEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == seTime && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The typed number is checked before Return reaches the OK button; a refused one
        // leaves the window open on the value put back.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !takeTypedDuration())
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

QDateTime TfrmWrkEdit::endAfter(int duration) const
{
    const QDateTime begin =
        VarNvl(m_dm.tbDT->Value(QStringLiteral("BeginDT")), ZeroDateTime()).toDateTime();
    return begin.addSecs(qint64(duration) * 60);
}

void TfrmWrkEdit::seTimeChange()
{
    // The method stays detached while it runs, because setValue below puts the old duration back
    // and would otherwise call it again.
    detachTime();
    TDataSet& works = *m_dm.tbDT;
    const QDateTime begin =
        VarNvl(works.Value(QStringLiteral("BeginDT")), ZeroDateTime()).toDateTime();
    const QDateTime newEnd = endAfter(seTime->value());
    // A null end is taken as the begin, so any positive duration counts as lengthening the work.
    const QDateTime oldEnd = VarNvl(works.Value(QStringLiteral("EndDT")), begin).toDateTime();
    // The row comes from the caller, or -1 without one. The column FirstColAtOrAfter gives for the
    // new end must exist, and its cell must hold 0 or this work's own DTID; any other id is
    // another work, and the change is refused.
    const int row = m_gridRow ? m_gridRow() : -1;
    const int col = m_day.FirstColAtOrAfter(newEnd);
    const int own = VarNvl(works.Value(QStringLiteral("DTID")), 0).toInt();
    const int cell = col >= 0 ? m_day.DTIDAt(col, row) : -1;
    if (col >= 0 && (cell == 0 || cell == own)) {
        // A longer work that reaches into the master's time off is booked only when asked.
        m_durationRefused = newEnd > oldEnd &&
                            !m_day.IsWorking(row, std::max(oldEnd, begin), newEnd) &&
                            !ConfirmOffTime(this);
        if (m_durationRefused) {
            // The stored duration is put back; since seTimeChange is detached, this does not
            // recurse.
            seTime->setValue(rowMinutes());
        } else {
            editField(QStringLiteral("EndDT"), newEnd);
            showEnd();
        }
    } else {
        m_durationRefused = true;
        MessageDlg(this, QMessageBox::Information, MasterBusyText(newEnd));
        seTime->setValue(rowMinutes());
    }
    attachTime();
}

bool TfrmWrkEdit::takeTypedDuration()
{
    // The flag is cleared first. interpretText commits a typed value, and seTimeChange sets the
    // flag if it refuses it. An unchanged value emits nothing, so the result is true.
    m_durationRefused = false;
    seTime->interpretText(); // a changed value runs seTimeChange
    return !m_durationRefused;
}

QString WorkDeleteQuestion(const TDataSet& works)
{
    return QStringLiteral("Отметить время\n с ") +
           editText(works.Value(QStringLiteral("BeginDT"))) + QStringLiteral(" по ") +
           editText(works.Value(QStringLiteral("EndDT"))) + QStringLiteral("\n как свободное?");
}

QString TfrmWrkEdit::DeleteQuestion() const
{
    return WorkDeleteQuestion(*m_dm.tbDT);
}

void TfrmWrkEdit::btDelClick()
{
    // Yes closes with mrAbort, which ApplyWorkEdit passes to TDM and reports as a delete if it
    // fails.
    if (MessageDlg(this, QMessageBox::Question, DeleteQuestion(),
                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        done(TDM::mrAbort);
}

bool TfrmWrkEdit::confirmPassed()
{
    const QDateTime begin =
        VarNvl(m_dm.tbDT->Value(QStringLiteral("BeginDT")), QDateTime()).toDateTime();
    // It asks only when the begin has passed and differs from the begin already confirmed, so one
    // Yes covers that begin for as long as this showing lasts.
    if (!WorkBeginPassed(begin, Clock::Now()) || begin == m_passedConfirmed)
        return true;
    // Before exec the dialog is hidden, so the question is parented to the dialog's parent
    // instead.
    if (!ConfirmPastTime(isVisible() ? static_cast<QWidget*>(this) : parentWidget()))
        return false;
    m_passedConfirmed = begin;
    return true;
}

void TfrmWrkEdit::showSaveRefused()
{
    // With the begin fixed here, only a shorter work can fit, unless its first slot is
    // taken too.
    const TDataSet& works = *m_dm.tbDT;
    const QDateTime begin =
        VarNvl(works.Value(QStringLiteral("BeginDT")), ZeroDateTime()).toDateTime();
    // This tests whether even the shortest allowed work (seTime's minimum) from this begin is
    // busy; if it is, no duration can fit and the text says so.
    const bool beginTaken = m_dm.CheckTimeBusy(
        VarNvl(works.Value(QStringLiteral("Mstr")), 0).toInt(),
        VarNvl(works.Value(QStringLiteral("DTID")), 0).toInt(), begin, endAfter(seTime->minimum()));
    QString text = QStringLiteral("Не удалось сохранить изменения, выбранное время уже занято.\n");
    if (beginTaken)
        text += QStringLiteral("В ") + begin.toString(QStringLiteral("hh:mm")) +
                QStringLiteral(" мастер уже занят другой работой. Нажмите Esc, чтобы отказаться, "
                               "и выберите в графике другое время.");
    else
        text += QStringLiteral("Уменьшите продолжительность или нажмите Esc, чтобы отказаться.");
    MessageDlg(this, QMessageBox::Warning, text);
}

bool TfrmWrkEdit::save()
{
    // A typed duration that seTimeChange refused stops OK here.
    if (!takeTypedDuration())
        return false;
    TDataSet& works = *m_dm.tbDT;
    const QDateTime begin =
        VarNvl(works.Value(QStringLiteral("BeginDT")), QDateTime()).toDateTime();
    // Only a new work or a moved begin counts as a booking, so editing the text of a past work
    // does not ask about the past.
    const bool booking = works.State() == TDataSetState::Insert ||
                         (works.State() == TDataSetState::Edit && begin != m_oldBegin);
    if (booking && !confirmPassed())
        return false;
    try {
        // Any outcome other than Saved means the chosen time was taken.
        if (m_dm.ApplyWorkEdit(TDM::mrOk, m_oldBegin) == TDM::TWorkEditOutcome::Saved)
            return true;
        showSaveRefused();
    } catch (const std::exception& e) {
        // A data set already back in Browse means the row was stored before the exception, so this
        // is only a warning and the dialog closes.
        if (works.State() == TDataSetState::Browse) {
            // Stored; only its messages to the client could not be made.
            MessageDlg(this, QMessageBox::Warning,
                       QStringLiteral("Работа сохранена, но письма клиенту не поставлены в "
                                      "очередь:\n") +
                           ExceptionText(e));
            return true;
        }
        // Any other exception keeps the window open with its input so that OK can be tried again.
        MessageDlg(this, QMessageBox::Critical,
                   QStringLiteral("Не удалось сохранить работу:\n") + ExceptionText(e) +
                       QStringLiteral("\nВсё введённое осталось в окне: нажмите «OK» ещё раз "
                                      "или Esc, чтобы отказаться."));
    }
    return false;
}

bool TfrmWrkEdit::ApplyWorkEdit(int modalResult)
{
    // OK saves with its own checks; every other result goes straight to TDM.
    if (modalResult == TDM::mrOk)
        return save();
    try {
        m_dm.ApplyWorkEdit(modalResult, m_oldBegin);
    } catch (const std::exception& e) {
        // For mrAbort the reason is prefixed with the delete failure, and for Cancel the reason is
        // shown alone. Returning false keeps the window open.
        MessageDlg(this, QMessageBox::Critical,
                   (modalResult == TDM::mrAbort ? QStringLiteral("Не удалось удалить работу:\n")
                                                : QString()) +
                       ExceptionText(e));
        return false;
    }
    return true;
}

} // namespace vistemar
