// An SQLite file opened ahead on a thread of its own (as the program's start-up does) and
// taken over by the connect: the connection then belongs to the thread that asked, and an
// opening that failed or was not wanted says and leaves exactly what a plain connect would.

#include "TestEnv.h"
#include "core/Exceptions.h"
#include "data/Connection.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <memory>

using namespace vistemar;

namespace {

QString newDatabase(const QString& caseName)
{
    const QString name = test::NewCaseDir(caseName) + QStringLiteral("/Vistemar.mdb");
    TConnection c;
    c.CreateSQLite(name);
    Schema::Create(c);
    return name;
}

int masters(TConnection& c)
{
    QSqlQuery q = c.Execute(QStringLiteral("SELECT Count(*) FROM tbMstr"));
    return q.next() ? q.value(0).toInt() : -1;
}

QString connectError(TConnection& c, const QString& name)
{
    try {
        c.ConnectSQLite(name);
    } catch (const EDatabaseError& e) {
        return e.message();
    }
    return {};
}

} // namespace

class TestSQLiteAhead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void takenOver_data();
    void takenOver();
    void failureToldByTheConnect_data();
    void failureToldByTheConnect();
    void droppedUnused();
};

void TestSQLiteAhead::takenOver_data()
{
    QTest::addColumn<bool>("sameFile"); // the connect asks for the file opened ahead
    QTest::newRow("taken over") << true;
    QTest::newRow("another file asked for: opened anew") << false;
}

void TestSQLiteAhead::takenOver()
{
    QFETCH(bool, sameFile);
    const QString ahead = newDatabase(QStringLiteral("ahead"));
    const QString wanted = sameFile ? ahead : newDatabase(QStringLiteral("wanted"));
    TConnection c;
    c.OpenSQLiteAhead(ahead);
    c.ConnectSQLite(wanted);
    QVERIFY(c.Connected());
    QCOMPARE(c.DatabaseName(), wanted);
    // The connection is this thread's, set up as any: the log, the name collation, the
    // right to write, and another connection's commit noticed through this thread's loop.
    QSqlQuery mode = c.Execute(QStringLiteral("PRAGMA journal_mode"));
    QVERIFY(mode.next());
    QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
    mode.finish();
    c.ExecuteUpdate(QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES ('ёж')"));
    c.ExecuteUpdate(QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES ('Жук')"));
    QSqlQuery names = c.Execute(QStringLiteral("SELECT MstrNm FROM tbMstr ORDER BY MstrNm"));
    QVERIFY(names.next());
    QCOMPARE(names.value(0).toString(), QStringLiteral("ёж"));
    names.finish();
    c.WatchChanges(true);
    QSignalSpy changed(&c, &TConnection::changedElsewhere);
    {
        TConnection other;
        other.ConnectSQLite(wanted);
        other.ExecuteUpdate(QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES ('Аист')"));
    }
    QTRY_VERIFY(changed.count() >= 1);
    QCOMPARE(masters(c), 3);
    if (!sameFile) {
        // The file opened ahead was closed unused: nothing of this connection writes there.
        TConnection first;
        first.ConnectSQLite(ahead);
        QCOMPARE(masters(first), 0);
    }
}

void TestSQLiteAhead::failureToldByTheConnect_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("not a database") << QByteArray("just some text, not a database at all\n");
}

void TestSQLiteAhead::failureToldByTheConnect()
{
    QFETCH(QByteArray, content);
    const QString name =
        test::NewCaseDir(QStringLiteral("failing")) + QStringLiteral("/Vistemar.mdb");
    if (!content.isEmpty()) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.repeated(200));
    }
    TConnection plain;
    const QString expected = connectError(plain, name);
    QVERIFY(!expected.isEmpty());
    TConnection c;
    c.OpenSQLiteAhead(name);
    // The same words as without the opening ahead, from the connect, and nothing left.
    QCOMPARE(connectError(c, name), expected);
    QVERIFY(!c.Connected());
    QCOMPARE(QFile::exists(name), !content.isEmpty()); // nothing was created
    // The name is free again: the next connect opens anew and tells the same.
    QCOMPARE(connectError(c, name), expected);
}

void TestSQLiteAhead::droppedUnused()
{
    const QString name = newDatabase(QStringLiteral("dropped"));
    const QStringList before = QSqlDatabase::connectionNames();
    {
        TConnection c;
        c.OpenSQLiteAhead(name);
        c.Disconnect(); // waits for the opening and closes it
        QVERIFY(!c.Connected());
        QCOMPARE(QSqlDatabase::connectionNames(), before);
        c.OpenSQLiteAhead(name);
    } // destroyed before it was taken
    QCOMPARE(QSqlDatabase::connectionNames(), before);
    TConnection after;
    after.ConnectSQLite(name);
    QCOMPARE(masters(after), 0);
}

int main(int argc, char** argv)
{
    test::PrepareEnvironment();
    QCoreApplication app(argc, argv);
    TestSQLiteAhead tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_sqliteahead.moc"
