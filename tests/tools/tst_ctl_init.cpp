// vistemarctl init, run as a process: the database it makes carries every statement of the
// data module, and an existing file is never overwritten unless asked.

#include "TestEnv.h"
#include "core/DateTime.h"
#include "data/SchemaUpgrade.h"
#include "data/frm_DM.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <unistd.h>

using namespace vistemar;

namespace {

using Run = test::TProcessResult;

// Runs vistemarctl with its clock fixed through VISTEMAR_NOW, so the demo works it writes fall on
// the day set here, the day qrMstrDay is opened for below.
Run ctl(const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VISTEMAR_NOW"), QStringLiteral("2026-12-16 08:30:00"));
    return test::RunCtl(args, env);
}

// SHA-256 of the whole file, or an empty array when the file cannot be opened, so comparing
// digests shows whether a run changed the file's bytes.
QByteArray digest(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestCtlInit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void demoDatabaseCarriesEveryStatement();
    void refusesAnExistingFileUnlessForced();
    void forcedReplacementDropsTheOldLog();
    void groupFolderMakesAGroupDatabase_data();
    void groupFolderMakesAGroupDatabase();
    void upgradeBringsTheFirstReleaseToThisVersion();
};

void TestCtlInit::demoDatabaseCarriesEveryStatement()
{
    TAppFiles files;
    files.DBFileName = test::NewCaseDir(QStringLiteral("demo")) + QStringLiteral("/Vistemar.mdb");
    // The database is made by the separate process, then opened in-process through TDM so the data
    // module's own statements run against it.
    const Run r = ctl({QStringLiteral("init"), QStringLiteral("--demo"), files.DBFileName});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    TDM dm(files);
    dm.ConnectDB();
    dm.OpenSharedDataSets();
    // The demo writes one settings row whose two message templates use expand's placeholders.
    QCOMPARE(dm.tbCfg->RecordCount(), 1);
    QVERIFY(
        dm.tbCfg->Value(QStringLiteral("MsgRec")).toString().contains(QStringLiteral("[clntnm]")));
    QVERIFY(dm.tbCfg->Value(QStringLiteral("MsgRmd"))
                .toString()
                .contains(QStringLiteral("[wrkbgntime]")));
    // At least three masters and three works.
    QVERIFY(dm.tbMstr->RecordCount() >= 3);
    QSqlQuery works = dm.DB->Execute(QStringLiteral("SELECT COUNT(*) FROM tbDT;"));
    QVERIFY(works.next() && works.value(0).toInt() >= 3);

    // The works of the demo fall on the day the tool's clock stood at.
    dm.tbMstr->First();
    const int master = dm.tbMstr->Value(QStringLiteral("MstrID")).toInt();
    dm.qrMstrDay->SetParam(QStringLiteral("pDt"), MakeDateTime(QDate(2026, 12, 16)));
    dm.qrMstrDay->SetParam(QStringLiteral("pMstr"), master);
    dm.qrMstrDay->Open();
    QVERIFY(dm.qrMstrDay->RecordCount() > 0);
    const QDateTime begin = dm.qrMstrDay->Value(QStringLiteral("BeginDT")).toDateTime();
    const QDateTime end = dm.qrMstrDay->Value(QStringLiteral("EndDT")).toDateTime();
    const int work = dm.qrMstrDay->Value(QStringLiteral("DTID")).toInt();
    dm.qrMstrDay->Close();

    // Checked for the span of the work just read, for its master, with pDTID 0, qrChkTime must
    // give Rslt 1.
    dm.qrChkTime->SetParam(QStringLiteral("pFDt"), begin);
    dm.qrChkTime->SetParam(QStringLiteral("pLDt"), end);
    dm.qrChkTime->SetParam(QStringLiteral("pMstr"), master);
    dm.qrChkTime->SetParam(QStringLiteral("pDTID"), 0);
    dm.qrChkTime->Open();
    QCOMPARE(dm.qrChkTime->Value(QStringLiteral("Rslt")).toInt(), 1);
    dm.qrChkTime->Close();

    // insert, modify, re-read and delete through the explicit statements of tbNtf
    TDataSet& ntf = *dm.tbNtf;
    // Append, SetValue and Post insert a row; after Post the new NtfID is read back and must be
    // above zero.
    ntf.Append();
    ntf.SetValue(QStringLiteral("DT"), work);
    ntf.SetValue(QStringLiteral("ADt"), begin);
    ntf.SetValue(QStringLiteral("Sts"), 0);
    ntf.Post();
    const int id = ntf.Value(QStringLiteral("NtfID")).toInt();
    QVERIFY(id > 0);
    // Edit and Post send an update for the same row.
    ntf.Edit();
    ntf.SetValue(QStringLiteral("Sts"), 1);
    ntf.Post();
    // RefreshRow reads the row again from the database, so the next compare checks the stored
    // value and not the edit buffer.
    QVERIFY(ntf.RefreshRow());
    QCOMPARE(ntf.Value(QStringLiteral("Sts")).toInt(), 1);
    ntf.Delete();
    // Count 0 after the delete also shows the demo writes no notifications of its own.
    QCOMPARE(ntf.RecordCount(), 0);

    dm.qrDelDTNtf->SetParam(QStringLiteral("pDTID"), work);
    // With the only notification of this work already deleted, qrDelDTNtf must report 0 rows
    // removed.
    QCOMPARE(dm.qrDelDTNtf->ExecSQL(), 0);
}

void TestCtlInit::refusesAnExistingFileUnlessForced()
{
    const QString file =
        test::NewCaseDir(QStringLiteral("exists")) + QStringLiteral("/Vistemar.mdb");
    // A plain init first, so the file exists.
    QVERIFY(ctl({QStringLiteral("init"), file}).exitCode == 0);
    const QByteArray before = digest(file);

    // Without --force, init exits 1, says the file exists, and leaves its bytes unchanged.
    const Run again = ctl({QStringLiteral("init"), QStringLiteral("--demo"), file});
    QCOMPARE(again.exitCode, 1);
    QVERIFY(again.err.contains(QStringLiteral("already exists")));
    QCOMPARE(digest(file), before);

    // With --force the file is replaced: the demo content changes the digest, and no ".new" file
    // is left beside it.
    const Run forced =
        ctl({QStringLiteral("init"), QStringLiteral("--force"), QStringLiteral("--demo"), file});
    QVERIFY2(forced.exitCode == 0, qPrintable(forced.err));
    QVERIFY(digest(file) != before);
    QVERIFY(!QFile::exists(file + QStringLiteral(".new")));

    // An unknown option is a usage error, exit 2.
    const Run bad = ctl({QStringLiteral("init"), QStringLiteral("--bogus")});
    QCOMPARE(bad.exitCode, 2);
}

// A process that ended without closing the database leaves its write-ahead log beside the
// file. Replacing the database must not let that log be replayed into the new one.
void TestCtlInit::forcedReplacementDropsTheOldLog()
{
    const QString file =
        test::NewCaseDir(QStringLiteral("stalelog")) + QStringLiteral("/Vistemar.mdb");
    QVERIFY(ctl({QStringLiteral("init"), file}).exitCode == 0);
    // SQLite keeps the write-ahead log in the database path followed by "-wal".
    const QString wal = file + QStringLiteral("-wal");
    // Opens its own connection named "c" and returns the first column of the first row, or an
    // empty QVariant. The handle is dropped before removeDatabase, so the helper can be called
    // again with the same name.
    const auto count = [&file](const QString& sql) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("c"));
        db.setDatabaseName(file);
        QVariant value;
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                value = q.value(0);
        }
        db = {};
        QSqlDatabase::removeDatabase(QStringLiteral("c"));
        return value;
    };
    QByteArray staleLog;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        // init must have made a database in WAL mode, or there would be no log to go stale.
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
        // With automatic checkpoints off, the 50 inserts stay in the log and do not reach the main
        // file.
        QVERIFY(q.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0")));
        for (int i = 0; i < 50; ++i)
            QVERIFY(q.exec(QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES ('Old %1')").arg(i)));
        QFile log(wal);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log is copied while the connection is still open, because closing the last
        // connection normally checkpoints and removes it.
        staleLog = log.readAll();
        QVERIFY(!staleLog.isEmpty());
        // Query and handle are released before removeDatabase, which needs no live handle to the
        // connection.
        q = QSqlQuery();
        db = {};
        QSqlDatabase::removeDatabase(QStringLiteral("old"));
    }
    // As the crashed process left it.
    QFile log(wal);
    QVERIFY(log.open(QIODevice::WriteOnly));
    // Writing the saved log back gives the state that a crashed process leaves behind.
    log.write(staleLog);
    log.close();

    const Run forced = ctl({QStringLiteral("init"), QStringLiteral("--force"), file});
    QVERIFY2(forced.exitCode == 0, qPrintable(forced.err));
    // After the forced init the database must be sound, and the 50 old masters must not have been
    // replayed into it; only the fresh settings row is there.
    QCOMPARE(count(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tbMstr")).toInt(), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM tbCfg")).toInt(), 1);
}

void TestCtlInit::groupFolderMakesAGroupDatabase_data()
{
    // Whether the folder grants the group read, write and execute, or only the owner.
    QTest::addColumn<bool>("groupFolder");
    QTest::newRow("group-writable folder") << true;
    QTest::newRow("private folder") << false;
}

// The machine-wide folder of an installed program is writable for its group: a database
// made there must be the folder group's and writable for every member, whatever the
// administrator's umask and own group (root's test gives the folder to "nogroup").
void TestCtlInit::groupFolderMakesAGroupDatabase()
{
    QFETCH(bool, groupFolder);
    const QString dir = test::NewCaseDir(QStringLiteral("group"));
    // As root the folder goes to group 65534, otherwise to the effective group of the test.
    const gid_t group = ::geteuid() == 0 ? gid_t(65534) : ::getegid();
    // A uid of -1 tells chown to leave the owner unchanged.
    QCOMPARE(::chown(QFile::encodeName(dir).constData(), uid_t(-1), group), 0);
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QVERIFY(QFile::setPermissions(dir, groupFolder
                                           ? owner | QFileDevice::ReadGroup |
                                                 QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                           : owner));
    const QString file = dir + QStringLiteral("/Vistemar.mdb");
    const Run r = ctl({QStringLiteral("init"), file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The database is group-writable exactly when its folder is, and in a group folder it belongs
    // to the folder's group.
    QCOMPARE(bool(QFile::permissions(file) & QFileDevice::WriteGroup), groupFolder);
    if (groupFolder)
        QCOMPARE(QFileInfo(file).groupId(), uint(group));
}

// vistemarctl upgrade FILE on the first release's database, again on the upgraded one, and
// on a database of a newer program, which it leaves as it is.
void TestCtlInit::upgradeBringsTheFirstReleaseToThisVersion()
{
    const QString file =
        test::NewCaseDir(QStringLiteral("upgrade")) + QStringLiteral("/Vistemar.mdb");
    QVERIFY(QFile::copy(test::SourceDir() + QStringLiteral("/data/fixtures/release1.mdb"), file));
    // Set to owner read and write, so the copy can be upgraded whatever permissions the fixture
    // file carries.
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // The upgrade message must name the program's current schema version.
    const QString current = QString::number(SchemaUpgrade::CurrentVersion);

    const Run first = ctl({QStringLiteral("upgrade"), file});
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    QVERIFY2(first.out.contains(QStringLiteral("from schema version 1 to ") + current),
             qPrintable(first.out));
    // A second upgrade on the upgraded file reports nothing to do and exits 0.
    const Run again = ctl({QStringLiteral("upgrade"), file});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QVERIFY2(again.out.contains(QStringLiteral("nothing to do")), qPrintable(again.out));

    {
        // The connection closes at the end of this block, before the tool opens the file; 99
        // stands for a schema above the program's.
        TConnection c;
        c.ConnectSQLite(file);
        c.Execute(QStringLiteral("UPDATE tbVer SET Ver = 99"));
    }
    // The digest shows that the refused upgrade writes nothing to the file.
    const QByteArray before = digest(file);
    const Run newer = ctl({QStringLiteral("upgrade"), file});
    // A newer schema is refused with exit 1 and a Russian message.
    QCOMPARE(newer.exitCode, 1);
    QVERIFY2(newer.err.contains(QStringLiteral("более новой версией программы")),
             qPrintable(newer.err));
    QCOMPARE(digest(file), before);
}

VISTEMAR_TEST_MAIN(TestCtlInit, QCoreApplication)
#include "tst_ctl_init.moc"
