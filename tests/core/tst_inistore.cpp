// The sections-and-keys settings store and its file-backed form.

#include "TestEnv.h"
#include "core/IniStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace vistemar;

class TestIniStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripKeepsUnknownContent();
    void readsAndWritesTypedValues();
    void valueCannotStartANewLine();
    void fileIsWrittenOnChangeNotOnLoad();
    void cachedFileWaitsForUpdate();
    void writesOnlyTheKeysItChanged();
    void unchangedValuesLeaveTheFileAlone();
    void fileInASharedFolderIsTheGroups();
};

void TestIniStore::roundTripKeepsUnknownContent()
{
    const QString text = QStringLiteral("; shared settings\r\n"
                                        "[Ntf]\r\n"
                                        "SMTPSrv=mail.example.org\r\n"
                                        "SMTPPrt=465\r\n"
                                        "\r\n"
                                        "[Extra]\r\n"
                                        "Zeta=1\r\n"
                                        "alpha=Кириллица = текст\r\n");
    TIniStore store;
    store.SetText(text);
    QCOMPARE(store.Text(), text);

    // Section and key are given in lower case yet still hit "[Ntf]" and "SMTPSrv". Lookup ignores
    // case, and the expected text below shows that the line keeps its stored spelling of the key
    // while only the value changes.
    store.WriteString(QStringLiteral("ntf"), QStringLiteral("smtpsrv"),
                      QStringLiteral("smtp.local"));
    // The new key lands after the section's last key and before the blank line that ends "[Ntf]",
    // not at the end of the text.
    store.WriteString(QStringLiteral("Ntf"), QStringLiteral("FromNm"), QStringLiteral("Салон"));
    QCOMPARE(store.Text(), QStringLiteral("; shared settings\r\n"
                                          "[Ntf]\r\n"
                                          "SMTPSrv=smtp.local\r\n"
                                          "SMTPPrt=465\r\n"
                                          "FromNm=Салон\r\n"
                                          "\r\n"
                                          "[Extra]\r\n"
                                          "Zeta=1\r\n"
                                          "alpha=Кириллица = текст\r\n"));
    // Sections are listed in file order, with the spelling stored in the text.
    QCOMPARE(store.Sections(), QStringList({QStringLiteral("Ntf"), QStringLiteral("Extra")}));
    // Only the first '=' splits key from value, so " = текст" stays part of the value; the section
    // and key still match in other letter cases.
    QCOMPARE(store.ReadString(QStringLiteral("EXTRA"), QStringLiteral("Alpha")),
             QStringLiteral("Кириллица = текст"));

    // Deleting one key leaves the other keys of the section in place, as the next two checks show.
    store.DeleteKey(QStringLiteral("Ntf"), QStringLiteral("SMTPPrt"));
    QVERIFY(!store.ValueExists(QStringLiteral("Ntf"), QStringLiteral("SMTPPrt")));
    QVERIFY(store.ValueExists(QStringLiteral("Ntf"), QStringLiteral("SMTPSrv")));
}

void TestIniStore::readsAndWritesTypedValues()
{
    TIniStore store;
    // On an empty store every read returns the default argument.
    QCOMPARE(store.ReadInteger(QStringLiteral("Ntf"), QStringLiteral("SMTPPrt"), 25), 25);
    QCOMPARE(store.ReadBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), false), false);
    store.WriteInteger(QStringLiteral("Ntf"), QStringLiteral("SMTPPrt"), -3);
    store.WriteBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), true);
    QCOMPARE(store.ReadInteger(QStringLiteral("Ntf"), QStringLiteral("SMTPPrt"), 25), -3);
    // A true bool is stored as the text "1", so any plain string reader sees a number.
    QCOMPARE(store.ReadString(QStringLiteral("Ntf"), QStringLiteral("Enable")),
             QStringLiteral("1"));

    // SetText replaces the whole content; LF-only line endings are read as well as CRLF.
    store.SetText(QStringLiteral("[Ntf]\nEnable=10\nOther=yes\nPrt=abc\n"));
    // "10" reads as true, so a number other than 1 still counts as true.
    QVERIFY(store.ReadBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), false));
    // "yes" is not a number and reads as false even though the default is true: unparsable text
    // does not fall back to the default here.
    QVERIFY(!store.ReadBool(QStringLiteral("Ntf"), QStringLiteral("Other"), true));
    // For integers it does: "abc" gives the default 25.
    QCOMPARE(store.ReadInteger(QStringLiteral("Ntf"), QStringLiteral("Prt"), 25), 25);
}

void TestIniStore::valueCannotStartANewLine()
{
    TIniStore store;
    // The value holds CR and LF followed by a section header and a key line; none of this may turn
    // into lines of its own.
    store.WriteString(QStringLiteral("Ntf"), QStringLiteral("FromNm"),
                      QStringLiteral("Salon\r\n[Evil]\nSMTPSrv=attacker"));
    QCOMPARE(store.Sections(), QStringList{QStringLiteral("Ntf")});
    TIniStore reread;
    // Rereading through SetText checks the written text itself, not just the store's own model,
    // for a section or key that was smuggled in.
    reread.SetText(store.Text());
    QCOMPARE(reread.Keys(QStringLiteral("Ntf")), QStringList{QStringLiteral("FromNm")});
    QVERIFY(!reread.SectionExists(QStringLiteral("Evil")));
}

void TestIniStore::fileIsWrittenOnChangeNotOnLoad()
{
    const QString name =
        test::NewCaseDir(QStringLiteral("ini")) + QStringLiteral("/sub/Vistemar.ini");
    {
        TIniFile ini(name);
        // Construction only reads; a missing file is neither created nor an error.
        QVERIFY(!QFile::exists(name));
        ini.WriteBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), true);
        // Without caching, each write reaches the disk at once, before the object is destroyed.
        QVERIFY(QFile::exists(name));
    }
    // A fresh object on the same path reads the value back, which proves that the written form
    // parses.
    TIniFile again(name);
    QVERIFY(again.ReadBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), false));
}

void TestIniStore::cachedFileWaitsForUpdate()
{
    const QString name =
        test::NewCaseDir(QStringLiteral("cached")) + QStringLiteral("/Vistemar.ini");
    // With caching on, writes stay in memory until UpdateFile, and HasPendingChanges reports that
    // gap.
    TIniFile ini(name, /*cacheUpdates=*/true);
    ini.WriteInteger(QStringLiteral("MainWindow"), QStringLiteral("MainForm-PsX"), 10);
    QVERIFY(!QFile::exists(name));
    QVERIFY(ini.HasPendingChanges());
    ini.UpdateFile();
    QVERIFY(QFile::exists(name));
    QVERIFY(!ini.HasPendingChanges());
}

namespace {

// Returns the whole file as UTF-8, or an empty string if it cannot be opened, so a missing file
// and an empty one look the same.
QString fileText(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The result of stat is ignored. The struct starts zeroed, so a failed call shows up as st_ino 0,
// which the callers check for.
struct stat fileStat(const QString& name)
{
    struct stat st = {};
    ::stat(QFile::encodeName(name).constData(), &st);
    return st;
}

} // namespace

void TestIniStore::writesOnlyTheKeysItChanged()
{
    // Two programs on one workstation file: the settings window, loaded at start-up, and
    // vistemarctl writing meanwhile.
    const QString name =
        test::NewCaseDir(QStringLiteral("merge")) + QStringLiteral("/Vistemar.ini");
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Raw bytes, so the comment line and LF endings come from outside the store.
    f.write("; kept\n[Ntf]\nEnable=0\nSMTPPwd=old\nGone=1\n[Old]\nX=1\n");
    f.close();
    // window reads the file here, before ctl writes. Its copy therefore still has SMTPPwd=old and
    // no [DB].
    TIniFile window(name);
    {
        // The inner scope ends ctl before window makes any change.
        TIniFile ctl(name);
        ctl.WriteString(QStringLiteral("Ntf"), QStringLiteral("SMTPPwd"), QStringLiteral("new"));
        ctl.WriteString(QStringLiteral("DB"), QStringLiteral("Pwd"), QStringLiteral("sealed"));
    }
    window.WriteBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), true);
    window.DeleteKey(QStringLiteral("Ntf"), QStringLiteral("Gone"));
    window.EraseSection(QStringLiteral("Old"));
    // Trace of the merge: Enable goes from 0 to 1 (window's own change), SMTPPwd=new and the [DB]
    // section come from ctl, "Gone" and "[Old]" are removed by window, and the comment line stays.
    const QString expected =
        QStringLiteral("; kept\n[Ntf]\nEnable=1\nSMTPPwd=new\n[DB]\nPwd=sealed\n");
    QCOMPARE(fileText(name), expected);
    // The store holds the whole file now, the other program's keys included.
    QCOMPARE(window.Text(), expected);
    QCOMPARE(window.ReadString(QStringLiteral("DB"), QStringLiteral("Pwd")),
             QStringLiteral("sealed"));

    // A key changed here wins over the other program's value of it.
    {
        TIniFile ctl(name);
        // ctl sets Enable=0 after window's earlier write of Enable=1, and window does not reread
        // the file before its next write.
        ctl.WriteString(QStringLiteral("Ntf"), QStringLiteral("Enable"), QStringLiteral("0"));
    }
    // window's value for a key it writes itself replaces ctl's 0 on disk.
    window.WriteString(QStringLiteral("Ntf"), QStringLiteral("Enable"), QStringLiteral("2"));
    QVERIFY(fileText(name).contains(QLatin1String("Enable=2")));
}

// Each write replaces the file, giving it a new inode. The inode number is therefore the probe for
// whether a call wrote the file at all.
void TestIniStore::unchangedValuesLeaveTheFileAlone()
{
    const QString name =
        test::NewCaseDir(QStringLiteral("unchanged")) + QStringLiteral("/Vistemar.ini");
    TIniFile ini(name);
    ini.WriteBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), true);
    const struct stat before = fileStat(name);
    // A nonzero inode proves that the first write created the file, since fileStat leaves 0 on
    // failure.
    QVERIFY(before.st_ino != 0);

    // Neither this call nor SetText below changes any content.
    ini.WriteBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), true); // the same value
    ini.SetText(ini.Text());                                              // the same text
    // Another program wrote the same value meanwhile: nothing is left to write.
    {
        TIniFile other(name);
        // ini loaded the file before this write, so its own copy has no SMTPSrv yet.
        other.WriteString(QStringLiteral("Ntf"), QStringLiteral("SMTPSrv"), QStringLiteral("a"));
    }
    const struct stat written = fileStat(name);
    // Confirms that the other object's write replaced the file, which makes the inode check below
    // meaningful.
    QVERIFY(written.st_ino != before.st_ino); // a file is replaced when it is written
    // The value ini now writes is already on disk. Once the file is compared with ini's change,
    // nothing differs, so the same inode must remain and nothing may stay pending.
    ini.WriteString(QStringLiteral("Ntf"), QStringLiteral("SMTPSrv"), QStringLiteral("a"));
    QCOMPARE(fileStat(name).st_ino, written.st_ino);
    QVERIFY(!ini.HasPendingChanges());
}

void TestIniStore::fileInASharedFolderIsTheGroups()
{
    // The machine-wide folder: group-writable with set-group-ID, of a group the writer need
    // not have as its own (root's test gives it to "nogroup").
    const QString dir = test::NewCaseDir(QStringLiteral("shared"));
    // As root a fixed group other than root's own effective group is used; otherwise the test
    // user's effective group is used.
    const gid_t group = ::geteuid() == 0 ? gid_t(65534) : ::getegid();
    // An owner of uid_t(-1) leaves the owner unchanged and sets only the group.
    QCOMPARE(::chown(QFile::encodeName(dir).constData(), uid_t(-1), group), 0);
    // 02770 gives the owner and the group full access, others none, and sets the set-group-ID bit,
    // which makes new files in the folder take the folder's group.
    QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 02770), 0);
    const QString name = dir + QStringLiteral("/Vistemar.ini");
    // With mask 022 the group-write bit checked below cannot come from the mask, so the store has
    // to set it itself.
    const mode_t oldMask = ::umask(022); // a user's usual mask would leave the file 0644
    {
        TIniFile ini(name);
        ini.WriteBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), true);
        QCOMPARE(fileStat(name).st_gid, group);
        // 0060 is group read and write.
        QCOMPARE(fileStat(name).st_mode & 0060, mode_t(0060));
        // Replacing the file keeps it so.
        ::chmod(QFile::encodeName(name).constData(), 0640);
        ini.WriteBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), false);
        QCOMPARE(fileStat(name).st_gid, group);
        QCOMPARE(fileStat(name).st_mode & 0060, mode_t(0060));
    }
    // In a folder of the user's own the file is left as the mask makes it.
    const QString own = test::NewCaseDir(QStringLiteral("own")) + QStringLiteral("/Vistemar.ini");
    ::chmod(QFile::encodeName(QFileInfo(own).absolutePath()).constData(), 0755);
    // The temporary is destroyed at the end of the statement; the uncached write is already on
    // disk by then.
    TIniFile(own).WriteBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), true);
    // 0644 is what mask 022 leaves of read and write for everyone: outside a shared folder the
    // store adds no group bits.
    QCOMPARE(fileStat(own).st_mode & 0777, mode_t(0644));
    ::umask(oldMask);
}

VISTEMAR_TEST_MAIN(TestIniStore, QCoreApplication)
#include "tst_inistore.moc"
