// Phones matched by their digits, the Russian trunk prefix as the country code; names by
// their key; the count of visits in Russian.

#include "TestStrings.h"
#include "core/Phone.h"

#include <QTest>

using namespace vistemar;

using test::Strings;

// Checks the digit key used to match phones, the partial keys used while typing, and the Russian
// plural of the visit count.
class TestPhone : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void key_data();
    void key();
    void parts_data();
    void parts();
    void visits_data();
    void visits();
};

void TestPhone::key_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("key");

    // The key keeps only digits, so spaces, dashes, brackets and the plus sign all vanish.
    QTest::newRow("+7 with spaces and dashes") << "+7 900 111-22-33"
                                               << "79001112233";
    // Eleven digits starting with 8 have the 8 replaced by 7.
    QTest::newRow("trunk prefix 8") << "8 900 111-22-33"
                                    << "79001112233";
    QTest::newRow("brackets") << "+7 (900) 111 22 33"
                              << "79001112233";
    // Ten digits starting with 9 gain a leading 7, while the ten digits starting with 4 further
    // down keep no code.
    QTest::newRow("mobile without code") << "900 111 22 33"
                                         << "79001112233";
    QTest::newRow("7 without plus") << "79001112233"
                                    << "79001112233";
    // Digits that already carry another country's code pass through unchanged.
    QTest::newRow("another country keeps its digits") << "+375 29 111-22-33"
                                                      << "375291112233";
    QTest::newRow("eleven digits beginning 8 only") << "8 800 555 35 35"
                                                    << "78005553535";
    QTest::newRow("a landline's ten digits stay") << "495 123-45-67"
                                                  << "4951234567";
    QTest::newRow("short local number") << "12-34-56"
                                        << "123456";
    QTest::newRow("letters only") << "нет телефона"
                                  << "";
    // Only ASCII digits count, so digits of another script yield an empty key.
    QTest::newRow("other scripts' digits are not digits") << "٩٠٠١١١"
                                                          << "";
}

void TestPhone::key()
{
    QFETCH(QString, typed);
    QFETCH(QString, key);
    QCOMPARE(PhoneKey(typed), key);
}

void TestPhone::parts_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("parts");

    // Fewer than three digits give no parts at all.
    QTest::newRow("two digits are too few") << "90" << QStringList();
    QTest::newRow("two digits among signs") << "+7-" << QStringList();
    QTest::newRow("three digits") << "900" << Strings({"900"});
    QTest::newRow("a part after the code") << "+7 900 1" << Strings({"79001"});
    // While typing after an 8, the digits as typed come first and the 7-form second; QCOMPARE on a
    // list checks that order.
    QTest::newRow("a part after the trunk prefix") << "8 900 1" << Strings({"89001", "79001"});
    // Once the number is whole, only its full key is returned, with no 8-form.
    QTest::newRow("a whole number with 8") << "8 900 111-22-33" << Strings({"79001112233"});
    QTest::newRow("a whole mobile without code") << "9001112233" << Strings({"79001112233"});
    // A short tail gets no country code added.
    QTest::newRow("the last digits") << "22-33" << Strings({"2233"});
}

void TestPhone::parts()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, parts);
    QCOMPARE(PhoneKeyParts(typed), parts);
}

void TestPhone::visits_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");

    // 1 takes "визит", 2 to 4 take "визита", 5 and up take "визитов".
    QTest::newRow("1") << 1 << "1 визит";
    QTest::newRow("2") << 2 << "2 визита";
    QTest::newRow("4") << 4 << "4 визита";
    QTest::newRow("5") << 5 << "5 визитов";
    // 11 and 12 take "визитов" although they end in 1 and 2: the teens are an exception.
    QTest::newRow("11") << 11 << "11 визитов";
    QTest::newRow("12") << 12 << "12 визитов";
    QTest::newRow("21") << 21 << "21 визит";
    QTest::newRow("22") << 22 << "22 визита";
    // 111 ends in 11, so the teen rule wins over the final 1.
    QTest::newRow("111") << 111 << "111 визитов";
}

void TestPhone::visits()
{
    QFETCH(int, n);
    QFETCH(QString, text);
    QCOMPARE(VisitsText(n), text);
}

QTEST_APPLESS_MAIN(TestPhone)
#include "tst_phone.moc"
