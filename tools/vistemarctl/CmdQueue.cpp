// vistemarctl queue: the notification queue without a desktop, for a machine that sends a
// site's mail while no workstation runs the program.
//
//   queue run [--db FILE]    one queue run, the same run as the program's sending thread
//                            (TNtfRun: selection, deadlines, claims, states, SendNtfMail)
//   queue serve [--db FILE]  a queue run at once and then every NtfInterval after the end of
//                            the previous one, until SIGTERM or SIGINT, and the day's
//                            backup after the first run of each day
//   queue password           seals the SMTP password, read from standard input, for the
//                            user running the command into the workstation file
//
// The shared SMTP settings come from the database (tbCfg.Cfg); the password is the
// workstation file's sealed "SMTPPwd" opened with this user's key, or the environment
// variable VISTEMAR_SMTP_PASSWORD when it is set. Each run reports itself in one line; no
// password is ever printed.

#include "Commands.h"
#include "core/AppFiles.h"
#include "core/Clock.h"
#include "core/Exceptions.h"
#include "core/NtfQueue.h"
#include "core/NtfSettings.h"
#include "core/SealedSecret.h"
#include "data/Backup.h"
#include "data/NtfRun.h"
#include "data/frm_DM.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace vistemar::ctl {

namespace {

const char* const kUsage =
    "usage: vistemarctl queue run [--db FILE]\n"
    "       vistemarctl queue serve [--db FILE]\n"
    "       vistemarctl queue password\n"
    "run: sends the due notifications once, as the program's queue run does; prints one line\n"
    "  (due, sent, expired, failed by state, skipped) and exits 0 when the run went through\n"
    "  (failed sends are outcomes), 1 when the database or the settings cannot be read.\n"
    "  A run that cannot reach the SMTP server (or whose settings cannot send) ends at that\n"
    "  row, leaves it and the rest waiting, says so on standard error and exits 1.\n"
    "serve: a run at once and then every 10 minutes (VISTEMAR_NTF_INTERVAL seconds when\n"
    "  set) after the end of the previous one, one line each; SIGTERM or SIGINT ends it\n"
    "  within a few seconds (a message the server does not finish by then waits again),\n"
    "  with exit code 0. After the first run of each day it backs the database up (as\n"
    "  \"vistemarctl backup\" into the workstation file's [Backup] Dir, default the folder\n"
    "  \"backup\" beside the database, keeping [Backup] Keep, default 14), one line saying\n"
    "  so; a failed backup is said on standard error and tried again after the next run.\n"
    "password: reads the SMTP password from standard input (without echo on a terminal) and\n"
    "  seals it for this user in the workstation settings file.\n"
    "The password is that sealed value, or VISTEMAR_SMTP_PASSWORD when that is set.\n";

const QString kSMTPPwd = QStringLiteral("SMTPPwd");

int UsageError(TCommandIo io, const QString& what)
{
    return CommandUsageError(io, "queue", what, kUsage);
}

// A setting that keeps the service from running; the message says what to do.
class ESettingsError : public Exception
{
public:
    using Exception::Exception;
};

// --- Stop requests --------------------------------------------------------------------
// SIGTERM and SIGINT set a flag that the run looks at before a row is taken and that the
// SMTP exchange in progress looks at between slices of its waits (it then has a short grace
// to finish, else the row waits again), and write a byte into a pipe that wakes the wait
// between two runs. Both are async-signal-safe.

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);
int g_stopPipe[2] = {-1, -1};

extern "C" void onStopSignal(int)
{
    g_stop.store(true);
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_stopPipe[1], &byte, 1);
    errno = savedErrno;
}

class TStopSignals
{
public:
    TStopSignals()
    {
        if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            g_stopPipe[0] = g_stopPipe[1] = -1;
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART; // an SMTP exchange in progress goes on
        for (int s : {SIGTERM, SIGINT})
            ::sigaction(s, &action, nullptr);
    }
    ~TStopSignals()
    {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (int s : {SIGTERM, SIGINT})
            ::sigaction(s, &action, nullptr);
        for (int& fd : g_stopPipe) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    static bool Requested() { return g_stop.load(); }

    // Waits until the time is up or a stop is requested; true when a stop was requested.
    static bool WaitFor(qint64 milliseconds)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!Requested()) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                break;
            // Slices of a second bound the wait should the pipe be missing.
            pollfd fd{g_stopPipe[0], POLLIN, 0};
            if (::poll(&fd, 1, int(std::min<qint64>(left, 1000))) > 0) {
                char drained[16];
                while (::read(g_stopPipe[0], drained, sizeof drained) > 0) {
                }
            }
        }
        return Requested();
    }
};

// --- One run ---------------------------------------------------------------------------

// The SMTP settings the service sends with. Unlike the program, which would mark every due
// row failed, the service refuses to run on settings that cannot work: a sealed password
// that this user cannot open (sealed by another user, or under another key) without
// VISTEMAR_SMTP_PASSWORD, and shared settings without a server or a sender. The rows then
// keep waiting.
TSmtpSettings ServiceSmtpSettings(const TIniStore& cfgIni, const TIniFile& wsIni,
                                  const TSealedSecret& secret)
{
    TSmtpSettings smtp = LoadSmtpSettings(cfgIni, wsIni, secret);
    if (qEnvironmentVariableIsSet("VISTEMAR_SMTP_PASSWORD")) {
        smtp.SMTPPwd = QString::fromUtf8(qgetenv("VISTEMAR_SMTP_PASSWORD"));
        smtp.SMTPPwdForeign = false;
    } else if (wsIni.ValueExists(kNtfSection, kSMTPPwd) &&
               !secret.Open(wsIni.ReadString(kNtfSection, kSMTPPwd))) {
        throw ESettingsError(
            QStringLiteral("the SMTP password in \"%1\" cannot be opened with the key \"%2\" (it "
                           "was sealed by another user or under another key); run \"vistemarctl "
                           "queue password\" as the user of the service, or set "
                           "VISTEMAR_SMTP_PASSWORD")
                .arg(wsIni.FileName(), secret.KeyFileName()));
    }
    if (smtp.SMTPSrv.trimmed().isEmpty())
        throw ESettingsError(QStringLiteral("the shared settings name no SMTP server; set it in "
                                            "the program's settings window"));
    if (smtp.FromEml.trimmed().isEmpty())
        throw ESettingsError(QStringLiteral("the shared settings name no sender address; set it "
                                            "in the program's settings window"));
    return smtp;
}

QString CountsText(const TNtfRun::TCounts& c)
{
    QString failed = QStringLiteral("%1 failed").arg(c.failed);
    if (!c.failedByState.isEmpty()) {
        QStringList parts;
        for (auto it = c.failedByState.cbegin(); it != c.failedByState.cend(); ++it)
            parts << QStringLiteral("%1 in state %2").arg(it.value()).arg(it.key());
        failed += QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')';
    }
    QString text = QStringLiteral("%1 due, %2 sent, %3 expired, %4, %5 skipped")
                       .arg(c.selected)
                       .arg(c.sent)
                       .arg(c.expired)
                       .arg(failed)
                       .arg(c.skipped);
    if (c.unconfirmed > 0)
        text +=
            QStringLiteral(", %1 sent without an answer (marked interrupted)").arg(c.unconfirmed);
    if (c.interrupted > 0)
        text += QStringLiteral(", %1 found interrupted").arg(c.interrupted);
    return text;
}

// Due rows the run did not get to (they wait for the next run).
int RowsLeft(const TNtfRun::TCounts& c)
{
    return c.selected - c.sent - c.expired - c.failed - c.skipped - c.unconfirmed;
}

// Why a run ended before its last row, in one line of English.
QString EndText(const TNtfRun& run)
{
    switch (run.End()) {
    case TNtfRun::TEnd::Unreachable:
        return QStringLiteral("the SMTP server could not be reached: ") +
               NtfMailReportText(run.MailResult(), run.MailReport());
    case TNtfRun::TEnd::Unsendable:
        if (run.MailResult() != 0)
            return QStringLiteral("the settings cannot send: ") +
                   NtfMailReportText(run.MailResult(), run.MailReport());
        return QStringLiteral("the settings cannot send (no sender, server or port, or a "
                              "password sealed by another user)");
    case TNtfRun::TEnd::DatabaseError:
        return run.ErrorText();
    case TNtfRun::TEnd::Completed:
    case TNtfRun::TEnd::Stopped:
        break;
    }
    return {};
}

enum class TRunEnd {
    Completed,  // every due row was looked at
    Stopped,    // a stop request ended it after a message
    EndedEarly, // the SMTP server unreachable, settings that cannot send, or a database error
    NotStarted, // the database or the settings could not be read; nothing was touched
};

// One queue run on a connection of its own, reporting itself in one line: on standard output
// when it went through or was stopped, on standard error when it failed.
TRunEnd RunOnce(TAppFiles& files, TCommandIo io)
{
    TNtfRun::TCounts counts;
    TNtfRun::TEnd end = TNtfRun::TEnd::Completed;
    QString why;
    try {
        files.WsIni->Reload(); // a password sealed meanwhile counts from this run on
        TDM dm(files);
        dm.ConnectDB();
        const QString missing = MissingTable(*dm.DB);
        if (!missing.isEmpty())
            throw EDatabaseError(NotVistemarDatabase(dm.DB->DatabaseName(), missing));
        dm.LoadCfg(true);
        TSmtpSettings smtp =
            ServiceSmtpSettings(*dm.CfgIni, *files.WsIni, TSealedSecret(files.SecretKeyFileName()));

        TNtfRun run(*dm.DB, 0);
        run.SmtpSettings = [&smtp] { return smtp; };
        run.Terminated = [] { return TStopSignals::Requested(); };
        run.OutcomeDelayed = [&io](int ntfId, const QString& reason) {
            io.err << "queue run: the outcome of notification " << ntfId
                   << " cannot be written yet (" << reason << "); trying again\n";
            io.err.flush();
        };
        run.EmptyQueueSleepMs = 0;
        run.Execute();
        smtp.SMTPPwd.fill(u' ');
        smtp.SMTPPwd.clear();
        counts = run.Counts();
        end = run.End();
        why = EndText(run);
    } catch (const Exception& e) {
        io.err << "queue run failed: " << e.message() << '\n';
        io.err.flush();
        return TRunEnd::NotStarted;
    } catch (const std::exception& e) {
        io.err << "queue run failed: " << QString::fromUtf8(e.what()) << '\n';
        io.err.flush();
        return TRunEnd::NotStarted;
    }

    if (end == TNtfRun::TEnd::Stopped) {
        io.out << "queue run stopped: " << CountsText(counts) << ", " << RowsLeft(counts)
               << " left\n";
        io.out.flush();
        return TRunEnd::Stopped;
    }
    if (end != TNtfRun::TEnd::Completed) {
        io.err << "queue run ended early: " << CountsText(counts) << ", " << RowsLeft(counts)
               << " left waiting; " << why << '\n';
        io.err.flush();
        return TRunEnd::EndedEarly;
    }
    io.out << "queue run: " << CountsText(counts) << '\n';
    io.out.flush();
    return TRunEnd::Completed;
}

// The program's files, with the database named on the command line, if any.
std::optional<TAppFiles> ServiceFiles(const QString& dbFile, TCommandIo io)
{
    try {
        TAppFiles files = LoadTimeSetup();
        if (!dbFile.isEmpty())
            files.DBFileName = QFileInfo(dbFile).absoluteFilePath();
        return files;
    } catch (const Exception& e) {
        io.err << "vistemarctl queue: " << e.message() << '\n';
        return std::nullopt;
    }
}

// The day's backup after a run, when the backup folder holds none of today yet: one line
// naming it, or why it failed on standard error (the service's log); tried again after the
// next run.
void DailyBackup(const TAppFiles& files, TCommandIo io)
{
    try {
        if (const auto r = Backup::RunDaily(Backup::DailyJob(files), Clock::Today())) {
            io.out << "daily backup: " << r->file;
            if (!r->removed.isEmpty())
                io.out << " (removed " << r->removed.size() << " older)";
            io.out << '\n';
            if (!r->note.isEmpty())
                io.err << "daily backup: pg_dump failed, the program's own copy was written "
                          "instead: "
                       << r->note << '\n';
        }
    } catch (const Exception& e) {
        io.err << "daily backup failed: " << e.message() << '\n';
    }
    io.out.flush();
    io.err.flush();
}

int Run(const QString& dbFile, TCommandIo io)
{
    std::optional<TAppFiles> files = ServiceFiles(dbFile, io);
    if (!files)
        return 1;
    const TStopSignals stopSignals;
    const TRunEnd end = RunOnce(*files, io);
    return end == TRunEnd::Completed || end == TRunEnd::Stopped ? 0 : 1;
}

int Serve(const QString& dbFile, TCommandIo io)
{
    std::optional<TAppFiles> files = ServiceFiles(dbFile, io);
    if (!files)
        return 1;
    const TStopSignals stopSignals;
    const qint64 interval = NtfIntervalSeconds();
    io.out << "queue serve: a queue run every " << interval << " s on " << files->DBFileName
           << '\n';
    io.out.flush();
    for (bool first = true;; first = false) {
        // A service that cannot start its first run is misconfigured: it ends at once, so
        // that the service manager shows it failed. Later failures (a database briefly
        // unavailable) are reported and the next run tries again.
        if (RunOnce(*files, io) == TRunEnd::NotStarted && first) {
            io.err << "queue serve: ends, the first run could not start\n";
            return 1;
        }
        if (!TStopSignals::Requested())
            DailyBackup(*files, io);
        if (TStopSignals::WaitFor(interval * 1000))
            break;
    }
    io.out << "queue serve: stopped\n";
    io.out.flush();
    return 0;
}

// --- The password ----------------------------------------------------------------------

termios g_savedTermios;
volatile sig_atomic_t g_echoOff = 0;

extern "C" void onSignalWhileEchoOff(int signalNumber)
{
    if (g_echoOff)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// One line from standard input (without its line end); nothing on a read error.
std::optional<std::string> ReadLine()
{
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0 || c == '\n')
            break;
        line.push_back(c);
        if (line.size() > 4096)
            return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// On a terminal: asks twice with echo off. Otherwise: the first line of standard input.
std::optional<std::string> ReadPassword(TCommandIo io, QString& problem)
{
    if (!::isatty(STDIN_FILENO)) {
        std::optional<std::string> line = ReadLine();
        if (!line)
            problem = QStringLiteral("cannot read standard input");
        return line;
    }
    if (::tcgetattr(STDIN_FILENO, &g_savedTermios) != 0) {
        problem = QStringLiteral("cannot switch off the terminal's echo");
        return std::nullopt;
    }
    struct sigaction action = {};
    action.sa_handler = onSignalWhileEchoOff;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
        ::sigaction(s, &action, nullptr);
    termios quiet = g_savedTermios;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;
    g_echoOff = 1;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);

    io.err << "SMTP password: ";
    io.err.flush();
    std::optional<std::string> first = ReadLine();
    std::optional<std::string> second;
    if (first) {
        io.err << "The same again: ";
        io.err.flush();
        second = ReadLine();
    }
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTermios);
    g_echoOff = 0;
    action.sa_handler = SIG_DFL;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
        ::sigaction(s, &action, nullptr);

    if (!first || !second) {
        problem = QStringLiteral("cannot read the terminal");
        return std::nullopt;
    }
    if (*first != *second) {
        std::fill(first->begin(), first->end(), '\0');
        std::fill(second->begin(), second->end(), '\0');
        problem = QStringLiteral("the two entries differ");
        return std::nullopt;
    }
    std::fill(second->begin(), second->end(), '\0');
    return first;
}

QString UserName()
{
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
}

int Password(TCommandIo io)
{
    std::optional<TAppFiles> files = ServiceFiles({}, io);
    if (!files)
        return 1;
    QString problem;
    std::optional<std::string> password = ReadPassword(io, problem);
    if (!password) {
        io.err << "vistemarctl queue password: " << problem << "; nothing was changed\n";
        return 1;
    }
    if (password->empty()) {
        io.err << "vistemarctl queue password: no password given; nothing was changed\n";
        return 1;
    }
    QString text = QString::fromUtf8(password->data(), qsizetype(password->size()));
    std::fill(password->begin(), password->end(), '\0');
    const TSealedSecret secret(files->SecretKeyFileName());
    try {
        files->WsIni->WriteString(kNtfSection, kSMTPPwd, secret.Seal(text));
    } catch (const Exception& e) {
        text.fill(u' ');
        io.err << "vistemarctl queue password: " << e.message() << "; nothing was changed\n";
        return 1;
    }
    const bool opens = secret.Open(files->WsIni->ReadString(kNtfSection, kSMTPPwd)) == text;
    text.fill(u' ');
    if (!opens) {
        io.err << "vistemarctl queue password: the stored value does not open again\n";
        return 1;
    }
    io.out << "the SMTP password is sealed for the user " << UserName() << " in "
           << files->WsIni->FileName() << '\n';
    return 0;
}

} // namespace

const char* QueueHelp()
{
    return kUsage;
}

int CmdQueue(const QStringList& args, TCommandIo io)
{
    if (args.isEmpty())
        return UsageError(io, QStringLiteral("run, serve or password is missing"));
    const QString what = args.first();
    if (what == QLatin1String("--help") || what == QLatin1String("-h")) {
        io.out << kUsage;
        return 0;
    }
    const QCommandLineOption db(QStringLiteral("db"), {}, QStringLiteral("FILE"));
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (what != QLatin1String("password"))
        parser.addOption(db);
    if (!parser.parse(QStringList{QStringLiteral("queue")} + args.mid(1)))
        return UsageError(io, parser.errorText() +
                                  (what == QLatin1String("password")
                                       ? QStringLiteral(" (the password is read from standard "
                                                        "input, never from the command line)")
                                       : QString()));
    if (!parser.positionalArguments().isEmpty())
        return UsageError(io, QStringLiteral("unexpected argument \"%1\"")
                                  .arg(what == QLatin1String("password")
                                           ? QStringLiteral("…")
                                           : parser.positionalArguments().first()));
    if (what == QLatin1String("run"))
        return Run(parser.value(db), io);
    if (what == QLatin1String("serve"))
        return Serve(parser.value(db), io);
    if (what == QLatin1String("password"))
        return Password(io);
    return UsageError(io, QStringLiteral("unknown queue command \"%1\"").arg(what));
}

} // namespace vistemar::ctl
