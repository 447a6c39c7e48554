// The sections-and-keys settings store and its file-backed form.

#include "TestEnv.h"
#include "core/IniStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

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

    store.WriteString(QStringLiteral("ntf"), QStringLiteral("smtpsrv"),
                      QStringLiteral("smtp.local"));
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
    QCOMPARE(store.Sections(), QStringList({QStringLiteral("Ntf"), QStringLiteral("Extra")}));
    QCOMPARE(store.ReadString(QStringLiteral("EXTRA"), QStringLiteral("Alpha")),
             QStringLiteral("Кириллица = текст"));

    store.DeleteKey(QStringLiteral("Ntf"), QStringLiteral("SMTPPrt"));
    QVERIFY(!store.ValueExists(QStringLiteral("Ntf"), QStringLiteral("SMTPPrt")));
    QVERIFY(store.ValueExists(QStringLiteral("Ntf"), QStringLiteral("SMTPSrv")));
}

void TestIniStore::readsAndWritesTypedValues()
{
    TIniStore store;
    QCOMPARE(store.ReadInteger(QStringLiteral("Ntf"), QStringLiteral("SMTPPrt"), 25), 25);
    QCOMPARE(store.ReadBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), false), false);
    store.WriteInteger(QStringLiteral("Ntf"), QStringLiteral("SMTPPrt"), -3);
    store.WriteBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), true);
    QCOMPARE(store.ReadInteger(QStringLiteral("Ntf"), QStringLiteral("SMTPPrt"), 25), -3);
    QCOMPARE(store.ReadString(QStringLiteral("Ntf"), QStringLiteral("Enable")),
             QStringLiteral("1"));

    store.SetText(QStringLiteral("[Ntf]\nEnable=10\nOther=yes\nPrt=abc\n"));
    QVERIFY(store.ReadBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), false));
    QVERIFY(!store.ReadBool(QStringLiteral("Ntf"), QStringLiteral("Other"), true));
    QCOMPARE(store.ReadInteger(QStringLiteral("Ntf"), QStringLiteral("Prt"), 25), 25);
}

void TestIniStore::valueCannotStartANewLine()
{
    TIniStore store;
    store.WriteString(QStringLiteral("Ntf"), QStringLiteral("FromNm"),
                      QStringLiteral("Salon\r\n[Evil]\nSMTPSrv=attacker"));
    QCOMPARE(store.Sections(), QStringList{QStringLiteral("Ntf")});
    TIniStore reread;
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
        QVERIFY(!QFile::exists(name));
        ini.WriteBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), true);
        QVERIFY(QFile::exists(name));
    }
    TIniFile again(name);
    QVERIFY(again.ReadBool(QStringLiteral("Ntf"), QStringLiteral("Enable"), false));
}

void TestIniStore::cachedFileWaitsForUpdate()
{
    const QString name =
        test::NewCaseDir(QStringLiteral("cached")) + QStringLiteral("/Vistemar.ini");
    TIniFile ini(name, /*cacheUpdates=*/true);
    ini.WriteInteger(QStringLiteral("MainWindow"), QStringLiteral("MainForm-PsX"), 10);
    QVERIFY(!QFile::exists(name));
    QVERIFY(ini.HasPendingChanges());
    ini.UpdateFile();
    QVERIFY(QFile::exists(name));
    QVERIFY(!ini.HasPendingChanges());
}

VISTEMAR_TEST_MAIN(TestIniStore, QCoreApplication)
#include "tst_inistore.moc"
