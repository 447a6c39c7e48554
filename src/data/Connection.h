#pragma once

#include "SqlDialect.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class QSqlQuery;

namespace vistemar {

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
    // Creates a new SQLite database file (it must not exist) and connects to it.
    void CreateSQLite(const QString& fileName);
    void Disconnect();
    bool Connected() const;

    TSqlDialect Dialect() const { return m_dialect; }
    QString DatabaseName() const { return m_databaseName; }

    // Runs one statement; returns the active query (positioned before the first row for a
    // SELECT). Throws EDatabaseError with the database layer's message on failure.
    QSqlQuery Execute(const QString& statement, const TParams& params = {});
    // Runs an INSERT and returns the key the database gave the new row.
    QVariant ExecuteInsert(const QString& statement, const TParams& params,
                           const QString& keyField);

    // Runs several statements in one transaction (schema creation); rolls back on failure.
    void ExecuteScript(const QStringList& statements);

    // Whether a transaction (TTransaction) is open on this connection.
    bool InTransaction() const { return m_transactionDepth > 0; }

Q_SIGNALS:
    // Emitted before the connection closes, so datasets on it close first.
    void aboutToDisconnect();
    // True while a statement runs (a window shows the wait cursor meanwhile).
    void busyChanged(bool busy);

private:
    void open(const QString& fileName, bool create);
    QSqlDatabase database() const;
    QSqlQuery prepare(const QString& statement, const TParams& params, bool forInsert = false,
                      const QString& keyField = {});
    void exec(QSqlQuery& query);

    friend class TTransaction;
    // Statements that control transactions; not translated, not prepared.
    void execControl(const QString& statement);

    int m_transactionDepth = 0;
    QString m_connectionName;
    QString m_databaseName;
    TSqlDialect m_dialect = TSqlDialect::SQLite;
    QHash<QString, TTranslatedSql> m_translated; // statement text -> translation
};

// A transaction on a connection, opened by the constructor, made permanent by Commit() and
// rolled back by the destructor when Commit() was not reached (an exception, say). Inside
// another transaction of the same connection it is a savepoint, so an inner part that fails
// rolls back alone and the outer part decides about the rest.
//
// An outermost transaction takes the database's write lock at once (SQLite: BEGIN
// IMMEDIATE), so what a caller checks inside it cannot be changed by another workstation
// before the commit; a competing writer waits for the lock (the busy time-out) instead.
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

} // namespace vistemar
