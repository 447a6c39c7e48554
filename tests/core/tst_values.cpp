// Null-to-default conversion and the text forms of values.

#include "TestEnv.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Value.h"

#include <QCoreApplication>
#include <QTest>

using namespace vistemar;

class TestValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void varNvl_data();
    void varNvl();
    void varNvlConversionError_data();
    void varNvlConversionError();
    void floatToText_data();
    void floatToText();
    void dateTimeFromDbText_data();
    void dateTimeFromDbText();
};

void TestValues::varNvl_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("def");
    QTest::addColumn<QVariant>("expected");

    // 5 July 2021 09:30, used to check that a non-null date-time passes through unchanged.
    const QDateTime stored = MakeDateTime(QDate(2021, 7, 5), QTime(9, 30));
    // The result takes the type of the default: a non-null value is converted to it, a null one
    // replaced by it.
    QTest::newRow("int: null gives default") << QVariant() << QVariant(0) << QVariant(0);
    QTest::newRow("int: 5") << QVariant(5) << QVariant(0) << QVariant(5);
    QTest::newRow("int: text 12") << QVariant(QStringLiteral("12")) << QVariant(0) << QVariant(12);
    QTest::newRow("int: 64-bit value in range")
        << QVariant(qint64(42)) << QVariant(0) << QVariant(42);
    // 2.5 rounds half to even, giving 2; 3.5 would give 4.
    QTest::newRow("int: float rounds half to even") << QVariant(2.5) << QVariant(0) << QVariant(2);
    QTest::newRow("text: null gives empty")
        << QVariant() << QVariant(QString()) << QVariant(QString());
    QTest::newRow("text: integer 7")
        << QVariant(7) << QVariant(QString()) << QVariant(QStringLiteral("7"));
    // The float becomes text with a comma separator, not with the C locale's full stop.
    QTest::newRow("text: float uses locale separator")
        << QVariant(1.5) << QVariant(QString()) << QVariant(QStringLiteral("1,5"));
    QTest::newRow("date-time: null gives default")
        << QVariant() << QVariant(ZeroDateTime()) << QVariant(ZeroDateTime());
    QTest::newRow("date-time: stored value unchanged")
        << QVariant(stored) << QVariant(ZeroDateTime()) << QVariant(stored);
    // Text with a comma is read as a number too, so 2,25 becomes 2.25.
    QTest::newRow("double: text with locale comma")
        << QVariant(QStringLiteral("2,25")) << QVariant(0.0) << QVariant(2.25);
    QTest::newRow("bool: text True")
        << QVariant(QStringLiteral("True")) << QVariant(false) << QVariant(true);
    QTest::newRow("bool: zero") << QVariant(0) << QVariant(true) << QVariant(false);
    // 4000000000 exceeds the largest int, 2147483647, but fits an unsigned int.
    QTest::newRow("uint: text") << QVariant(QStringLiteral("4000000000")) << QVariant(0u)
                                << QVariant(4000000000u);
    // An invalid default names no type, so the value comes back unconverted.
    QTest::newRow("untyped default: value unchanged")
        << QVariant(QStringLiteral("x")) << QVariant() << QVariant(QStringLiteral("x"));
}

void TestValues::varNvl()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, def);
    QFETCH(QVariant, expected);
    const QVariant result = VarNvl(value, def);
    // QVariant equality can match values of different numeric types, so the type is compared first
    // to prove the conversion happened.
    QCOMPARE(result.typeId(), expected.typeId());
    QCOMPARE(result, expected);
}

void TestValues::varNvlConversionError_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("def");
    QTest::newRow("text abc to int") << QVariant(QStringLiteral("abc")) << QVariant(0);
    // 2^40 = 1099511627776, far above 2147483647, so conversion to int throws instead of
    // truncating.
    QTest::newRow("out of 32-bit range") << QVariant(qint64(1) << 40) << QVariant(0);
    // -1 does not wrap to an unsigned value; the conversion throws.
    QTest::newRow("negative to uint") << QVariant(-1) << QVariant(0u);
    QTest::newRow("text to double") << QVariant(QStringLiteral("1.2.3")) << QVariant(0.0);
}

void TestValues::varNvlConversionError()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, def);
    QVERIFY_THROWS_EXCEPTION(EConvertError, VarNvl(value, def));
}

void TestValues::floatToText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("russian");
    QTest::addColumn<QString>("english");
    QTest::newRow("integral") << 2.0 << QStringLiteral("2") << QStringLiteral("2");
    QTest::newRow("fraction") << 2.5 << QStringLiteral("2,5") << QStringLiteral("2.5");
    QTest::newRow("negative fraction")
        << -0.25 << QStringLiteral("-0,25") << QStringLiteral("-0.25");
    // 0.1 + 0.2 is 0.30000000000000004 as a double; with 15 significant digits it prints as 0.3.
    QTest::newRow("15 digits kept") << 0.1 + 0.2 << QStringLiteral("0,3") << QStringLiteral("0.3");
    QTest::newRow("smallest fixed")
        << 0.00001 << QStringLiteral("0,00001") << QStringLiteral("0.00001");
    // Very small and very large magnitudes switch to exponent form with a capital E, no plus sign
    // and no leading zeros in the exponent.
    QTest::newRow("tiny uses exponent")
        << 1.5e-7 << QStringLiteral("1,5E-7") << QStringLiteral("1.5E-7");
    QTest::newRow("huge uses exponent") << 1e20 << QStringLiteral("1E20") << QStringLiteral("1E20");
    QTest::newRow("15 integer digits") << 123456789012345.0 << QStringLiteral("123456789012345")
                                       << QStringLiteral("123456789012345");
}

void TestValues::floatToText()
{
    QFETCH(double, value);
    QFETCH(QString, russian);
    QFETCH(QString, english);
    QCOMPARE(FloatToText(value, test::RussianLocale()), russian);
    QCOMPARE(FloatToText(value, test::EnglishLocale()), english);
}

void TestValues::dateTimeFromDbText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: not a date-time
    const QDateTime moment = MakeDateTime(QDate(2026, 3, 10), QTime(9, 5, 7));
    QTest::newRow("storage form") << QStringLiteral("2026-03-10 09:05:07") << moment;
    // The zero of the scale is 30 December 1899 at midnight, the same value ZeroDateTime gives.
    QTest::newRow("zero of the scale") << QStringLiteral("1899-12-30 00:00:00") << ZeroDateTime();
    QTest::newRow("blanks around") << QStringLiteral(" 2026-03-10 09:05:07 ") << moment;
    // A T between date and time is accepted as well as a blank.
    QTest::newRow("ISO form") << QStringLiteral("2026-03-10T09:05:07") << moment;
    // A date alone gives midnight of that day.
    QTest::newRow("date only") << QStringLiteral("2026-03-10") << MakeDateTime(QDate(2026, 3, 10));
    QTest::newRow("no such day") << QStringLiteral("2026-02-30 09:05:07") << QDateTime();
    // Hour 24 does not roll over to the next day; the text is rejected.
    QTest::newRow("no such hour") << QStringLiteral("2026-03-10 24:05:07") << QDateTime();
    QTest::newRow("letters") << QStringLiteral("2026-03-1x 09:05:07") << QDateTime();
    QTest::newRow("empty") << QString() << QDateTime();
}

void TestValues::dateTimeFromDbText()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const QDateTime got = DateTimeFromDbText(text);
    // Validity is compared first; the value, spec and text round trip are only checked for texts
    // that parse.
    QCOMPARE(got.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(got, expected);
        QCOMPARE(got.timeSpec(), Qt::UTC); // the wall-clock carrier
        // Writing the parsed value back must give the same storage text as the expected moment.
        QCOMPARE(DateTimeToDbText(got), DateTimeToDbText(expected));
    }
}

VISTEMAR_TEST_MAIN(TestValues, QCoreApplication)
#include "tst_values.moc"
