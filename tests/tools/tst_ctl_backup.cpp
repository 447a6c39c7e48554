// vistemarctl backup, restore and check, run as processes on a workstation's database: an
// SQLite file, or with VISTEMAR_TEST_PG the PostgreSQL test server (tst_ctl_backup_pg).
// A second process (backup_worker) writes or holds the database meanwhile, as a
// workstation does.

#include "PgTestServer.h"
#include "TestEnv.h"
#include "TestWorkstation.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/IniStore.h"
#include "data/Backup.h"
#include "data/Clients.h"
#include "data/Connection.h"
#include "data/DbCheck.h"
#include "data/PgDump.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "data/frm_DM.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <memory>
#include <sys/stat.h>

using namespace vistemar;
using namespace vistemar::test;

namespace {

using Run = TProcessResult;

bool onServer()
{
    return PgAvailable();
}

// The extension of a backup: a server's is pg_dump's archive (the server tests need pg_dump).
QString ext()
{
    return onServer() ? QStringLiteral(".pgdump") : QStringLiteral(".mdb");
}

// Runs vistemarctl as a process of its own in the workstation's environment. VISTEMAR_NOW fixes
// the time the child sees, so backup names can be predicted: "2026-12-17 08:00:00" gives
// Vistemar-2026-12-17-0800.
Run ctl(const TAppFiles& files, const QStringList& args,
        const QString& now = QStringLiteral("2026-12-17 08:00:00"), bool withPgDump = true)
{
    QProcessEnvironment env = WorkstationEnvironment(files);
    env.insert(QStringLiteral("VISTEMAR_NOW"), now);
    if (!withPgDump)
        env.insert(QStringLiteral("PATH"), QStringLiteral("/nonexistent"));
    return RunCtl(args, env);
}

// The workstation's database, connected in this process as the program connects.
std::unique_ptr<TDM> openDm(TAppFiles& files)
{
    // The caller owns the data module. The tests drop it at the end of a block before vistemarctl
    // runs on the same database.
    auto dm = std::make_unique<TDM>(files);
    dm->ConnectDB();
    return dm;
}

QStringList rowsOf(TAppFiles& files)
{
    // The temporary data module lives only for this full expression, so it is gone again when the
    // rows are returned.
    return StoredRows(*openDm(files)->DB);
}

QStringList rowsOfFile(const QString& file)
{
    TConnection c;
    // The backup and safety files are only read here, so they are opened read-only.
    c.ConnectSQLiteReadOnly(file);
    return StoredRows(c);
}

void exec(TConnection& c, const QString& statement)
{
    c.Execute(statement);
}

QByteArray digest(const QString& file)
{
    QFile f(file);
    // A file that cannot be opened yields an empty array rather than a hash.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A SHA-256 of the whole contents. Comparing it before and after a restore shows that the
    // source file was left byte for byte as it was.
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A backup_worker process on the workstation; stopped (by its stop file) at destruction.
class TWorker
{
public:
    // The stop file's path lies in a fresh case folder, so it does not exist when the worker
    // starts. The worker runs until it appears.
    TWorker(const TAppFiles& files, const QString& mode)
        : m_stop(NewCaseDir(QStringLiteral("stop")) + QStringLiteral("/stop"))
    {
        // The worker's stderr goes straight to the test's stderr. Its stdout then carries only
        // "ready" and the committed keys, which read() parses.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setProcessEnvironment(WorkstationEnvironment(files));
        // The worker binary is expected in the same folder as this test executable.
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/backup_worker"),
                        {mode, m_stop});
    }
    // Stopping in the destructor also ends the worker when a failed QVERIFY returns from the test
    // early.
    ~TWorker() { Stop(); }
    // Reads output until a "ready" line has been seen. Returns false if 30 seconds pass with no
    // new output, for example when the worker could not connect and ended.
    bool WaitReady()
    {
        while (!m_lines.contains(QStringLiteral("ready"))) {
            if (!m_process.waitForReadyRead(30000))
                return false;
            read();
        }
        return true;
    }
    // The keys committed so far (waits until at least `atLeast` are).
    QList<qint64> Committed(int atLeast = 0)
    {
        // Takes in output that has already arrived before waiting for more.
        read();
        // Also stops when 30 seconds bring nothing or the worker has ended. The list can then be
        // shorter than atLeast, which callers check themselves.
        while (keys().size() < atLeast && m_process.waitForReadyRead(30000))
            read();
        return keys();
    }
    // Reports success only for a normal exit with code 0. For a process that already ended, only
    // the exit code is checked.
    bool Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return m_process.exitCode() == 0;
        // Opening for writing creates the empty stop file. The temporary QFile is closed at the
        // end of the statement, so the worker sees the file in a later pass of its loop.
        QFile(m_stop).open(QIODevice::WriteOnly);
        const bool ended = m_process.waitForFinished(30000);
        // Takes the last output after the process ends, so a later Committed() sees every key the
        // worker printed.
        read();
        return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    // Moves complete lines from the buffer into m_lines and keeps a trailing partial line for the
    // next call. For example, "12\n13" yields the line "12" and leaves "13" in the buffer.
    void read()
    {
        m_buffer += QString::fromUtf8(m_process.readAllStandardOutput());
        const qsizetype end = m_buffer.lastIndexOf(QLatin1Char('\n'));
        if (end < 0)
            return;
        // SkipEmptyParts drops the empty strings that consecutive newlines would give.
        m_lines << m_buffer.left(end).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        m_buffer.remove(0, end + 1);
    }
    // Keeps only the lines that parse as integers; "ready" fails toLongLong and is skipped. The
    // keys come back in the order the worker printed them, which is its commit order.
    QList<qint64> keys() const
    {
        QList<qint64> k;
        for (const QString& line : m_lines) {
            bool ok = false;
            const qint64 key = line.toLongLong(&ok);
            if (ok)
                k << key;
        }
        return k;
    }

    // The stop file's path, given to the worker as its second argument.
    QString m_stop;
    QProcess m_process;
    // Complete output lines, in arrival order.
    QStringList m_lines;
    // Output after the last newline, waiting for the rest of its line.
    QString m_buffer;
};

// The masters' keys of a backup file, in order, after the file's own checks.
QList<qint64> mastersOfBackup(const QString& file)
{
    if (PgDump::IsDump(file)) {
        // Table names are lower case in the archive's table list. {-1} tells the caller the file
        // is unfit.
        if (!PgDump::Tables(file).contains(QStringLiteral("tbmstr")))
            return {-1};
        QList<qint64> keys;
        // Takes the first tab-separated field of each row as the key.
        for (const QString& row : PgDump::Rows(file, QStringLiteral("tbMstr")))
            keys << row.section(QLatin1Char('\t'), 0, 0).toLongLong();
        // Sorted, because nothing here fixes the order of the archive's rows.
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    TConnection c;
    c.ConnectSQLiteReadOnly(file);
    // An empty result from UnfitBackup means the SQLite file passed its checks as a backup.
    if (!DbCheck::UnfitBackup(c).isEmpty())
        return {-1};
    QList<qint64> keys;
    QSqlQuery q = c.Execute(QStringLiteral("SELECT MstrID FROM tbMstr ORDER BY MstrID"));
    while (q.next())
        keys << q.value(0).toLongLong();
    return keys;
}

// Takes the backup's path from vistemarctl's output. For example, "... to
// /x/Vistemar-2026-12-17-0800.mdb" gives "/x/Vistemar-2026-12-17-0800.mdb". The result is empty
// when no path matches.
QString backupNamed(const Run& r)
{
    static const QRegularExpression written(
        QStringLiteral(" to (\\S+Vistemar-[0-9-]+\\.(mdb|pgdump))"));
    return written.match(r.out).captured(1);
}

} // namespace

class TestCtlBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void backupWhileAnotherProcessWrites_data();
    void backupWhileAnotherProcessWrites();
    void keepRemovesOnlyTheOldestBackups();
    void restoreRefusedWhileHeldDoneWithout();
    void restoreRefusesAnUnfitFile_data();
    void restoreRefusesAnUnfitFile();
    void restoreUpgradesAnOlderBackup();
    void clientsFoundAfterBackupAndRestore_data();
    void clientsFoundAfterBackupAndRestore();
    void checkReportsPlantedProblems_data();
    void checkReportsPlantedProblems();
    void workstationBacksUpOnceADay_data();
    void workstationBacksUpOnceADay();
};

void TestCtlBackup::initTestCase()
{
    // With VISTEMAR_TEST_PG set but no server answering, the run fails instead of quietly testing
    // the SQLite file.
    if (qEnvironmentVariableIsSet("VISTEMAR_TEST_PG") && !PgAvailable())
        QFAIL("VISTEMAR_TEST_PG names no running test server");
    // The server tests call pg_dump and pg_restore themselves, so without these tools they fail at
    // once.
    if (onServer() && !PgDump::Available())
        QFAIL("the server tests need pg_dump and pg_restore (postgresql-client)");
}

void TestCtlBackup::backupWhileAnotherProcessWrites_data()
{
    QTest::addColumn<bool>("withPgDump");
    QTest::newRow("as installed") << true;
    // A server without pg_dump: the program's own copy, an SQLite file.
    if (onServer())
        QTest::newRow("server without pg_dump") << false;
}

void TestCtlBackup::backupWhileAnotherProcessWrites()
{
    QFETCH(bool, withPgDump);
    // Without pg_dump the program's own copy is an SQLite file, even on a server.
    const QString extension = withPgDump ? ext() : QStringLiteral(".mdb");
    TAppFiles files = NewWorkstation(QStringLiteral("live"));
    const QString folder = NewCaseDir(QStringLiteral("live-backups"));
    // The writer starts committing masters as soon as it prints "ready", so each backup below runs
    // while rows keep arriving.
    TWorker writer(files, QStringLiteral("write"));
    QVERIFY(writer.WaitReady());
    // Pairs each backup file with the number of keys the writer had reported before the backup
    // started.
    QList<std::pair<QString, qsizetype>> backups; // each file, and the rows committed before it
    for (const QString& now :
         {QStringLiteral("2026-12-17 08:00:00"), QStringLiteral("2026-12-17 08:01:00")}) {
        // Waits for 20 keys before the first backup and 120 before the second (backups.size() is 1
        // then, so 1 * 100 + 20).
        const qsizetype before = writer.Committed(backups.size() * 100 + 20).size();
        // Committed returns fewer keys if the writer stalls for 30 seconds, so the count is
        // checked here.
        QVERIFY(before >= 20);
        const Run r = ctl(files, {QStringLiteral("backup"), folder}, now, withPgDump);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString file = backupNamed(r);
        // now.at(15) is the minute's last digit. "2026-12-17 08:01:00" gives '1', so the expected
        // name is Vistemar-2026-12-17-0801.
        QCOMPARE(QFileInfo(file).fileName(),
                 QStringLiteral("Vistemar-2026-12-17-080%1").arg(now.at(15)) + extension);
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        // Only the permission bits are compared: owner read-write, group read, others nothing.
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
        backups.append({file, before});
    }
    // The writer is stopped first, so the list of keys below is final.
    QVERIFY(writer.Stop());
    const QList<qint64> all = writer.Committed();
    for (const auto& [file, before] : backups) {
        // One moment of the database: the writer's rows up to some commit, every row
        // committed before the backup began among them, none missing in between.
        const QList<qint64> saved = mastersOfBackup(file);
        // Every key reported before the backup began must be in it.
        QVERIFY2(saved.size() >= before, qPrintable(QString::number(saved.size())));
        // The saved keys must be exactly the first keys the writer committed, in order: no gap and
        // no key from after the cut.
        QCOMPARE(saved, all.mid(0, saved.size()));
    }
    // Only the two finished backups are in the folder, with no temporary file left beside them.
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2); // nothing left half-written
}

void TestCtlBackup::keepRemovesOnlyTheOldestBackups()
{
    TAppFiles files = NewWorkstation(QStringLiteral("keep"));
    // The default folder: "backup" in the database file's folder (for a server too).
    const QString folder = QFileInfo(files.DBFileName).dir().filePath(QStringLiteral("backup"));
    // The backup folder is created beforehand so a file that is not a dated backup can be put in
    // it.
    QDir().mkpath(folder);
    // This file's name does not follow the dated pattern, and --keep must leave it alone.
    QFile other(folder + QStringLiteral("/Vistemar-notes.mdb"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    // Five backups on days 10 to 14 with --keep 3. Days 10 to 12 remove nothing. On day 13 a
    // fourth backup removes day 10's, and on day 14 day 11's goes.
    for (int day = 10; day <= 14; ++day) {
        const Run r =
            ctl(files, {QStringLiteral("backup"), QStringLiteral("--keep"), QStringLiteral("3")},
                QStringLiteral("2026-12-%1 23:30:00").arg(day));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The message about one removed backup is expected on days 13 and 14 and on no earlier
        // day.
        QVERIFY2(r.out.contains(QStringLiteral("removed 1 older")) == (day >= 13),
                 qPrintable(r.out));
    }
    // Sorted by name: the three newest backups, then the file that is not a backup.
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             QStringList({QStringLiteral("Vistemar-2026-12-12-2330") + ext(),
                          QStringLiteral("Vistemar-2026-12-13-2330") + ext(),
                          QStringLiteral("Vistemar-2026-12-14-2330") + ext(),
                          QStringLiteral("Vistemar-notes.mdb")}));
    const Run bad =
        ctl(files, {QStringLiteral("backup"), QStringLiteral("--keep"), QStringLiteral("0")});
    // A --keep of 0 is refused with exit code 2.
    QCOMPARE(bad.exitCode, 2);
}

void TestCtlBackup::restoreRefusedWhileHeldDoneWithout()
{
    TAppFiles files = NewWorkstation(QStringLiteral("restore"));
    {
        // The data module is dropped at the end of the block, so no connection from this process
        // remains when vistemarctl runs.
        auto dm = openDm(files);
        exec(*dm->DB, QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES (\"Анна\")"));
        // The work refers to master 1, the key the insert just before it gets on the new
        // workstation.
        exec(*dm->DB, QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm) VALUES (1, "
                                     "\"2026-12-17 10:00:00\", \"2026-12-17 11:00:00\", \"Ия\")"));
    }
    const QString folder = NewCaseDir(QStringLiteral("restore-backups"));
    const Run backup = ctl(files, {QStringLiteral("backup"), folder});
    QVERIFY2(backup.exitCode == 0, qPrintable(backup.err));
    // The rows as the backup holds them, which a restore must bring back.
    const QStringList saved = rowsOf(files);
    {
        auto dm = openDm(files);
        exec(*dm->DB, QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES (\"Борис\")"));
        // After these changes the database differs from the backup: one more master and no works.
        exec(*dm->DB, QStringLiteral("DELETE * FROM tbDT"));
    }
    const QStringList changed = rowsOf(files);
    QVERIFY(changed != saved);

    {
        // The worker keeps the database open as an idle program would, and the restore must refuse
        // while it does.
        TWorker program(files, QStringLiteral("hold"));
        QVERIFY(program.WaitReady());
        const Run refused = ctl(files, {QStringLiteral("restore"), backupNamed(backup)});
        QCOMPARE(refused.exitCode, 1);
        // The refusal's wording differs: a server reports the other session, an SQLite file
        // another program that has it open.
        QVERIFY2(refused.err.contains(onServer() ? QStringLiteral("other session")
                                                 : QStringLiteral("open in another program")),
                 qPrintable(refused.err));
        QVERIFY(refused.err.contains(QStringLiteral("nothing was changed")));
        QVERIFY(program.Stop());
    }
    // The refused restore left the database exactly as it was changed.
    QCOMPARE(rowsOf(files), changed);

    // The time 09:15:30 becomes the suffix 091530 of the safety copy's name below.
    const Run done = ctl(files, {QStringLiteral("restore"), backupNamed(backup)},
                         QStringLiteral("2026-12-17 09:15:30"));
    QVERIFY2(done.exitCode == 0, qPrintable(done.err));
    QCOMPARE(rowsOf(files), saved);
    // The database as it was is kept: beside the file, or in the backup folder for a server.
    const QString safety =
        QFileInfo(files.DBFileName)
            .dir()
            .filePath((onServer() ? QStringLiteral("backup/") : QString()) +
                      QStringLiteral("Vistemar-before-restore-2026-12-17-091530") + ext());
    QVERIFY2(done.out.contains(safety), qPrintable(done.out));
    // On a server the safety copy is a dump archive, so its masters are compared: keys 1 and 2,
    // from the two inserts. An SQLite copy is compared row by row with the changed database.
    if (onServer())
        QCOMPARE(mastersOfBackup(safety), QList<qint64>({1, 2}));
    else
        QCOMPARE(rowsOfFile(safety), changed);
    // The program works on the restored database.
    auto dm = openDm(files);
    dm->OpenSharedDataSets();
    QSqlQuery works = dm->DB->Execute(QStringLiteral("SELECT DTID FROM tbDT"));
    QVERIFY(works.next());
    // Only one work remains after the restore. It loads through the data module, and its client
    // name is the one from before the changes.
    QVERIFY(dm->LoadWork(works.value(0).toInt()));
    QCOMPARE(dm->tbDT->Value(QStringLiteral("ClntNm")).toString(), QStringLiteral("Ия"));
    QVERIFY(!works.next());
}

void TestCtlBackup::restoreRefusesAnUnfitFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("damaged") << "damaged"
                             << "damaged";
    QTest::newRow("not a database") << "text"
                                    << "not a database";
    QTest::newRow("other tables") << "other"
                                  << "no table tbMstr";
    QTest::newRow("newer schema") << "newer"
                                  << "newer program (schema version 99";
    // The same damaged archive is refused for a different reason on each database kind. An SQLite
    // workstation refuses any server archive, and a server finds this one damaged.
    QTest::newRow("damaged server archive")
        << "dump" << (onServer() ? "the archive is damaged" : "is an archive of a server database");
}

void TestCtlBackup::restoreRefusesAnUnfitFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    TAppFiles files = NewWorkstation(QStringLiteral("unfit"));
    const QString dir = NewCaseDir(QStringLiteral("unfit-file"));
    // A name like a real backup's, so the file is refused for its contents and not for its name.
    const QString file = dir + QStringLiteral("/Vistemar-2026-12-16-0800.mdb");
    if (kind == QLatin1String("text") || kind == QLatin1String("dump")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("dump"))
            f.write("PGDMP\x01\x0e\x00");
        // 8192 bytes of filler. For "dump" the filler follows the archive's header bytes written
        // just above.
        f.write(QByteArray(8192, 'x'));
    } else {
        {
            TConnection c;
            c.CreateSQLite(file);
            if (kind == QLatin1String("other")) {
                exec(c, QStringLiteral("CREATE TABLE tbOther (ID INTEGER)"));
            } else {
                // 300 rows of 400 characters each (about 120,000 bytes of text), so the table
                // spans many pages and the middle of the file lies inside it.
                Schema::Create(c);
                for (int i = 0; i < 300; ++i)
                    exec(c, QStringLiteral("INSERT INTO tbNtf (Msg, Sts) VALUES (\"%1\", 2)")
                                .arg(QString(400, QLatin1Char('a' + i % 26))));
                if (kind == QLatin1String("newer"))
                    exec(c, QStringLiteral("UPDATE tbVer SET Ver = 99"));
            }
        }
        if (kind == QLatin1String("damaged")) {
            // Pages of the table overwritten in the middle of the file.
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(f.size() / 2);
            // Overwrites 3 * 4096 = 12,288 bytes from the middle of the file.
            f.write(QByteArray(3 * 4096, '\x7f'));
        }
    }
    // Taken before the restore, to show afterwards that the refused file was not touched.
    const QByteArray fileBefore = digest(file);
    const QStringList rows = rowsOf(files);
    const Run r = ctl(files, {QStringLiteral("restore"), file});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(why), qPrintable(r.err));
    // After any refusal: the database unchanged, the file unchanged, no other file in its folder,
    // and no safety copy made beside the database.
    QCOMPARE(rowsOf(files), rows);
    QCOMPARE(digest(file), fileBefore);
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});
    QCOMPARE(QDir(QFileInfo(files.DBFileName).absolutePath())
                 .entryList({QStringLiteral("*before-restore*")}, QDir::Files),
             QStringList());
}

void TestCtlBackup::restoreUpgradesAnOlderBackup()
{
    // A backup of the first release, before the schema had a version: restored, it holds
    // what the program makes of that database at its start.
    const QString file = SourceDir() + QStringLiteral("/data/fixtures/release1.mdb");
    const QByteArray fileBefore = digest(file);
    const QString copy = NewCaseDir(QStringLiteral("release1")) + QStringLiteral("/old.mdb");
    QVERIFY(QFile::copy(file, copy));
    // The fixture's permissions are not carried over. The copy is made owner-writable so the
    // upgrade below can write to it.
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QStringList expected;
    {
        TConnection c;
        c.ConnectSQLite(copy);
        // Upgrades the copy in this process. Its rows are what the restored database must hold.
        SchemaUpgrade::Upgrade(c);
        expected = StoredRows(c);
    }
    TAppFiles files = NewWorkstation(QStringLiteral("older"));
    // The restore reads the fixture itself, not the copy, so its digest can show the fixture was
    // not changed.
    const Run r = ctl(files, {QStringLiteral("restore"), file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(digest(file), fileBefore);
    // No SQLite write-ahead file has appeared beside the fixture.
    QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal"))); // nothing made beside it
    auto dm = openDm(files);
    // When the program connects, it starts from the current version, so the restore itself brought
    // the database up to date.
    QCOMPARE(dm->SchemaUpgradeResult().from, SchemaUpgrade::CurrentVersion);
    QCOMPARE(StoredRows(*dm->DB), expected);
}

void TestCtlBackup::clientsFoundAfterBackupAndRestore_data()
{
    QTest::addColumn<bool>("withPgDump");
    QTest::newRow("as installed") << true;
    // The program's own copies: a server's rows into an SQLite file and back onto the
    // server, table by table; the clients' keys are made again from the works each way.
    if (onServer())
        QTest::newRow("server without pg_dump") << false;
}

void TestCtlBackup::clientsFoundAfterBackupAndRestore()
{
    QFETCH(bool, withPgDump);
    const QString orlova =
        QStringLiteral("Орлова Екатерина — +7 900 111-22-33 (2 визита, последний 17.12.2026)");
    TAppFiles files = NewWorkstation(QStringLiteral("clients"));
    {
        auto dm = openDm(files);
        exec(*dm->DB, QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES (\"Анна\")"));
        // The two works write the same phone number in two forms. History below counts them as one
        // client under the digits 89001112233.
        exec(*dm->DB, QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm, ClntTel) "
                                     "VALUES (1, \"2026-11-02 10:00:00\", \"2026-11-02 "
                                     "11:00:00\", \"Орлова Екатерина\", \"8 900 111 22 33\")"));
        exec(*dm->DB, QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm, ClntTel) "
                                     "VALUES (1, \"2026-12-17 10:00:00\", \"2026-12-17 "
                                     "11:00:00\", \"Орлова Екатерина\", \"+7 900 111-22-33\")"));
        Clients::Rebuild(*dm->DB); // the works were written past the data layer
        // Before the backup the phone search finds this client once.
        QCOMPARE(Clients::Suggest(*dm->DB, QStringLiteral("111"), TClientField::Phone).size(), 1);
    }
    const QString folder = NewCaseDir(QStringLiteral("clients-backups"));
    const Run backup = ctl(files, {QStringLiteral("backup"), folder},
                           QStringLiteral("2026-12-17 08:00:00"), withPgDump);
    QVERIFY2(backup.exitCode == 0, qPrintable(backup.err));
    // Only an SQLite copy can be opened this way. A pg_dump archive's rows are checked after the
    // restore instead.
    if (!PgDump::IsDump(backupNamed(backup))) {
        TConnection file;
        file.ConnectSQLiteReadOnly(backupNamed(backup));
        QCOMPARE(Clients::History(file, QStringLiteral("89001112233"), QVariant()).Visits, 2);
    }
    {
        // Gone meanwhile: the works and the clients' keys.
        auto dm = openDm(files);
        exec(*dm->DB, QStringLiteral("DELETE * FROM tbDTPh"));
        exec(*dm->DB, QStringLiteral("DELETE * FROM tbClnt"));
        exec(*dm->DB, QStringLiteral("DELETE * FROM tbDT"));
    }
    const Run restore = ctl(files, {QStringLiteral("restore"), backupNamed(backup)},
                            QStringLiteral("2026-12-17 09:00:00"), withPgDump);
    QVERIFY2(restore.exitCode == 0, qPrintable(restore.err));
    auto dm = openDm(files);
    // One client must be found by part of the phone number and by part of the name in lower case.
    // The clients table was emptied before the restore, so this holds only if the restore made its
    // keys again.
    for (const auto& [typed, field] : {std::pair{QStringLiteral("8 900 111"), TClientField::Phone},
                                       std::pair{QStringLiteral("екатер"), TClientField::Name}}) {
        const QList<TClientSuggestion> found = Clients::Suggest(*dm->DB, typed, field);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().Text(), orlova);
    }
    QCOMPARE(Clients::History(*dm->DB, QStringLiteral("89001112233"), QVariant()).Visits, 2);
}

void TestCtlBackup::checkReportsPlantedProblems_data()
{
    QTest::addColumn<QStringList>("plant");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("report");
    const QString work =
        QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT) VALUES (1, \"2026-12-17 %1:00\", "
                       "\"2026-12-17 %2:00\")");
    const QString ntf =
        QStringLiteral("INSERT INTO tbNtf (DT, Sts, SDt) VALUES (%1, %2, \"2026-12-17 07:00:00\")");
    // Works 10:00-11:00 and 11:00-12:00 only touch, which the check does not count as an overlap.
    // The one notification for work 1 has state 2.
    QTest::newRow("sound")
        << QStringList{work.arg(QStringLiteral("10:00"), QStringLiteral("11:00")),
                       work.arg(QStringLiteral("11:00"), QStringLiteral("12:00")),
                       ntf.arg(1).arg(2)}
        << 0
        << QStringList{QStringLiteral("rows: tbMstr 1, tbDT 2, tbNtf 1"), QStringLiteral("sound")};
    // 10:00-12:00 and 11:00-11:30 overlap. 12:00-13:00 only touches the first work, so one pair is
    // reported.
    QTest::newRow("overlap")
        << QStringList{work.arg(QStringLiteral("10:00"), QStringLiteral("12:00")),
                       work.arg(QStringLiteral("11:00"), QStringLiteral("11:30")),
                       work.arg(QStringLiteral("12:00"), QStringLiteral("13:00"))}
        << 1
        << QStringList{QStringLiteral("1 pair(s) of works of one master "
                                      "overlap"),
                       QStringLiteral("master 1 \"Анна\": work 1 (2026-12-17 "
                                      "10:00 - 2026-12-17 12:00) and work 2 "
                                      "(2026-12-17 11:00 - 2026-12-17 11:30)"),
                       QStringLiteral("problems found")};
    // Only work 1 exists. The notification for work 7 in state 0 is reported as waiting to be
    // sent, and the one for work 8 in state 2 as processed.
    QTest::newRow("orphan") << QStringList{work.arg(QStringLiteral("10:00"),
                                                    QStringLiteral("11:00")),
                                           ntf.arg(7).arg(0), ntf.arg(8).arg(2)}
                            << 1
                            << QStringList{QStringLiteral("1 notification(s) waiting to be sent "
                                                          "for a work that no longer exists"),
                                           QStringLiteral("notification 1 (state 0, due "
                                                          "2026-12-17 07:00) for work 7"),
                                           QStringLiteral("1 processed notification(s) keep the "
                                                          "number of a deleted work")};
    // A notification in state 1 for an existing work is reported as left "in progress".
    QTest::newRow("in progress") << QStringList{work.arg(QStringLiteral("10:00"),
                                                         QStringLiteral("11:00")),
                                                ntf.arg(1).arg(1)}
                                 << 1
                                 << QStringList{QStringLiteral("1 notification(s) left \"in "
                                                               "progress\""),
                                                QStringLiteral("notification 1 for work 1")};
}

void TestCtlBackup::checkReportsPlantedProblems()
{
    QFETCH(QStringList, plant);
    QFETCH(int, exitCode);
    QFETCH(QStringList, report);
    TAppFiles files = NewWorkstation(QStringLiteral("check"));
    {
        auto dm = openDm(files);
        exec(*dm->DB, QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES (\"Анна\")"));
        for (const QString& statement : plant)
            exec(*dm->DB, statement);
    }
    QStringList args{QStringLiteral("check")};
    // An SQLite file is named with --db. On a server, no --db is given.
    if (!onServer())
        args << QStringLiteral("--db") << files.DBFileName;
    const Run r = ctl(files, args);
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
    for (const QString& line : report)
        QVERIFY2(r.out.contains(line), qPrintable(line + QStringLiteral("\n---\n") + r.out));
    // Each report must name the schema version and mark it as this program's own.
    QVERIFY(r.out.contains(
        QStringLiteral("schema version %1 (this program's)").arg(SchemaUpgrade::CurrentVersion)));
}

void TestCtlBackup::workstationBacksUpOnceADay_data()
{
    QTest::addColumn<bool>("folderUsable");
    QTest::newRow("backup made") << true;
    QTest::newRow("backup failed") << false;
}

// The workstation that processes the queue makes the day's backup after a sending run, on a
// thread of its own; a failure is shown in the notifications tab's notice until a backup
// succeeds.
void TestCtlBackup::workstationBacksUpOnceADay()
{
    QFETCH(bool, folderUsable);
    TAppFiles files = NewWorkstation(QStringLiteral("daily"));
    const QString caseDir = NewCaseDir(QStringLiteral("daily-folder"));
    // A plain file in the case folder. A backup folder under it cannot be created, which gives the
    // failing case.
    QFile blocker(caseDir + QStringLiteral("/file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder =
        caseDir + (folderUsable ? QStringLiteral("/backups") : QStringLiteral("/file/backups"));
    // The backup folder the workstation uses, taken from the workstation file's "Backup" section.
    files.WsIni->WriteString(QStringLiteral("Backup"), QStringLiteral("Dir"), folder);
    // The fixed time is both the day of the daily backup and the suffix -0745 of its name. The
    // scope guard clears it on every way out of the test.
    Clock::SetFixedNow(MakeDateTime(QDate(2026, 12, 17), QTime(7, 45)));
    const auto restoreClock = qScopeGuard([] { Clock::ClearFixedNow(); });

    auto dm = openDm(files);
    dm->OpenSharedDataSets();
    TSmtpSettings smtp; // settings that can send, so the notice is the backup's alone
    smtp.SMTPSrv = QStringLiteral("127.0.0.1");
    smtp.SMTPPrt = QStringLiteral("25");
    smtp.FromEml = QStringLiteral("salon@example.test");
    dm->SetSmtpSettings(smtp);
    // The signal carries the backup's file name and an error text, one of which is empty.
    QSignalSpy finished(dm.get(), &TDM::DailyBackupFinished);
    // Notification processing is still off, so this run starts no backup.
    dm->AfterSendRun(false); // processing off: no backup
    QVERIFY(!dm->IsDailyBackupRunning());
    dm->SetNtfEnabled(true);
    dm->AfterSendRun(false);
    QVERIFY(finished.wait(30000));
    const QString file = finished.at(0).at(0).toString();
    const QString error = finished.at(0).at(1).toString();
    if (folderUsable) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(file, folder + QStringLiteral("/Vistemar-2026-12-17-0745") + ext());
        // A fit backup of the new workstation holds no masters. An unfit one would give {-1}.
        QCOMPARE(mastersOfBackup(file), QList<qint64>());
        QCOMPARE(dm->NtfNoticeText(), QString());
        // Later runs of the same day make none; the next day's first does.
        Clock::SetFixedNow(MakeDateTime(QDate(2026, 12, 17), QTime(23, 59)));
        // A later run on the same day starts no second backup.
        dm->AfterSendRun(false);
        QVERIFY(!dm->IsDailyBackupRunning());
        Clock::SetFixedNow(MakeDateTime(QDate(2026, 12, 18), QTime(0, 5)));
        // The first run after midnight makes the next day's backup, the second file in the folder.
        dm->AfterSendRun(false);
        QVERIFY(finished.wait(30000));
        QCOMPARE(Backup::List(folder).size(), 2);
    } else {
        QVERIFY(file.isEmpty());
        QVERIFY2(error.contains(folder), qPrintable(error));
        // The notice names the time of the failed attempt and the error. The SMTP settings above
        // leave the backup as its only cause.
        QCOMPARE(dm->NtfNoticeText(),
                 QStringLiteral("Резервная копия базы данных не создана (07:45): ") + error);
        // Tried again after the next run, and the notice goes once it works.
        files.WsIni->WriteString(QStringLiteral("Backup"), QStringLiteral("Dir"),
                                 caseDir + QStringLiteral("/later"));
        // The folder now has a usable path. The next run tries again, succeeds and clears the
        // notice.
        dm->AfterSendRun(false);
        QVERIFY(finished.wait(30000));
        QCOMPARE(dm->NtfNoticeText(), QString());
    }
}

VISTEMAR_TEST_MAIN(TestCtlBackup, QCoreApplication)
#include "tst_ctl_backup.moc"
