#include "Connection.h"

#include "core/Exceptions.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace vistemar {

namespace {

// How long a statement waits for another workstation's lock before it fails.
constexpr int kBusyTimeoutMs = 10000;

QString errorText(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

// Whether a change to the open SQLite database can be written: takes the write lock,
// rewrites the header's user version with its own value (which needs the rollback journal
// beside the file) and rolls back. A database that another workstation holds locked
// counts as writable at once: that lock passes.
bool canWrite(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
    const auto restore = qScopeGuard([&db] {
        QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kBusyTimeoutMs));
    });
    const auto refused = [&q] {
        const int code = q.lastError().nativeErrorCode().toInt() & 0xff;
        return code == 8 /* SQLITE_READONLY */ || code == 14 /* SQLITE_CANTOPEN */;
    };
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
    open(fileName, /*create=*/false);
}

void TConnection::CreateSQLite(const QString& fileName)
{
    if (QFileInfo::exists(fileName))
        throw EDatabaseError(QStringLiteral("Файл \"%1\" уже существует").arg(fileName));
    open(fileName, /*create=*/true);
}

void TConnection::open(const QString& fileName, bool create)
{
    Disconnect();
    const QString path = QFileInfo(fileName).absoluteFilePath();
    const auto fail = [&](const QString& reason) {
        if (QSqlDatabase::contains(m_connectionName)) {
            database().close();
            QSqlDatabase::removeDatabase(m_connectionName);
        }
        throw EDatabaseError(
            QStringLiteral("Не удалось открыть базу данных \"%1\": %2").arg(path, reason));
    };
    if (!create && !QFileInfo(path).isFile())
        fail(QFileInfo(QFileInfo(path).absolutePath()).isExecutable()
                 ? QStringLiteral("файл не найден")
                 : QStringLiteral("нет доступа к папке базы данных; пользователь должен входить "
                                  "в группу, которой она принадлежит (у установленной "
                                  "программы — группа vistemar)"));

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        // A URI with mode=rw never creates a missing file behind the program's back.
        QUrl uri = QUrl::fromLocalFile(path);
        uri.setQuery(create ? QStringLiteral("mode=rwc") : QStringLiteral("mode=rw"));
        db.setDatabaseName(uri.toString(QUrl::FullyEncoded));
        // Several workstations may share the file: wait for a lock instead of failing at once.
        db.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!db.open())
            fail(errorText(db.lastError()));
        // SQLite opens lazily: read the schema once so that a file that is not a database
        // is reported here, not at the first statement.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            fail(errorText(probe.lastError()));
        // SQLite opens a file that the user may only read as read-only without a word, and
        // a folder without write permission fails only at the first change. Both are found
        // here, by a change that is rolled back, instead of at the first save.
        probe.finish();
        if (!canWrite(db))
            fail(QStringLiteral("нет права на запись в файл базы данных или в его папку; "
                                "пользователь должен входить в группу, которой принадлежит "
                                "база данных (у установленной программы — группа "
                                "vistemar)"));
    }
    m_dialect = TSqlDialect::SQLite;
    m_databaseName = path;
    m_translated.clear();
}

void TConnection::Disconnect()
{
    m_transactionDepth = 0;
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    if (database().isOpen())
        Q_EMIT aboutToDisconnect();
    {
        QSqlDatabase db = database();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlQuery TConnection::prepare(const QString& statement, const TParams& params, bool forInsert,
                               const QString& keyField)
{
    if (!Connected())
        throw EDatabaseError(QStringLiteral("Нет соединения с базой данных"));
    auto it = m_translated.constFind(statement);
    if (it == m_translated.cend())
        it = m_translated.insert(statement, TranslateJet(statement, m_dialect));
    QString text = it->text;
    if (forInsert && m_dialect == TSqlDialect::PostgreSQL) {
        if (text.endsWith(QLatin1Char(';')))
            text.chop(1);
        text += QStringLiteral(" RETURNING ") + keyField;
    }
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.prepare(text))
        throw EDatabaseError(errorText(query.lastError()));
    for (int i = 0; i < it->params.size(); ++i)
        query.bindValue(i, ToDbValue(params.Value(it->params.at(i)), m_dialect));
    return query;
}

void TConnection::exec(QSqlQuery& query)
{
    Q_EMIT busyChanged(true);
    const bool ok = query.exec();
    Q_EMIT busyChanged(false);
    if (!ok)
        throw EDatabaseError(errorText(query.lastError()));
}

QSqlQuery TConnection::Execute(const QString& statement, const TParams& params)
{
    QSqlQuery query = prepare(statement, params);
    exec(query);
    return query;
}

QVariant TConnection::ExecuteInsert(const QString& statement, const TParams& params,
                                    const QString& keyField)
{
    QSqlQuery query = prepare(statement, params, /*forInsert=*/true, keyField);
    exec(query);
    if (m_dialect == TSqlDialect::PostgreSQL)
        return query.next() ? query.value(0) : QVariant();
    return query.lastInsertId();
}

void TConnection::execControl(const QString& statement)
{
    if (!Connected())
        throw EDatabaseError(QStringLiteral("Нет соединения с базой данных"));
    QSqlQuery query(database());
    if (!query.exec(statement))
        throw EDatabaseError(errorText(query.lastError()));
}

void TConnection::ExecuteScript(const QStringList& statements)
{
    QSqlDatabase db = database();
    if (!db.transaction())
        throw EDatabaseError(errorText(db.lastError()));
    try {
        for (const QString& statement : statements)
            Execute(statement);
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit())
        throw EDatabaseError(errorText(db.lastError()));
}

TTransaction::TTransaction(TConnection& connection)
    : m_connection(connection)
    , m_level(connection.m_transactionDepth + 1)
{
    if (m_level == 1)
        m_connection.execControl(m_connection.m_dialect == TSqlDialect::SQLite
                                     ? QStringLiteral("BEGIN IMMEDIATE")
                                     : QStringLiteral("BEGIN"));
    else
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
    if (m_level == 1)
        m_connection.execControl(QStringLiteral("COMMIT"));
    else
        m_connection.execControl(QStringLiteral("RELEASE SAVEPOINT vistemar_%1").arg(m_level));
    m_done = true;
    m_connection.m_transactionDepth = m_level - 1;
}

} // namespace vistemar
