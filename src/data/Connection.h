#pragma once

#include "DbSettings.h"
#include "SQLiteOpen.h"
#include "SqlDialect.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <memory>
#include <unordered_map>

namespace vistemar {

class TServerOpening;
class TServerProbe;
class TWalCheckpointer;

// Parameter values by name. Names compare without regard to letter case.
class TParams
{
public:
    void Set(const QString& name, const QVariant& value) { m_values.insert(name.toLower(), value); }
    QVariant Value(const QString& name) const { return m_values.value(name.toLower()); }
    bool Contains(const QString& name) const { return m_values.contains(name.toLower()); }
    void Clear() { m_values.clear(); }

private:
    QHash<QString, QVariant> m_values;
};

// The one database connection of a process (the data module's `DB`). Owns a named
// QSqlDatabase; every statement goes through Execute, which translates it to the active
// dialect and binds every value as a parameter. Belongs to the thread that created it.
class TConnection : public QObject
{
    Q_OBJECT

public:
    explicit TConnection(QObject* parent = nullptr);
    ~TConnection() override;

    // Opens an existing SQLite database file for reading and writing. A missing file, a
    // file that is not a database, or one that cannot be opened throws EDatabaseError with
    // the file name and the database layer's own words; nothing is created.
    void ConnectSQLite(const QString& fileName);
    // Starts opening that file on a thread of its own and returns at once, so that the
    // caller's start-up goes on while Qt's driver loads and the file is opened, checked and
    // set up; the next ConnectSQLite of the same file waits for it and takes it over (of
    // another file, or at Disconnect or destruction, it is closed unused). Errors come from
    // ConnectSQLite. Needs the application object.
    void OpenSQLiteAhead(const QString& fileName);
    // Creates a new SQLite database file (it must not exist) and connects to it.
    void CreateSQLite(const QString& fileName);
    // Opens an SQLite file only to read it (a backup to check): nothing is written to it or
    // beside it, and a file the user may only read is enough. A file kept with a write-ahead
    // log needs its log index, which a reader without the right to write there cannot make.
    void ConnectSQLiteReadOnly(const QString& fileName);
    // Connects to a PostgreSQL database through Qt's driver. An unreachable server, a wrong
    // password or a missing database throws EDatabaseError with a Russian message that
    // names the server and the user, never the password.
    void ConnectPostgreSQL(const TServerParams& server);
    // Starts opening that connection on a thread of its own and returns at once, so that
    // the caller's start-up goes on while libpq loads and the server answers; the next
    // ConnectPostgreSQL to the same server waits for it and takes it over (to another
    // server, or at Disconnect or destruction, it is closed unused). Errors come from
    // ConnectPostgreSQL.
    void OpenPostgreSQLAhead(const TServerParams& server);
    void Disconnect();
    bool Connected() const;

    TSqlDialect Dialect() const { return m_dialect; }
    QString DatabaseName() const { return m_databaseName; }
    // The server of a PostgreSQL connection (for its tools: pg_dump, pg_restore).
    const TServerParams& Server() const { return m_server; }

    // Runs one statement; returns the active query (positioned before the first row for a
    // SELECT). Throws EDatabaseError with the database layer's message on failure.
    QSqlQuery Execute(const QString& statement, const TParams& params = {});
    // Runs an INSERT and returns the key the database gave the new row.
    QVariant ExecuteInsert(const QString& statement, const TParams& params,
                           const QString& keyField);
    // Runs an UPDATE or DELETE and returns the number of rows it changed. A conditional
    // update ("... WHERE NtfID = :id AND Sts = 0") is the atomic claim of a row on every
    // database: of two workstations running it at once, one gets 1 and the other 0.
    int ExecuteUpdate(const QString& statement, const TParams& params = {});

    // Whether the table exists in the database.
    bool TableExists(const QString& table);
    // Those of `tables` that the database lacks, in the order given, found by one statement
    // (a server answers it in one round trip, however many tables are asked for). A name is
    // the program's own: letters, digits and "_" only (anything else throws EDatabaseError).
    QStringList MissingTables(const QStringList& tables);

    // --- Statements kept prepared (a queue run's per-row statements) ---
    // Runs a statement that stays prepared on this connection for the rest of its session:
    // the first use prepares it, later uses bind the new values and execute it again (on the
    // server one round trip instead of three). `read`, when given, is shown the result
    // before the query is finished: no result set, and so no SQLite lock, outlives the call.
    // Returns the rows changed. Errors and a lost server connection as Execute (a SELECT may
    // run again on the new connection); a statement that failed is dropped and prepared
    // afresh at its next use. The kept statements die with the session they were prepared
    // in: a reconnect, Disconnect and every Connect drop them. A statement kept names its
    // result's columns: Qt's SQLite driver does not follow columns that change under a
    // kept "SELECT *". Same thread as the connection.
    int ExecuteKept(const QString& statement, const TParams& params = {},
                    const std::function<void(QSqlQuery&)>& read = {});
    // How many statements are kept prepared now.
    int KeptStatements() const { return int(m_kept.size()); }

    // Runs several statements in one transaction (schema creation); rolls back on failure.
    void ExecuteScript(const QStringList& statements);

    // Whether a transaction (TTransaction) is open on this connection.
    bool InTransaction() const { return m_transactionDepth > 0; }

    // Change notices between workstations. NotifyChange tells the other connections that
    // a table changed: on the server a NOTIFY that goes out with the commit of the open
    // transaction (or at once outside one, and never for a rolled-back one); on SQLite
    // nothing is sent, the file's own change counter tells. The datasets call it after every
    // stored or deleted row; code that changes rows by statements of its own (the queue's
    // claim) calls it too.
    void NotifyChange(const QString& table);
    // While watching, changedElsewhere is emitted when another connection has committed a
    // change: on the server for every notice, with its table; on SQLite at most every
    // half second after the file's change counter moved, with an empty table name. Needs
    // the event loop of the connection's thread; survives a reconnect.
    void WatchChanges(bool watch);
    bool WatchingChanges() const { return m_watching; }

    // How many times a lost server connection was opened again (for tests and diagnostics).
    int Reconnects() const { return m_reconnects; }

    // A lost server connection. Before each statement outside a transaction, a connection
    // that the server has closed since the last one (a restart, say) is opened again; nothing
    // had been sent. When the connection breaks while a statement runs, whether the server
    // carried it out is unknown: a SELECT runs again on a new connection, a change (insert,
    // update, delete, a claim of a queue row) is never repeated and fails with a message
    // that says so. Inside a transaction the loss is an error, never a silent retry.
    //
    // When the server cannot be reached at all, the connection is "server lost": statements
    // fail at once with "Нет связи с сервером базы данных" (nothing waits for an unreachable
    // host), a thread tries the server every 2 s, and once it answers the connection opens
    // again and changedElsewhere("") tells the views to read afresh. A watching connection
    // also notices a server that went away while idle, within 2 s.
    bool ServerLost() const { return m_serverLost; }

Q_SIGNALS:
    // Emitted before the connection closes, so datasets on it close first.
    void aboutToDisconnect();
    // True while a statement runs (a window shows the wait cursor meanwhile).
    void busyChanged(bool busy);
    // Another workstation stored or deleted rows of the table (empty: of some table, or
    // changes may have been missed while the server was away).
    void changedElsewhere(const QString& table);
    // The server was lost (true) or is reachable again (false); see ServerLost().
    void serverLostChanged(bool lost);

private:
    // How often a lost server is tried, and how often an idle server connection is looked at.
    static constexpr int kProbeIntervalMs = 2000;
    void open(const QString& fileName, TSQLiteMode mode);
    QSqlDatabase database() const;
    struct TPrepared
    {
        QSqlQuery query;
        QString direct; // a statement to run unprepared, or empty
    };
    TPrepared prepare(const QString& statement, const TParams& params, bool forInsert = false,
                      const QString& keyField = {});
    void exec(TPrepared& prepared);
    void bindValues(QSqlQuery& query, const TTranslatedSql& translated,
                    const TParams& params) const;
    // Runs `run` (which prepares and executes one statement) by the rules of a lost
    // connection above; `repeatable`: the statement only reads.
    template<typename Run>
    auto withReconnect(Run run, bool repeatable) -> decltype(run());
    bool connectionLost();
    bool reopen();
    // Opens a server connection again that is known to be gone without sending anything;
    // when the server cannot be reached, the connection becomes "server lost".
    void checkServerLink();
    void setServerLost(bool lost);
    void serverReachable();
    // Notices of other workstations' changes may have been missed: changedElsewhere("")
    // from the event loop.
    void changedWhileAway();
    QString noServerText() const;
    void startWatching();
    // While watching: the SQLite file's change counter, or the server connection's state.
    void pollWatched();
    void onNotification(const QString& name, QSqlDriver::NotificationSource source,
                        const QVariant& payload);
    qint64 changeCounter();

    friend class TTransaction;
    friend class TUnsyncedCommits;
    // Statements that control transactions; not translated, not prepared.
    void execControl(const QString& statement);

    int m_transactionDepth = 0;
    int m_reconnects = 0;
    bool m_watching = false;
    QTimer* m_pollTimer = nullptr;
    qint64 m_changeCounter = -1;
    QString m_connectionName;
    QString m_databaseName;
    TServerParams m_server; // for connecting again after the server was lost
    TSqlDialect m_dialect = TSqlDialect::SQLite;
    bool m_writeAheadLog = false; // the SQLite file keeps a write-ahead log
    // The log's copier, started by the first change this connection makes (a statement
    // other than a SELECT, or a transaction): a workstation that only reads has no log of
    // its own to copy, and its start-up makes no thread and no second connection.
    QString m_walUri; // the file as opened, while it keeps a write-ahead log
    std::unique_ptr<TWalCheckpointer> m_checkpointer;
    void startCheckpointer();
    bool m_serverLost = false;
    std::unique_ptr<TServerProbe> m_probe;           // while the server is lost
    std::unique_ptr<TServerOpening> m_opening;       // from OpenPostgreSQLAhead until taken
    std::unique_ptr<TSQLiteOpening> m_sqliteOpening; // from OpenSQLiteAhead until taken
    QHash<QString, TTranslatedSql> m_translated;     // statement text -> translation
    // Kept prepared statements (ExecuteKept): statement text -> its prepared query, of the
    // current session only. Dropped before the session closes.
    std::unordered_map<QString, TPrepared> m_kept;
    void dropKept() { m_kept.clear(); }
    int m_unsyncedDepth = 0; // open TUnsyncedCommits
};

// A transaction on a connection, opened by the constructor, made permanent by Commit() and
// rolled back by the destructor when Commit() was not reached (an exception, say). Inside
// another transaction of the same connection it is a savepoint, so an inner part that fails
// rolls back alone and the outer part decides about the rest.
//
// An outermost transaction takes the database's write lock at once, so what a caller checks
// inside it cannot be changed by another workstation before the commit; a competing writer
// waits for the lock instead. SQLite: BEGIN IMMEDIATE (waiting up to the busy time-out).
// PostgreSQL: BEGIN and a transaction-level advisory lock that every workstation's writing
// transaction takes (waiting up to the session's lock_timeout, none by default); the server
// releases it at COMMIT or ROLLBACK, also when a workstation's connection dies. Check-and-save
// (count the overlapping works, then post) is therefore simply:
//
//   TTransaction t(*DM->DB);
//   ... qrChkTime ... tbDT->Post();
//   t.Commit();
//
// and holds across workstations on both databases. Statements outside a TTransaction run
// on their own (autocommit); a conditional UPDATE (ExecuteUpdate) is atomic by itself.
class TTransaction
{
public:
    explicit TTransaction(TConnection& connection);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    void Commit();

private:
    TConnection& m_connection;
    int m_level; // 1 for the outermost transaction
    bool m_done = false;
};

// While it lives, the connection's commits outside a transaction do not wait for the disk, for
// bookkeeping (an SQLite file with its write-ahead log; on the server an asynchronous commit):
// a crash of the program keeps them, a power failure may take them back until the next synced
// commit, which carries them too. Set once for several statements in a row; nested ones leave
// it to the outermost. Inside a transaction, or on an SQLite file without its write-ahead log,
// commits stay synced. A connection opened again meanwhile (the server was lost) commits
// synced.
class TUnsyncedCommits
{
public:
    explicit TUnsyncedCommits(TConnection& connection);
    ~TUnsyncedCommits();
    TUnsyncedCommits(const TUnsyncedCommits&) = delete;
    TUnsyncedCommits& operator=(const TUnsyncedCommits&) = delete;

private:
    TConnection& m_connection;
    bool m_set = false; // this one changed the setting and restores it
};

} // namespace vistemar
