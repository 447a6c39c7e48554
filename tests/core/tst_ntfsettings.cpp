// Secrets sealed for the user, and the notification settings in the shared text and the
// workstation file, on real files.

#include "TestEnv.h"
#include "core/Exceptions.h"
#include "core/NtfSettings.h"
#include "core/SealedSecret.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace vistemar;

namespace {

// The folder may not exist yet; the first Seal makes it.
QString keyIn(const QString& dir)
{
    return dir + QStringLiteral("/Vistemar.key");
}

// Returns the file's bytes, or empty if it cannot be opened.
QByteArray readAll(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestNtfSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sealedTextOpensUnderTheSameKey_data();
    void sealedTextOpensUnderTheSameKey();
    void keyFileIsPrivateAndMadeOnce();
    void unopenableValuesAreAbsent_data();
    void unopenableValuesAreAbsent();
    void passwordFallsBackToTheSharedText_data();
    void passwordFallsBackToTheSharedText();
    void saveSealsThePasswordAndKeepsOtherContent();
    void foreignPasswordSurvivesAnEmptySave();
    void encryptionStoredOnlyWhenChosen();
};

void TestNtfSettings::sealedTextOpensUnderTheSameKey_data()
{
    QTest::addColumn<QString>("text");
    // The rows cover empty text, ini-special characters ('=', ';', '['), Cyrillic and 5000
    // characters.
    QTest::newRow("empty") << QString();
    QTest::newRow("latin") << QStringLiteral("s3cret pass=word;[x]");
    QTest::newRow("cyrillic") << QStringLiteral("пароль Ёжик");
    QTest::newRow("long") << QStringLiteral("x").repeated(5000);
}

void TestNtfSettings::sealedTextOpensUnderTheSameKey()
{
    QFETCH(QString, text);
    const TSealedSecret secret(keyIn(test::NewCaseDir(QStringLiteral("seal"))));
    const QString sealed = secret.Seal(text);
    // A single line, so the sealed value fits one ini value.
    QVERIFY(!sealed.contains(QLatin1Char('\n')));
    QCOMPARE(secret.Open(sealed), std::optional<QString>(text));
    // A fresh nonce each time: equal texts do not give equal values.
    QVERIFY(secret.Seal(text) != sealed);
    // Empty text is trivially contained in any string, so it is skipped.
    if (!text.isEmpty())
        QVERIFY(!sealed.contains(text));
}

void TestNtfSettings::keyFileIsPrivateAndMadeOnce()
{
    // Two folder levels that do not exist yet.
    const QString dir = test::NewCaseDir(QStringLiteral("key")) + QStringLiteral("/new/folder");
    const TSealedSecret secret(keyIn(dir));
    // Opening without a key gives no value and creates nothing.
    QVERIFY(!secret.Open(QStringLiteral("AAAA")).has_value());
    QVERIFY(!QFile::exists(keyIn(dir))); // opening never makes a key

    const QString sealed = secret.Seal(QStringLiteral("a"));
    const QFileInfo key(keyIn(dir));
    QVERIFY(key.exists());
    // The first Seal creates the folders and a 32-byte key.
    QCOMPARE(key.size(), 32);
    // Every bit outside user read/write must be clear: any group, other or execute permission
    // fails.
    QCOMPARE(key.permissions() &
                 ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
             QFile::Permissions());
    const QByteArray bytes = readAll(key.filePath());
    // A second Seal reuses the key, so the bytes stay the same.
    secret.Seal(QStringLiteral("b"));
    QCOMPARE(readAll(key.filePath()), bytes);
    // Hidden files are included in the listing, so no temporary or extra file may be left next to
    // the key.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Vistemar.key")});

    // A key that is not a key is reported, not replaced.
    QFile damaged(key.filePath());
    QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("short");
    damaged.close();
    // A damaged key makes Open return nothing; Seal throws EFileError rather than overwrite the
    // key, which leaves the file as it is.
    QVERIFY(!secret.Open(sealed).has_value());
    QVERIFY_THROWS_EXCEPTION(EFileError, secret.Seal(QStringLiteral("c")));
}

void TestNtfSettings::unopenableValuesAreAbsent_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("another key file") << QStringLiteral("otherkey");
    QTest::newRow("no key file") << QStringLiteral("nokey");
    QTest::newRow("one character changed") << QStringLiteral("changed");
    QTest::newRow("cut short") << QStringLiteral("short");
    QTest::newRow("not base64") << QStringLiteral("garbage");
    QTest::newRow("empty") << QStringLiteral("empty");
}

void TestNtfSettings::unopenableValuesAreAbsent()
{
    QFETCH(QString, kind);
    const QString dir = test::NewCaseDir(QStringLiteral("absent"));
    const TSealedSecret mine(keyIn(dir + QStringLiteral("/mine")));
    QString sealed = mine.Seal(QStringLiteral("пароль"));
    // reader starts as a copy of mine, so the in-place damage cases below open with the right key.
    TSealedSecret reader = mine;
    if (kind == QLatin1String("otherkey")) {
        reader = TSealedSecret(keyIn(dir + QStringLiteral("/other")));
        // Sealing once gives the other folder a key of its own.
        reader.Seal(QStringLiteral("its own"));
    } else if (kind == QLatin1String("nokey")) {
        // This folder gets no key file, since Open never creates one.
        reader = TSealedSecret(keyIn(dir + QStringLiteral("/none")));
    } else if (kind == QLatin1String("changed")) {
        const qsizetype i = sealed.size() / 2;
        // Swaps the middle character between 'A' and another letter, so the text always changes
        // while staying base64.
        sealed[i] = sealed.at(i) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    } else if (kind == QLatin1String("short")) {
        sealed.chop(8);
    } else if (kind == QLatin1String("garbage")) {
        // Cyrillic text is not base64 at all.
        sealed = QStringLiteral("пароль");
    } else {
        sealed.clear();
    }
    QVERIFY(!reader.Open(sealed).has_value());
}

void TestNtfSettings::passwordFallsBackToTheSharedText_data()
{
    // Rule: a value sealed here beats the plain shared value. An unopenable sealed value falls
    // back to the shared one if there is one; otherwise the password is empty and marked foreign.
    QTest::addColumn<QString>("workstation"); // sealed (here), other (another key), none
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("foreign"); // a password is stored that this user cannot open
    QTest::newRow("sealed here wins")
        << QStringLiteral("sealed") << true << QStringLiteral("local") << false;
    QTest::newRow("sealed here alone")
        << QStringLiteral("sealed") << false << QStringLiteral("local") << false;
    QTest::newRow("another key: legacy")
        << QStringLiteral("other") << true << QStringLiteral("legacy") << false;
    QTest::newRow("another key: empty") << QStringLiteral("other") << false << QString() << true;
    QTest::newRow("none: legacy") << QStringLiteral("none") << true << QStringLiteral("legacy")
                                  << false;
    QTest::newRow("none: empty") << QStringLiteral("none") << false << QString() << false;
}

void TestNtfSettings::passwordFallsBackToTheSharedText()
{
    QFETCH(QString, workstation);
    QFETCH(bool, legacy);
    QFETCH(QString, expected);
    QFETCH(bool, foreign);
    const QString dir = test::NewCaseDir(QStringLiteral("fallback"));
    const TSealedSecret here(keyIn(dir + QStringLiteral("/here")));
    const TSealedSecret other(keyIn(dir + QStringLiteral("/other")));

    // The shared text lives only in memory. The workstation file is real, and its "cfg" folder
    // appears on the first write.
    TIniStore cfgIni;
    cfgIni.SetText(QStringLiteral("[Ntf]\nSMTPSrv=mail.example.org\nSMTPPrt=587\n"));
    if (legacy)
        cfgIni.WriteString(kNtfSection, QStringLiteral("SMTPPwd"), QStringLiteral("legacy"));
    TIniFile wsIni(dir + QStringLiteral("/cfg/Vistemar.ini"));
    if (workstation != QLatin1String("none")) {
        const TSealedSecret& sealer = workstation == QLatin1String("sealed") ? here : other;
        wsIni.WriteString(kNtfSection, QStringLiteral("SMTPPwd"),
                          sealer.Seal(QStringLiteral("local")));
    }

    // Both loads use the key "here", so a value sealed by "other" cannot be opened.
    const TSmtpSettings smtp = LoadSmtpSettings(cfgIni, wsIni, here);
    QCOMPARE(smtp.SMTPPwd, expected);
    QCOMPARE(smtp.SMTPSrv, QStringLiteral("mail.example.org"));
    QCOMPARE(smtp.SMTPPrt, QStringLiteral("587"));
    // LoadNtfSettings reports foreign whether or not a user name is set.
    QCOMPARE(LoadNtfSettings(cfgIni, wsIni, here).SMTPPwdForeign, foreign);
    // Without a user name nothing logs in: the run need not wait for the password.
    QVERIFY(!smtp.SMTPPwdForeign);
    cfgIni.WriteString(kNtfSection, QStringLiteral("SMTPUsr"), QStringLiteral("salon"));
    // With SMTPUsr set, the SMTP settings report the same foreign flag.
    QCOMPARE(LoadSmtpSettings(cfgIni, wsIni, here).SMTPPwdForeign, foreign);
}

// Another user of this computer sealed the password: closing the settings without typing it
// keeps that user's value; typing one seals it for this user.
void TestNtfSettings::foreignPasswordSurvivesAnEmptySave()
{
    const QString dir = test::NewCaseDir(QStringLiteral("foreign"));
    const TSealedSecret here(keyIn(dir + QStringLiteral("/here")));
    const TSealedSecret other(keyIn(dir + QStringLiteral("/other")));
    TIniStore cfgIni;
    cfgIni.SetText(QStringLiteral("[Ntf]\nSMTPSrv=mail.example.org\nSMTPUsr=salon\n"));
    TIniFile wsIni(dir + QStringLiteral("/cfg/Vistemar.ini"));
    const QString theirs = other.Seal(QStringLiteral("их пароль"));
    wsIni.WriteString(kNtfSection, QStringLiteral("SMTPPwd"), theirs);

    TNtfSettings s = LoadNtfSettings(cfgIni, wsIni, here);
    QVERIFY(s.SMTPPwdForeign);
    // The foreign value is not opened, so the password field stays empty.
    QCOMPARE(s.SMTPPwd, QString());
    QVERIFY(s.Smtp().SMTPPwdForeign);
    // Saving with an empty password leaves the other user's sealed value byte for byte, and it
    // still opens under their key.
    SaveNtfSettings(s, cfgIni, wsIni, here);
    QCOMPARE(wsIni.ReadString(kNtfSection, QStringLiteral("SMTPPwd")), theirs);
    QCOMPARE(other.Open(theirs), std::optional<QString>(QStringLiteral("их пароль")));

    s.SMTPPwd = QStringLiteral("мой пароль");
    // A typed password is sealed with this user's key, so it reads back and is no longer foreign.
    SaveNtfSettings(s, cfgIni, wsIni, here);
    const TNtfSettings back = LoadNtfSettings(cfgIni, wsIni, here);
    QCOMPARE(back.SMTPPwd, QStringLiteral("мой пароль"));
    QVERIFY(!back.SMTPPwdForeign);
}

// "SMTPTls" is written only once chosen, so a stored site keeps following its port.
void TestNtfSettings::encryptionStoredOnlyWhenChosen()
{
    const QString dir = test::NewCaseDir(QStringLiteral("tls"));
    const TSealedSecret secret(keyIn(dir + QStringLiteral("/user")));
    TIniStore cfgIni;
    cfgIni.SetText(QStringLiteral("[Ntf]\nSMTPSrv=mail.example.org\nSMTPPrt=25\n"));
    TIniFile wsIni(dir + QStringLiteral("/cfg/Vistemar.ini"));

    TNtfSettings s = LoadNtfSettings(cfgIni, wsIni, secret);
    // With no SMTPTls stored, the choice is ByPort.
    QCOMPARE(int(s.SMTPTls), int(TSmtpTls::ByPort));
    SaveNtfSettings(s, cfgIni, wsIni, secret);
    // Saving ByPort writes no key at all.
    QVERIFY(!cfgIni.ValueExists(kNtfSection, QStringLiteral("SMTPTls")));

    s.SMTPTls = TSmtpTls::StartTls;
    s.SMTPPrt = 587;
    SaveNtfSettings(s, cfgIni, wsIni, secret);
    // An explicit choice is written as the lower-case word.
    QCOMPARE(cfgIni.ReadString(kNtfSection, QStringLiteral("SMTPTls")), QStringLiteral("starttls"));
    const TNtfSettings back = LoadNtfSettings(cfgIni, wsIni, secret);
    QCOMPARE(int(back.SMTPTls), int(TSmtpTls::StartTls));
    // Smtp() passes the choice on unchanged.
    QCOMPARE(int(back.Smtp().SMTPTls), int(TSmtpTls::StartTls));
}

void TestNtfSettings::saveSealsThePasswordAndKeepsOtherContent()
{
    const QString dir = test::NewCaseDir(QStringLiteral("save"));
    const TSealedSecret secret(keyIn(dir + QStringLiteral("/user")));
    TIniStore cfgIni;
    // The shared text holds a plain legacy password plus content the save must keep.
    cfgIni.SetText(QStringLiteral("[Ntf]\nSMTPPwd=legacy-пароль\nExtra=kept\n[Other]\nA=1\n"));
    const QString wsName = dir + QStringLiteral("/cfg/Vistemar.ini");
    TIniFile wsIni(wsName);
    // The workstation file already has another section, which the save must keep.
    wsIni.WriteString(QStringLiteral("DB"), QStringLiteral("Driver"), QStringLiteral("QSQLITE"));

    const TNtfSettings empty = LoadNtfSettings(cfgIni, wsIni, secret);
    QCOMPARE(empty.Enable, false);
    // Defaults when nothing is stored: disabled and port 25, with the password taken from the
    // plain legacy value.
    QCOMPARE(empty.SMTPPrt, 25);
    QCOMPARE(empty.SMTPPwd, QStringLiteral("legacy-пароль"));

    TNtfSettings s;
    s.Enable = true;
    s.SMTPSrv = QStringLiteral("smtp.example.org");
    // -1 is saved as "-1" and read back unchanged, with no range check on either side.
    s.SMTPPrt = -1;
    s.SMTPUsr = QStringLiteral("salon");
    s.SMTPPwd = QStringLiteral("новый-пароль");
    s.FromEml = QStringLiteral("salon@example.org");
    s.FromNm = QStringLiteral("Салон");
    SaveNtfSettings(s, cfgIni, wsIni, secret);

    // Saving removes the plain password from the shared text and keeps all other keys and sections
    // there.
    QVERIFY(!cfgIni.ValueExists(kNtfSection, QStringLiteral("SMTPPwd")));
    QCOMPARE(cfgIni.ReadString(kNtfSection, QStringLiteral("Extra")), QStringLiteral("kept"));
    QCOMPARE(cfgIni.ReadString(QStringLiteral("Other"), QStringLiteral("A")), QStringLiteral("1"));
    // The port goes to the shared text, while Enable goes to the workstation file.
    QCOMPARE(cfgIni.ReadString(kNtfSection, QStringLiteral("SMTPPrt")), QStringLiteral("-1"));
    const QByteArray wsText = readAll(wsName);
    QVERIFY(wsText.contains("Enable=1"));
    QVERIFY(wsText.contains("Driver=QSQLITE"));
    // Neither file nor text contains the plain password.
    QVERIFY(!wsText.contains(s.SMTPPwd.toUtf8()));
    QVERIFY(!cfgIni.Text().contains(s.SMTPPwd));

    // A fresh object rereads the file from disk, so the round trip goes through the written file.
    TIniFile reread(wsName);
    const TNtfSettings back = LoadNtfSettings(cfgIni, reread, secret);
    QCOMPARE(back.Enable, true);
    QCOMPARE(back.SMTPSrv, s.SMTPSrv);
    QCOMPARE(back.SMTPPrt, -1);
    QCOMPARE(back.SMTPUsr, s.SMTPUsr);
    QCOMPARE(back.SMTPPwd, s.SMTPPwd);
    QCOMPARE(back.FromEml, s.FromEml);
    QCOMPARE(back.FromNm, s.FromNm);
}

VISTEMAR_TEST_MAIN(TestNtfSettings, QCoreApplication)
#include "tst_ntfsettings.moc"
