#include "SmtpModule.h"

#include "core/ProgramModule.h"

#include <mutex>

namespace vistemar {

int SendNtfMail(const QString& fromEml, const QString& recv, const QString& smtpUsr,
                const QString& smtpPwd, const QString& smtpSrv, const QString& smtpPrt,
                const QString& fromNm, const QString& sbj, const QString& msg,
                const TNtfMailOptions& options, TNtfMailReport* report)
{
    // Loaded once, by whichever thread sends first.
    static TSendNtfMailEntry send = nullptr;
    static QString loadError;
    static std::once_flag once;
    std::call_once(once, [] {
        send = reinterpret_cast<TSendNtfMailEntry>(ProgramModuleEntry(
            QStringLiteral("vistemar_smtp.so"), "vistemar_send_ntf_mail", &loadError));
    });
    if (send)
        return send(fromEml, recv, smtpUsr, smtpPwd, smtpSrv, smtpPrt, fromNm, sbj, msg, options,
                    report);
    // An installation that lacks its module reaches no server; the message is kept for a
    // later run, as after a failed connection.
    if (report) {
        *report = TNtfMailReport();
        report->Stage = TNtfMailStage::Connection;
        report->Detail = loadError;
        report->Temporary = true;
    }
    return nmrOpenFailed;
}

} // namespace vistemar
