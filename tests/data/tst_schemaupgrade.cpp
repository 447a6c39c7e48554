// Schema upgrades on a real SQLite file, or with VISTEMAR_TEST_PG on the PostgreSQL test
// server: the database of the first release (the fixtures) is upgraded in place and keeps
// every row; a failing step leaves it as it was; a database newer than the program is
// refused and not touched.

#include "PgTestServer.h"
#include "TestEnv.h"
#include "TestWorkstation.h"
#include "data/Clients.h"
#include "data/DbSettings.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "data/frm_DM.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTest>

using namespace vistemar;

namespace {

// The stored rows and the version.
QStringList snapshot(TConnection& c)
{
    return QStringList{QStringLiteral("version %1").arg(SchemaUpgrade::Version(c))} +
           test::StoredRows(c);
}

// A connection of a test to the workstation's database.
std::unique_ptr<TConnection> openDatabase(TAppFiles& files)
{
    auto c = std::make_unique<TConnection>();
    const TDbSettings settings = ReadDbSettings(files.WsIni.get(), files.SecretKeyFileName());
    if (settings.driver == TDbDriver::PostgreSQL)
        c->ConnectPostgreSQL(settings.server);
    else
        c->ConnectSQLite(files.DBFileName);
    return c;
}

// The indexes on the schedule's and the queue's tables, as "name(column,...)" in lower case
// (the server folds names), sorted.
QStringList workAndQueueIndexes(TConnection& c)
{
    QStringList result;
    if (c.Dialect() == TSqlDialect::SQLite) {
        QSqlQuery q = c.Execute(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL AND "
            "tbl_name IN ('tbDT', 'tbNtf')"));
        while (q.next()) {
            const QString name = q.value(0).toString();
            QStringList columns;
            QSqlQuery info =
                c.Execute(QStringLiteral("SELECT name FROM pragma_index_info('%1') ORDER BY seqno")
                              .arg(name));
            while (info.next())
                columns << info.value(0).toString();
            result << QStringLiteral("%1(%2)").arg(name, columns.join(QLatin1Char(',')));
        }
    } else {
        QSqlQuery q = c.Execute(QStringLiteral(
            "SELECT i.relname, string_agg(pg_get_indexdef(x.indexrelid, k.n, true), ',' "
            "ORDER BY k.n) FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
            "JOIN pg_class t ON t.oid = x.indrelid "
            "CROSS JOIN LATERAL generate_series(1, x.indnatts) AS k (n) "
            "WHERE t.relname IN ('tbdt', 'tbntf') AND NOT x.indisprimary "
            "AND pg_table_is_visible(t.oid) GROUP BY i.relname"));
        while (q.next())
            result << QStringLiteral("%1(%2)").arg(q.value(0).toString(), q.value(1).toString());
    }
    for (QString& index : result)
        index = index.toLower();
    result.sort();
    return result;
}

} // namespace

class TestSchemaUpgrade : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstReleaseIsUpgradedInPlace();
    void upgradedDatabaseHasTheNewIndexes();
    void failingStepLeavesTheDatabaseAsItWas();
    void newerDatabaseIsRefusedUntouched();
};

void TestSchemaUpgrade::firstReleaseIsUpgradedInPlace()
{
    TAppFiles files = test::NewFirstReleaseWorkstation(QStringLiteral("release1"));
    QStringList before;
    {
        auto c = openDatabase(files);
        QCOMPARE(SchemaUpgrade::Version(*c), 1);
        before = snapshot(*c);
    }
    // The fixture is what it claims to be: the first release's four tables with their rows.
    QVERIFY(before.contains(QStringLiteral("tbMstrHrs missing")));
    QVERIFY(
        before.contains(QStringLiteral("tbDT|8|4|2024-03-14 17:00:00|NULL|Без конца|NULL|NULL")));

    TDM dm(files);
    dm.ConnectDB();
    QCOMPARE(dm.SchemaUpgradeResult().from, 1);
    QCOMPARE(dm.SchemaUpgradeResult().to, SchemaUpgrade::CurrentVersion);
    dm.OpenSharedDataSets();

    // Every row as it was; the new tables are there, empty.
    QStringList expected = before;
    expected.replaceInStrings(QStringLiteral("version 1"),
                              QStringLiteral("version %1").arg(SchemaUpgrade::CurrentVersion));
    expected.removeAll(QStringLiteral("tbMstrHrs missing"));
    expected.removeAll(QStringLiteral("tbMstrExc missing"));
    QCOMPARE(snapshot(*dm.DB), expected);
    QVERIFY(dm.tbCfg->Value(QStringLiteral("Cfg")).toString().contains(QStringLiteral("[Extra]")));

    // Keys go on after every key the old database gave, also the deleted work's 7.
    const QVariant key = dm.DB->ExecuteInsert(QStringLiteral("INSERT INTO tbDT (Mstr) VALUES (1)"),
                                              {}, QStringLiteral("DTID"));
    QCOMPARE(key.toInt(), 9);
    // The clients' keys were made from the stored works: the phone as typed finds its work.
    const QList<TClientSuggestion> found =
        Clients::Suggest(*dm.DB, QStringLiteral("8 900 111"), TClientField::Phone);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().Text(),
             QStringLiteral("Орлова Екатерина — +7 900 111-22-33 (1 визит, последний 14.03.2024)"));
    // The new tables take rows.
    dm.DB->Execute(QStringLiteral("INSERT INTO tbMstrHrs (Mstr, WDay, Wrk) VALUES (1, 4, 0)"));

    // The next start finds the database current and changes nothing.
    TDM again(files);
    again.ConnectDB();
    QCOMPARE(again.SchemaUpgradeResult().from, SchemaUpgrade::CurrentVersion);
    QVERIFY(!again.SchemaUpgradeResult().Changed());
}

// An old database gets the indexes that the day's works and the queue's pages are read by,
// the same set as a new database.
void TestSchemaUpgrade::upgradedDatabaseHasTheNewIndexes()
{
    TAppFiles old = test::NewFirstReleaseWorkstation(QStringLiteral("oldindexes"));
    {
        auto c = openDatabase(old);
        const QStringList before = workAndQueueIndexes(*c);
        QVERIFY2(!before.contains(QStringLiteral("ixdtbegin(begindt)")),
                 qPrintable(before.join(u' ')));
        QVERIFY(before.contains(QStringLiteral("ixntfadt(adt)")));
    }
    TDM dm(old);
    dm.ConnectDB();
    const QStringList upgraded = workAndQueueIndexes(*dm.DB);
    QVERIFY2(upgraded.contains(QStringLiteral("ixdtbegin(begindt)")),
             qPrintable(upgraded.join(u' ')));
    const bool lite = dm.DB->Dialect() == TSqlDialect::SQLite;
    QVERIFY(upgraded.contains(lite ? QStringLiteral("ixntfadt(adt)")
                                   : QStringLiteral("ixntfadt(adt,ntfid)")));

    TAppFiles fresh = test::NewWorkstation(QStringLiteral("newindexes"));
    auto c = openDatabase(fresh);
    QCOMPARE(workAndQueueIndexes(*c), upgraded);
}

void TestSchemaUpgrade::failingStepLeavesTheDatabaseAsItWas()
{
    // Someone made an index of the name that the upgrade to version 2 gives its last index: the
    // step fails after it has made both tables.
    TAppFiles files = test::NewFirstReleaseWorkstation(QStringLiteral("failing"));
    QStringList before;
    {
        auto c = openDatabase(files);
        c->Execute(QStringLiteral("CREATE INDEX ixMstrExcMstr ON tbMstr (MstrNm)"));
        before = snapshot(*c);
    }
    TDM dm(files);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, dm.ConnectDB());
    QVERIFY(!dm.DB->Connected());
    auto c = openDatabase(files);
    QCOMPARE(SchemaUpgrade::Version(*c), 1);
    QVERIFY(!c->TableExists(QStringLiteral("tbVer")));
    QVERIFY(!c->TableExists(QStringLiteral("tbMstrHrs")));
    QVERIFY(!c->TableExists(QStringLiteral("tbMstrExc")));
    QCOMPARE(snapshot(*c), before);
}

void TestSchemaUpgrade::newerDatabaseIsRefusedUntouched()
{
    TAppFiles files = test::NewWorkstation(QStringLiteral("newer"));
    QStringList before;
    {
        auto c = openDatabase(files);
        TParams p;
        p.Set(QStringLiteral("v"), SchemaUpgrade::CurrentVersion + 1);
        c->Execute(QStringLiteral("UPDATE tbVer SET Ver = :v"), p);
        c->Execute(QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES ('Мастер')"));
        before = snapshot(*c);
    }
    TDM dm(files);
    try {
        dm.ConnectDB();
        QFAIL("a newer database was opened");
    } catch (const ESchemaTooNew& e) {
        QVERIFY2(e.message().contains(QStringLiteral("более новой версией программы")),
                 qPrintable(e.message()));
        QCOMPARE(e.version(), SchemaUpgrade::CurrentVersion + 1);
    }
    QVERIFY(!dm.DB->Connected());
    auto c = openDatabase(files);
    QVERIFY_THROWS_EXCEPTION(ESchemaTooNew, SchemaUpgrade::Upgrade(*c));
    QCOMPARE(snapshot(*c), before);
}

VISTEMAR_TEST_MAIN(TestSchemaUpgrade, QCoreApplication)
#include "tst_schemaupgrade.moc"
