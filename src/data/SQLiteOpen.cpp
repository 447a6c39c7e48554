#include "SQLiteOpen.h"

#include "DbErrors.h"
#include "NameCollation.h"
#include "core/Exceptions.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace vistemar {

namespace {

// How long a statement waits for another workstation's lock before it fails.
constexpr int kBusyTimeoutMs = kDbBusyTimeoutMs;

// The write-ahead log of an SQLite file is folded into the file when it holds this many
// pages (4 KB each), and kept at no more than their size after that.
constexpr int kWalPages = 1000;

QString errorText(const QSqlError& error)
{
    return DbErrorText(error);
}

// Whether SQLite refused a change for lack of rights on the file or its folder.
bool writeRefused(const QSqlError& error)
{
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 8 /* SQLITE_READONLY */ || code == 14 /* SQLITE_CANTOPEN */;
}

const QString kNoWriteRight =
    QStringLiteral("нет права на запись в файл базы данных или в его папку; пользователь должен "
                   "входить в группу, которой принадлежит база данных (у установленной "
                   "программы — группа vistemar)");

// Whether a change to the open SQLite database can be written: takes the write lock,
// rewrites the header's user version with its own value (which needs a journal beside the
// file) and rolls back. A database that another workstation holds locked counts as writable
// at once: that lock passes.
bool canWrite(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    const auto restore = qScopeGuard([&db] {
        QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kBusyTimeoutMs));
    });
    const auto refused = [&q] { return writeRefused(q.lastError()); };
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return !refused();
    bool ok = true;
    if (q.exec(QStringLiteral("PRAGMA user_version")) && q.next()) {
        const int version = q.value(0).toInt();
        q.finish();
        ok = q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)) || !refused();
    }
    q.finish();
    q.exec(QStringLiteral("ROLLBACK"));
    return ok;
}

} // namespace

TSQLiteOpened OpenSQLiteFile(const QString& connectionName, const QString& path, TSQLiteMode mode)
{
    const bool create = mode == TSQLiteMode::Create;
    const bool readOnly = mode == TSQLiteMode::ReadOnly;
    const auto fail = [&](const QString& reason) {
        if (QSqlDatabase::contains(connectionName)) {
            QSqlDatabase::database(connectionName, false).close();
            QSqlDatabase::removeDatabase(connectionName);
        }
        throw EDatabaseError(
            QStringLiteral("Не удалось открыть базу данных \"%1\": %2").arg(path, reason));
    };
    TSQLiteOpened opened;
    // An empty file is no database of the program: SQLite would take it for a new one and
    // the log's set-up below would make it one. It is opened as it is, and the caller's look
    // for its tables refuses it untouched.
    const bool emptyFile = !create && QFileInfo(path).isFile() && QFileInfo(path).size() == 0;
    if (!create && !QFileInfo(path).isFile())
        fail(QFileInfo(QFileInfo(path).absolutePath()).isExecutable()
                 ? QStringLiteral("файл не найден")
                 : QStringLiteral("нет доступа к папке базы данных; пользователь должен входить "
                                  "в группу, которой она принадлежит (у установленной "
                                  "программы — группа vistemar)"));

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        // A URI with mode=rw never creates a missing file behind the program's back.
        QUrl uri = QUrl::fromLocalFile(path);
        uri.setQuery(create     ? QStringLiteral("mode=rwc")
                     : readOnly ? QStringLiteral("mode=ro")
                                : QStringLiteral("mode=rw"));
        db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        // Several workstations may share the file: wait for a lock instead of failing at once.
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!db.open())
            fail(errorText(db.lastError()));
        try {
            InstallNameCollation(db);
        } catch (const EDatabaseError& e) {
            fail(e.message());
        }
        // SQLite opens lazily: read the schema once so that a file that is not a database
        // is reported here, not at the first statement.
        QSqlQuery probe(db);
        // Reading a database kept with a write-ahead log needs the log's index beside it,
        // which a user without the right to write there cannot make.
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            fail(writeRefused(probe.lastError()) ? kNoWriteRight : errorText(probe.lastError()));
        // SQLite opens a file that the user may only read as read-only without a word, and
        // a folder without write permission fails only at the first change. Both are found
        // here, by a change that is rolled back, instead of at the first save.
        probe.finish();
        if (readOnly)
            return {}; // a reader writes nothing: no probe of the right to write, no log
        // Deleted content is overwritten, so a value removed from the file (the plain SMTP
        // password of older databases, say) does not stay readable in free pages.
        probe.exec(QStringLiteral("PRAGMA secure_delete = ON"));
        probe.finish();
        if (!emptyFile && !canWrite(db))
            fail(kNoWriteRight);
        // Commits go to a write-ahead log beside the file: one sync of the log per commit
        // instead of the rollback journal's several, and a reader never waits for a writer.
        // Every commit is still on disk before it returns. The log needs all workstations
        // on one computer, which a file database requires anyway. Where the file system
        // cannot hold the log's shared index, the file keeps its rollback journal.
        opened.writeAheadLog =
            !emptyFile && probe.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && probe.next() &&
            probe.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        probe.finish();
        probe.exec(QStringLiteral("PRAGMA synchronous = FULL"));
        probe.finish();
        if (opened.writeAheadLog) {
            // The log is copied into the file on a thread of its own (TWalCheckpointer). That
            // copy rarely catches up with a run that commits all the time, and a log starts
            // again from its beginning only after a complete copy, so this connection also
            // finishes the copy itself once the log passes about 4 MB (what is left is little)
            // and the log then starts again; a log that grew is cut back to that size. A
            // full disk thus never holds a log of tens of megabytes.
            probe.exec(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(kWalPages));
            probe.finish();
            probe.exec(QStringLiteral("PRAGMA journal_size_limit = %1").arg(kWalPages * 4096));
            probe.finish();
            opened.walUri = db.databaseName();
        }
    }
    return opened;
}

TSQLiteOpening::TSQLiteOpening(const QString& connectionName, const QString& path)
    : m_path(path)
    , m_opening(connectionName, [this, connectionName] {
        m_opened = OpenSQLiteFile(connectionName, m_path, TSQLiteMode::ReadWrite);
        return true;
    })
{}

TSQLiteOpened TSQLiteOpening::Take()
{
    m_opening.Take();
    return m_opened;
}

} // namespace vistemar
