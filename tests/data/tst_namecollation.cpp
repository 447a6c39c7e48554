// The order of names on an SQLite file: every pair of a set of names compared by SQLite through
// the program's collation, against Qt's collator (ICU, Russian) itself.

#include "TestEnv.h"
#include "data/NameCollation.h"

#include <QCollator>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace vistemar;

namespace {

// Collapses any comparison result to -1, 0 or 1, so a collator that returns, say, 5 or -12 can be
// matched against SQLite's two-comparison expression; for -7, (false) - (true) gives -1.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

class TestNameCollation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyPairAsTheCollator_data();
    void everyPairAsTheCollator();
};

// Three rows, each a list of names that the test compares in every ordered pair.
void TestNameCollation::everyPairAsTheCollator_data()
{
    QTest::addColumn<QStringList>("names");
    QStringList letters; // the alphabet in both cases, with Ё and Й, and the digits
    // А..я is one contiguous run of 64 code points (upper case then lower case, Й included); Ё and
    // ё lie outside it, hence their separate append.
    for (char16_t c = u'А'; c <= u'я'; ++c)
        letters << QString(QChar(c));
    letters << QStringLiteral("Ё") << QStringLiteral("ё");
    for (char16_t c = u'0'; c <= u'9'; ++c)
        letters << QString(QChar(c));
    QStringList single = letters;
    // Besides the 76 letters and digits, the row adds a space, a hyphen, two Latin letters, and е
    // and и followed by the combining diaeresis and breve, the decomposed spellings of ё and й, so
    // 82 names and 6724 pairs.
    single << QStringLiteral(" ") << QStringLiteral("-") << QStringLiteral("A")
           << QStringLiteral("z") << QStringLiteral("е\u0308") << QStringLiteral("и\u0306");
    QTest::newRow("single characters") << single;

    // A letter, then one of a few that may come next: case, Ё and Й, marks, spaces, Latin.
    QStringList pairs;
    // Each of the 76 entries of letters gets eight followers, a bare combining diaeresis among
    // them: 608 names, which the cross join turns into 608 × 608 = 369,664 comparisons.
    for (const QString& first : letters) {
        for (const QString& second : {QStringLiteral("а"), QStringLiteral("Я"), QStringLiteral("ё"),
                                      QStringLiteral("Й"), QStringLiteral(" "), QStringLiteral("-"),
                                      QStringLiteral("Z"), QStringLiteral("\u0308")})
            pairs << first + second;
    }
    QTest::newRow("two characters") << pairs;

    // Case variants, a trailing space, a hyphen, Ё against Е, Й against И, a Latin look-alike C,
    // an empty name and a combining acute after Ш: 29 names, 841 pairs.
    QTest::newRow("names") << QStringList{
        QStringLiteral("Иванова Анна"),
        QStringLiteral("иванова анна"),
        QStringLiteral("Иванова Анна "),
        QStringLiteral("Иванова-Анна"),
        QStringLiteral("Иванов"),
        QStringLiteral("Иванова"),
        QStringLiteral("Ёлкина"),
        QStringLiteral("Елкина"),
        QStringLiteral("Елисеева"),
        QStringLiteral("евдокимова"),
        QStringLiteral("Йошкина"),
        QStringLiteral("Иошкина"),
        QStringLiteral("Кузнецова Мария"),
        QStringLiteral("Кузнецова мария"),
        QStringLiteral("Kuznetsova"),
        QStringLiteral("Петров Сергей"),
        QStringLiteral("Петров Сергей 2"),
        QStringLiteral("Смирнова Ольга"),
        QStringLiteral("Cмирнова"), // a Latin C
        QStringLiteral("Съедина"),
        QStringLiteral("Сыроева"),
        QStringLiteral("Сьюзен"),
        QStringLiteral("Жукова"),
        QStringLiteral("жукова"),
        QStringLiteral("Абрамова"),
        QStringLiteral("яковлева"),
        QStringLiteral("Ярова"),
        QStringLiteral(""),
        QStringLiteral("Ш\u0301ишкина"),
    };
}

// The collation answers every comparison as the collator does, also where it decides by the
// letters alone.
void TestNameCollation::everyPairAsTheCollator()
{
    QFETCH(QStringList, names);
    const QString file =
        test::NewCaseDir(QStringLiteral("collation")) + QStringLiteral("/names.db");
    {
        // The file path doubles as the connection name, which is what removeDatabase is given once
        // this block has closed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), file);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        // Must come before the SELECT, which names the collation ru_RU.
        InstallNameCollation(db);
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (n TEXT)")));
        QVERIFY(db.transaction());
        // Prepared once and re-bound per name; addBindValue fills the single positional
        // placeholder.
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO t VALUES (?)")));
        for (const QString& name : names) {
            q.addBindValue(name);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        QVERIFY(db.commit());

        // Case-sensitive, so "Жукова" and "жукова" must not compare equal on either side.
        QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
        collator.setCaseSensitivity(Qt::CaseSensitive);
        // The cross join yields every ordered pair, each name against itself too (both comparisons
        // false, so 0); the difference of the two comparisons gives -1, 0 or 1 as sign does.
        QVERIFY(q.exec(QStringLiteral("SELECT x.n, y.n, (x.n > y.n COLLATE ru_RU) - "
                                      "(x.n < y.n COLLATE ru_RU) FROM t x, t y")));
        int pairs = 0;
        while (q.next()) {
            const QString a = q.value(0).toString();
            const QString b = q.value(1).toString();
            const int expected = sign(collator.compare(a, b));
            if (q.value(2).toInt() != expected)
                QFAIL(qPrintable(QStringLiteral("«%1» against «%2»: %3, the collator %4")
                                     .arg(a, b)
                                     .arg(q.value(2).toInt())
                                     .arg(expected)));
            ++pairs;
        }
        // Confirms that no pair went missing: for the 29-name row, 841 rows.
        QCOMPARE(pairs, int(names.size() * names.size()));
    }
    // Runs after the braces have destroyed db and q, so the connection is no longer in use when it
    // is removed.
    QSqlDatabase::removeDatabase(file);
}

VISTEMAR_TEST_MAIN(TestNameCollation, QCoreApplication)
#include "tst_namecollation.moc"
