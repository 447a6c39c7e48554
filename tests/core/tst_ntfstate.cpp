// The state names and pictures of notification rows, and the cut of a text to the bytes of a
// column.

#include "TestEnv.h"
#include "core/NtfState.h"

#include <QCoreApplication>
#include <QTest>

using namespace vistemar;
using namespace Qt::StringLiterals;

// QTest runs each slot below once per row that its _data partner adds, fetching that row's values
// by column name.
class TestNtfState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stateNameAndImage_data();
    void stateNameAndImage();
    void cutToUtf8Bytes_data();
    void cutToUtf8Bytes();
    void cutToChars_data();
    void cutToChars();
};

void TestNtfState::stateNameAndImage_data()
{
    QTest::addColumn<QVariant>("sts");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("image");
    // Codes 0 to 4 map to pictures 5 to 9 in order; code 5 breaks the run with picture 13.
    QTest::newRow("0 waiting") << QVariant(0) << u"Ожидает отправки"_s << 5;
    QTest::newRow("1 being processed") << QVariant(1) << u"Обрабатывается"_s << 6;
    QTest::newRow("2 sent") << QVariant(2) << u"Отправлено"_s << 7;
    QTest::newRow("3 expired") << QVariant(3) << u"Просрочено"_s << 8;
    QTest::newRow("4 cancelled") << QVariant(4) << u"Отменено"_s << 9;
    QTest::newRow("5 interrupted") << QVariant(5) << u"Отправка прервана"_s << 13;
    // Any other code, including 16, 7 and negative ones, is named "Ошибка" followed by the code
    // and shown with picture 10.
    QTest::newRow("16 no recipient") << QVariant(16) << u"Ошибка 16"_s << 10;
    QTest::newRow("7 unknown") << QVariant(7) << u"Ошибка 7"_s << 10;
    QTest::newRow("-5 negative") << QVariant(-5) << u"Ошибка -5"_s << 10;
    // A null variant is named as code -1 and gets the same picture as the other unknown codes.
    QTest::newRow("empty") << QVariant() << u"Ошибка -1"_s << 10;
}

void TestNtfState::stateNameAndImage()
{
    QFETCH(QVariant, sts);
    QFETCH(QString, name);
    QFETCH(int, image);
    QCOMPARE(NtfStateName(sts), name);
    QCOMPARE(NtfStateImageIndex(sts), image);
}

void TestNtfState::cutToUtf8Bytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString latin(300, u'a');
    const QString cyrillic = QString(200, u'ж');                 // 2 bytes each
    // Four UTF-8 bytes but two UTF-16 units, so a cut that counted units could split it.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xA7"); // 4 bytes, two UTF-16 units
    QTest::newRow("short text unchanged") << u"Здравствуйте, Анна!"_s << u"Здравствуйте, Анна!"_s;
    QTest::newRow("latin cut at 255") << latin << latin.left(255);
    // 127 letters are 254 bytes; the 128th would end at byte 256, inside the limit no more.
    QTest::newRow("cyrillic cut before a letter") << cyrillic << cyrillic.left(127);
    // One Latin byte plus 127 two-byte letters is 255 bytes, exactly the limit, so the result
    // matches the row above with the letter prepended.
    QTest::newRow("cyrillic after one latin")
        << (u"a"_s + cyrillic) << (u"a"_s + cyrillic.left(127));
    // The 252 bytes plus the 4-byte character make 256, over the limit, so the whole character
    // goes; the "b" after it fits by bytes but is dropped too, because the cut ends the text
    // there.
    QTest::newRow("4-byte character kept whole")
        << (QString(252, u'a') + emoji + u"b"_s) << QString(252, u'a');
    // 1 + 127 × 2 = 255 bytes: the limit itself is allowed and the text comes back whole.
    QTest::newRow("exactly 255 bytes")
        << (u"a"_s + QString(127, u'ж')) << (u"a"_s + QString(127, u'ж'));
}

void TestNtfState::cutToUtf8Bytes()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString cut = CutUtf8(text, 255);
    QCOMPARE(cut, expected);
    QVERIFY(cut.toUtf8().size() <= 255);
    // A half of a surrogate pair left at the end would not survive the UTF-8 round trip, so this
    // equality proves the cut fell between characters.
    QCOMPARE(QString::fromUtf8(cut.toUtf8()), cut); // no broken character
}

// A database counts a text column's characters as code points: a letter outside the basic
// plane is one character of two UTF-16 units, kept or dropped whole.
void TestNtfState::cutToChars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xA7");
    const QString cyrillic(300, u'ж');
    QTest::newRow("short text unchanged") << u"Анна"_s << u"Анна"_s;
    QTest::newRow("cyrillic cut at 255") << cyrillic << cyrillic.left(255);
    QTest::newRow("exactly 255") << cyrillic.left(255) << cyrillic.left(255);
    // 254 letters plus one code point make 255 characters in 256 UTF-16 units, so the pair stays
    // and only the "b" is cut.
    QTest::newRow("pair at the end kept whole")
        << (QString(254, u'a') + emoji + u"b"_s) << (QString(254, u'a') + emoji);
    // 300 pairs are 600 UTF-16 units; keeping 255 pairs (510 units) shows the limit counts code
    // points.
    QTest::newRow("pairs count as one character each")
        << emoji.repeated(300) << emoji.repeated(255);
}

void TestNtfState::cutToChars()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString cut = CutChars(text, 255);
    QCOMPARE(cut, expected);
    // toUcs4 gives one element per code point, the same count the cut uses.
    QVERIFY(cut.toUcs4().size() <= 255);
}

VISTEMAR_TEST_MAIN(TestNtfState, QCoreApplication)
#include "tst_ntfstate.moc"
