#include "Connection.h"

#include "DbErrors.h"
#include "SQLiteOpen.h"
#include "ServerLink.h"
#include "WalCheckpointer.h"
#include "core/Exceptions.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace vistemar {

namespace {

// The most statements a connection keeps prepared (ExecuteKept).
constexpr int kMostKept = 32;
// How long opening a server connection waits for the server, in seconds.
constexpr int kConnectTimeoutS = 10;

QString errorText(const QSqlError& error)
{
    return DbErrorText(error);
}

// Every writing transaction on a server database takes this transaction-level advisory lock
// (see TTransaction); the number only has to be the same on every workstation.
constexpr qint64 kWriteLockKey = 0x56697374656d6172; // "Vistemar"

// The user's words for a failed server connection, followed by libpq's own.
QString serverFailure(const TServerParams& server, const QString& detail)
{
    const auto has = [&](const char* words) {
        return detail.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    QString reason;
    if (has("password authentication failed") || has("28P01"))
        reason = QStringLiteral("неверное имя пользователя или пароль");
    else if (has("no password supplied") || has("fe_sendauth"))
        reason = QStringLiteral("пароль не задан");
    else if (has("database") && has("does not exist"))
        reason = QStringLiteral("база данных не найдена");
    else if (has("role") && has("does not exist"))
        reason = QStringLiteral("пользователь не найден");
    else if (has("Connection refused") || has("could not connect") || has("timeout expired") ||
             has("could not translate host name") || has("No such file or directory") ||
             has("Network is unreachable") || has("No route to host"))
        reason = QStringLiteral("сервер недоступен");
    else
        reason = QStringLiteral("сервер отказал в подключении");
    QString text =
        QStringLiteral("Не удалось подключиться к серверу базы данных %1").arg(server.Describe());
    if (!server.user.isEmpty())
        text += QStringLiteral(" (пользователь \"%1\")").arg(server.user);
    text += QStringLiteral(": ") + reason;
    QString plain = detail.simplified();
    if (!plain.isEmpty())
        text += QStringLiteral(".\n") + plain;
    // libpq never repeats a password, but a message must not carry one whatever its source.
    if (server.password.size() >= 4)
        text.replace(server.password, QStringLiteral("***"));
    return text;
}

} // namespace

TConnection::TConnection(QObject* parent)
    : QObject(parent)
{
    static QAtomicInt counter;
    m_connectionName = QStringLiteral("vistemar-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

TConnection::~TConnection()
{
    Disconnect();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase TConnection::database() const
{
    return QSqlDatabase::database(m_connectionName, /*open=*/false);
}

bool TConnection::Connected() const
{
    return QSqlDatabase::contains(m_connectionName) && database().isOpen();
}

void TConnection::ConnectSQLite(const QString& fileName)
{
    open(fileName, TSQLiteMode::ReadWrite);
}

void TConnection::ConnectSQLiteReadOnly(const QString& fileName)
{
    open(fileName, TSQLiteMode::ReadOnly);
}

void TConnection::CreateSQLite(const QString& fileName)
{
    if (QFileInfo::exists(fileName))
        throw EDatabaseError(QStringLiteral("Файл \"%1\" уже существует").arg(fileName));
    open(fileName, TSQLiteMode::Create);
}

void TConnection::OpenSQLiteAhead(const QString& fileName)
{
    Disconnect();
    m_sqliteOpening =
        std::make_unique<TSQLiteOpening>(m_connectionName, QFileInfo(fileName).absoluteFilePath());
}

void TConnection::OpenPostgreSQLAhead(const TServerParams& server)
{
    Disconnect();
    m_opening = std::make_unique<TServerOpening>(m_connectionName, server, kConnectTimeoutS);
}

void TConnection::ConnectPostgreSQL(const TServerParams& server)
{
    // An opening ahead to this server has the connection's name to itself: the connection
    // was closed when it started.
    std::unique_ptr<TServerOpening> opening;
    if (m_opening && m_opening->Server() == server)
        opening = std::move(m_opening);
    else
        Disconnect();
    if (!opening)
        opening = std::make_unique<TServerOpening>(m_connectionName, server, kConnectTimeoutS);
    QString detail;
    switch (opening->Take(&detail)) {
    case TServerOpening::TOutcome::Open:
        break;
    case TServerOpening::TOutcome::NoDriver:
        throw EDatabaseError(
            QStringLiteral("Драйвер PostgreSQL не установлен (пакет Debian libqt6sql6-psql)"));
    case TServerOpening::TOutcome::Failed:
        throw EDatabaseError(serverFailure(server, detail));
    }
    m_server = server;
    m_dialect = TSqlDialect::PostgreSQL;
    m_databaseName = server.Describe();
    m_translated.clear();
    startWatching();
}

bool TConnection::connectionLost()
{
    if (m_dialect != TSqlDialect::PostgreSQL || !QSqlDatabase::contains(m_connectionName))
        return false;
    // Qt's driver closes a connection that the server ended.
    if (!database().isOpen())
        return true;
    // Outside a transaction nothing else can make this fail.
    QSqlQuery probe(database());
    return !probe.exec(QStringLiteral("SELECT 1"));
}

bool TConnection::reopen()
{
    // Prepared statements die with the server's session.
    dropKept();
    QSqlDatabase db = database();
    db.close();
    if (!db.open())
        return false;
    ++m_reconnects;
    startWatching();
    return true;
}

void TConnection::setServerLost(bool lost)
{
    if (lost == m_serverLost)
        return;
    m_serverLost = lost;
    if (lost) {
        // The main thread does not wait for the server: a thread of its own watches for it.
        m_probe = std::make_unique<TServerProbe>(m_server, kProbeIntervalMs);
        connect(m_probe.get(), &TServerProbe::reachable, this, &TConnection::serverReachable,
                Qt::QueuedConnection);
        m_probe->start(QThread::LowPriority);
    } else {
        m_probe.reset();
    }
    // Told from the event loop: this may be the middle of a caller's statement.
    QMetaObject::invokeMethod(
        this, [this, lost] { Q_EMIT serverLostChanged(lost); }, Qt::QueuedConnection);
}

void TConnection::changedWhileAway()
{
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT changedElsewhere(QString()); }, Qt::QueuedConnection);
}

void TConnection::serverReachable()
{
    if (!m_serverLost || !QSqlDatabase::contains(m_connectionName))
        return;
    if (reopen()) {
        setServerLost(false);
        changedWhileAway();
        return;
    }
    m_probe.reset(); // the probe got in, this connection did not: try again shortly
    m_serverLost = false;
    setServerLost(true);
}

void TConnection::checkServerLink()
{
    if (m_dialect != TSqlDialect::PostgreSQL || m_serverLost || InTransaction() ||
        !QSqlDatabase::contains(m_connectionName))
        return;
    if (database().isOpen() && !ServerLinkKnownLost(database()))
        return;
    // The server has closed the connection since the last statement (a restart, say).
    if (!reopen()) {
        setServerLost(true);
        return;
    }
    changedWhileAway();
}

QString TConnection::noServerText() const
{
    return QStringLiteral("Нет связи с сервером базы данных %1").arg(m_server.Describe());
}

template<typename Run>
auto TConnection::withReconnect(Run run, bool repeatable) -> decltype(run())
{
    if (m_serverLost)
        throw EDatabaseError(noServerText());
    // A connection the server has closed since the last statement is opened again before
    // anything is sent.
    checkServerLink();
    if (m_serverLost)
        throw EDatabaseError(noServerText());
    try {
        return run();
    } catch (const EDatabaseError&) {
        if (InTransaction() || !connectionLost())
            throw;
        // The connection broke while the statement was on its way or running: the server
        // may have carried it out or not. A reading statement runs again on a new
        // connection; a change is never sent twice (a second insert would store a row
        // twice, a second claim would find its own row taken): its outcome is reported
        // unknown. Inside a transaction the loss stands as an error: the transaction is gone.
        const bool reopened = reopen();
        if (!reopened)
            setServerLost(true);
        if (!repeatable)
            throw EDatabaseError(
                QStringLiteral("Связь с сервером базы данных прервалась во время записи: "
                               "неизвестно, сохранено ли изменение. Проверьте данные, "
                               "прежде чем повторить действие."));
        if (!reopened)
            throw EDatabaseError(serverFailure(m_server, errorText(database().lastError())));
        return run();
    }
}

void TConnection::open(const QString& fileName, TSQLiteMode mode)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // An opening ahead of this file has the connection's name to itself: the connection was
    // closed when it started.
    std::unique_ptr<TSQLiteOpening> opening;
    if (mode == TSQLiteMode::ReadWrite && m_sqliteOpening && m_sqliteOpening->Path() == path)
        opening = std::move(m_sqliteOpening);
    else
        Disconnect();
    const TSQLiteOpened opened =
        opening ? opening->Take() : OpenSQLiteFile(m_connectionName, path, mode);
    m_dialect = TSqlDialect::SQLite;
    m_databaseName = path;
    m_translated.clear();
    if (mode == TSQLiteMode::ReadOnly) {
        // A reader writes nothing: no log, no copier, no watching.
        m_writeAheadLog = false;
        return;
    }
    m_writeAheadLog = opened.writeAheadLog;
    m_walUri = opened.walUri;
    startWatching();
}

void TConnection::startCheckpointer()
{
    if (m_checkpointer || m_walUri.isEmpty())
        return;
    m_checkpointer = std::make_unique<TWalCheckpointer>(m_walUri);
    m_checkpointer->start(QThread::LowPriority);
}

void TConnection::Disconnect()
{
    // The checkpointer's connection closes first: the last one to close folds the log into
    // the file and removes it.
    m_checkpointer.reset();
    m_walUri.clear();
    m_probe.reset();
    m_opening.reset();
    m_sqliteOpening.reset();
    m_serverLost = false;
    m_transactionDepth = 0;
    if (m_pollTimer)
        m_pollTimer->stop();
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    if (database().isOpen())
        Q_EMIT aboutToDisconnect();
    dropKept();
    {
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

TConnection::TPrepared TConnection::prepare(const QString& statement, const TParams& params,
                                            bool forInsert, const QString& keyField)
{
    if (!Connected())
        throw EDatabaseError(QStringLiteral("Нет соединения с базой данных"));
    auto it = m_translated.constFind(statement);
    if (it == m_translated.cend())
        it = m_translated.insert(statement, TranslateJet(statement, m_dialect));
    QString text = it->text;
    if (!m_checkpointer && !text.startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
        startCheckpointer();
    if (forInsert && m_dialect == TSqlDialect::PostgreSQL) {
        if (text.endsWith(QLatin1Char(';')))
            text.chop(1);
        text += QStringLiteral(" RETURNING ") + keyField;
    }
    TPrepared p{QSqlQuery(database()), {}};
    p.query.setForwardOnly(true);
    // The server prepares only SELECT, INSERT, UPDATE and DELETE; a statement without
    // parameters (a table's creation, a SET) is sent as it stands.
    if (it->params.isEmpty() && m_dialect == TSqlDialect::PostgreSQL) {
        p.direct = text;
        return p;
    }
    if (!p.query.prepare(text))
        throw EDatabaseError(errorText(p.query.lastError()));
    bindValues(p.query, *it, params);
    return p;
}

void TConnection::bindValues(QSqlQuery& query, const TTranslatedSql& translated,
                             const TParams& params) const
{
    for (int i = 0; i < translated.params.size(); ++i)
        query.bindValue(i, ToDbValue(params.Value(translated.params.at(i)), m_dialect));
}

void TConnection::exec(TPrepared& p)
{
    Q_EMIT busyChanged(true);
    const bool ok = p.direct.isEmpty() ? p.query.exec() : p.query.exec(p.direct);
    Q_EMIT busyChanged(false);
    if (!ok)
        throw EDatabaseError(errorText(p.query.lastError()));
}

QSqlQuery TConnection::Execute(const QString& statement, const TParams& params)
{
    return withReconnect(
        [&] {
            TPrepared p = prepare(statement, params);
            exec(p);
            return std::move(p.query);
        },
        IsReadingStatement(statement));
}

QVariant TConnection::ExecuteInsert(const QString& statement, const TParams& params,
                                    const QString& keyField)
{
    return withReconnect(
        [&] {
            TPrepared p = prepare(statement, params, /*forInsert=*/true, keyField);
            exec(p);
            if (m_dialect == TSqlDialect::PostgreSQL)
                return p.query.next() ? p.query.value(0) : QVariant();
            return p.query.lastInsertId();
        },
        /*repeatable=*/false);
}

int TConnection::ExecuteUpdate(const QString& statement, const TParams& params)
{
    return withReconnect(
        [&] {
            TPrepared p = prepare(statement, params);
            exec(p);
            return p.query.numRowsAffected();
        },
        /*repeatable=*/false);
}

int TConnection::ExecuteKept(const QString& statement, const TParams& params,
                             const std::function<void(QSqlQuery&)>& read)
{
    return withReconnect(
        [&] {
            auto it = m_kept.find(statement);
            const auto translated = m_translated.constFind(statement);
            if (it != m_kept.end() && translated != m_translated.cend()) {
                bindValues(it->second.query, *translated, params);
            } else {
                // A handful of statements at a time; more means a caller keeps what it
                // should not, and the oldest session's worth is simply prepared again.
                if (m_kept.size() >= kMostKept)
                    dropKept();
                it = m_kept.insert_or_assign(statement, prepare(statement, params)).first;
            }
            try {
                exec(it->second);
            } catch (const EDatabaseError&) {
                // Whatever broke it (a lost session, a changed table), the next use prepares.
                m_kept.erase(statement);
                throw;
            }
            int changed = 0;
            QString failure;
            {
                QSqlQuery& query = it->second.query;
                const auto finish = qScopeGuard([&query] { query.finish(); });
                changed = query.numRowsAffected();
                if (read)
                    read(query);
                // SQLite commits a change that returns rows (RETURNING) only at its last
                // step: a commit the disk refuses shows there, never taken for success.
                while (query.next()) {
                }
                if (query.lastError().isValid())
                    failure = errorText(query.lastError());
            }
            if (!failure.isEmpty()) {
                m_kept.erase(statement);
                throw EDatabaseError(failure);
            }
            return changed;
        },
        IsReadingStatement(statement));
}

namespace {

// On the server: whether the table named by the SQL expression `name` (lowered) is not in
// the schema where statements create tables; looked up by the catalogue's name cache, as a
// query of pg_class or pg_tables costs a fresh session 5 to 10 ms of planning the first time.
QString pgTableMissing(const QString& name)
{
    return QStringLiteral("pg_catalog.to_regclass(pg_catalog.quote_ident(pg_catalog.current_"
                          "schema()) || '.' || pg_catalog.quote_ident(%1)) IS NULL")
        .arg(name);
}

} // namespace

bool TConnection::TableExists(const QString& table)
{
    TParams p;
    p.Set(QStringLiteral("t"), table);
    // Kept prepared: one round trip a check on the server instead of three.
    bool exists = false;
    ExecuteKept(m_dialect == TSqlDialect::SQLite
                    ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                     "lower(name) = lower(:t)")
                    : QStringLiteral("SELECT count(*) WHERE NOT ") +
                          pgTableMissing(QStringLiteral("lower(:t)")),
                p, [&exists](QSqlQuery& q) { exists = q.next() && q.value(0).toInt() > 0; });
    return exists;
}

QStringList TConnection::MissingTables(const QStringList& tables)
{
    // Checked by hand: a regular expression would bring PCRE into the start-up.
    const auto plain = [](const QString& name) {
        return !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                   (c >= u'0' && c <= u'9') || c == u'_';
        });
    };
    for (const QString& table : tables) {
        if (!plain(table))
            throw EDatabaseError(QStringLiteral("Недопустимое имя таблицы \"%1\"").arg(table));
    }
    QStringList missing;
    if (tables.isEmpty())
        return missing;
    if (m_dialect == TSqlDialect::SQLite) {
        QSet<QString> present;
        QSqlQuery q =
            Execute(QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'table'"));
        while (q.next())
            present.insert(q.value(0).toString());
        for (const QString& table : tables) {
            if (!present.contains(table.toLower()))
                missing << table;
        }
        return missing;
    }
    // The names are written into the statement (checked above), so it has no parameters and
    // goes unprepared: one round trip. Each is looked up as TableExists does.
    QStringList rows;
    for (int i = 0; i < tables.size(); ++i)
        rows << QStringLiteral("(%1, '%2')").arg(i).arg(tables.at(i).toLower());
    QSqlQuery q =
        Execute(QStringLiteral("SELECT t.i FROM (VALUES %1) AS t (i, n) WHERE %2 "
                               "ORDER BY t.i")
                    .arg(rows.join(QStringLiteral(", ")), pgTableMissing(QStringLiteral("t.n"))));
    while (q.next())
        missing << tables.at(q.value(0).toInt());
    return missing;
}

void TConnection::execControl(const QString& statement)
{
    if (!Connected())
        throw EDatabaseError(QStringLiteral("Нет соединения с базой данных"));
    QSqlQuery query(database());
    Q_EMIT busyChanged(true); // BEGIN waits here for another workstation's write lock
    const bool ok = query.exec(statement);
    Q_EMIT busyChanged(false);
    if (!ok)
        throw EDatabaseError(errorText(query.lastError()));
}

void TConnection::ExecuteScript(const QStringList& statements)
{
    TTransaction transaction(*this);
    for (const QString& statement : statements)
        Execute(statement);
    transaction.Commit();
}

TTransaction::TTransaction(TConnection& connection)
    : m_connection(connection)
    , m_level(connection.m_transactionDepth + 1)
{
    if (m_level == 1 && m_connection.m_dialect == TSqlDialect::SQLite) {
        m_connection.startCheckpointer();
        m_connection.execControl(QStringLiteral("BEGIN IMMEDIATE"));
    } else if (m_level == 1) {
        // BEGIN is the first statement of an action: a connection lost since the last one
        // is opened again here, before anything of the action has run.
        m_connection.withReconnect([&] { m_connection.execControl(QStringLiteral("BEGIN")); },
                                   /*repeatable=*/true);
        try {
            m_connection.execControl(
                QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kWriteLockKey));
        } catch (const EDatabaseError&) {
            try {
                m_connection.execControl(QStringLiteral("ROLLBACK"));
            } catch (const EDatabaseError&) {
            }
            throw;
        }
    } else
        m_connection.execControl(QStringLiteral("SAVEPOINT vistemar_%1").arg(m_level));
    m_connection.m_transactionDepth = m_level;
}

TTransaction::~TTransaction()
{
    if (m_done)
        return;
    // Rolling back must not throw from a destructor; a connection that is gone has rolled
    // back by itself.
    try {
        if (m_level == 1)
            m_connection.execControl(QStringLiteral("ROLLBACK"));
        else {
            m_connection.execControl(
                QStringLiteral("ROLLBACK TO SAVEPOINT vistemar_%1").arg(m_level));
            m_connection.execControl(QStringLiteral("RELEASE SAVEPOINT vistemar_%1").arg(m_level));
        }
    } catch (const EDatabaseError&) {
    }
    m_connection.m_transactionDepth = m_level - 1;
}

void TTransaction::Commit()
{
    Q_ASSERT(!m_done && m_connection.m_transactionDepth == m_level);
    // The server answers COMMIT of a transaction that an error has spoiled with a silent
    // rollback; a statement first makes that an error here instead of a lost change.
    if (m_level == 1 && m_connection.m_dialect == TSqlDialect::PostgreSQL)
        m_connection.execControl(QStringLiteral("SELECT 1"));
    if (m_level == 1)
        m_connection.execControl(QStringLiteral("COMMIT"));
    else
        m_connection.execControl(QStringLiteral("RELEASE SAVEPOINT vistemar_%1").arg(m_level));
    m_done = true;
    m_connection.m_transactionDepth = m_level - 1;
}

} // namespace vistemar
