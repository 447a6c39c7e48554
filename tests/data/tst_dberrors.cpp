// The database's own refusals as the user reads them: plain Russian with what to do, from
// one table of cases; the real refusal of a too long text on SQLite (and, as
// tst_dberrors_pg, on the PostgreSQL test server).

#include "DbFixture.h"
#include "TestEnv.h"
#include "TestWorkstation.h"
#include "core/Exceptions.h"
#include "data/DbErrors.h"

#include <QCoreApplication>
#include <QTest>

using namespace vistemar;
using namespace Qt::StringLiterals;

namespace {

// Every lock row expects this text, from SQLite or the server. Only the start of the produced text
// is compared, so anything after it may differ.
const QString kLocked = u"База данных занята: другое рабочее место держит её дольше 10 секунд."_s;
const QString kFull = u"Нет места на диске для базы данных: изменение не сохранено."_s;

} // namespace

// Each test slot has a _data slot before it, whose rows QtTest feeds to it one by one through
// QFETCH.
class TestDbErrors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void translated_data();
    void translated();
    void tooLongText_data();
    void tooLongText();
};

void TestDbErrors::translated_data()
{
    QTest::addColumn<QString>("databaseText");
    QTest::addColumn<QString>("code");     // SQLite's result code or the server's SQLSTATE
    QTest::addColumn<QString>("expected"); // the beginning of the text
    QTest::newRow("SQLite: locked") << u"database is locked"_s << u"5"_s << kLocked;
    // 517 is an extended SQLite code whose low byte is 5 (517 = 5 + 2·256), so it must be read as
    // "locked" like plain 5.
    QTest::newRow("SQLite: locked, extended code")
        << u"database is locked"_s << u"517"_s << kLocked;
    QTest::newRow("SQLite: table locked") << u"database table is locked"_s << u"6"_s << kLocked;
    QTest::newRow("server: lock not available")
        << u"canceling statement due to lock timeout"_s << u"55P03"_s << kLocked;
    QTest::newRow("SQLite: full") << u"database or disk is full"_s << u"13"_s << kFull;
    QTest::newRow("server: disk full") << u"could not extend file"_s << u"53100"_s << kFull;
    // 275 is the CHECK-constraint extended code (19 + 256). The expected text names the field by
    // its window label, taken from the column in the constraint.
    QTest::newRow("SQLite: a text too long")
        << u"CHECK constraint failed: ClntTel IS NULL OR length(ClntTel) <= 255"_s << u"275"_s
        << u"Слишком длинный текст в поле «Телефон»: можно не больше 255 знаков."_s;
    // The server's refusal names no column, so the expected text has no field name.
    QTest::newRow("server: a text too long")
        << u"value too long for type character varying(255)"_s << u"22001"_s
        << u"Слишком длинный текст: в поле можно не больше 255 знаков."_s;
    // A CHECK failure that is not a length limit gets the general "not accepted" text, still
    // naming the field.
    QTest::newRow("SQLite: a date in another form")
        << u"CHECK constraint failed: BeginDT IS NULL OR BeginDT GLOB '[0-9]...'"_s << u"275"_s
        << u"База данных не приняла значение поля «Начало»"_s;
    // 42501 is all digits yet is a SQLSTATE, so it must not be mapped as a SQLite result code; its
    // words stay as they are.
    QTest::newRow("server: a SQLSTATE of digits alone is not a SQLite code")
        << u"permission denied for table tbDT"_s << u"42501"_s
        << u"permission denied for table tbDT"_s;
    QTest::newRow("anything else keeps its words")
        << u"no such table: tbX"_s << u"1"_s << u"no such table: tbX"_s;
}

void TestDbErrors::translated()
{
    QFETCH(QString, databaseText);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    // The database text and the code go in as the error's own text and native code, as a driver
    // would report them.
    const QString text = DbErrorText(
        QSqlError(u"Unable to execute statement"_s, databaseText, QSqlError::StatementError, code));
    QVERIFY2(text.startsWith(expected), qPrintable(text));
    // The raw database words must be gone only when the text was translated; the last two rows
    // keep them, so there the check is skipped.
    if (expected != databaseText)
        QVERIFY2(!text.contains(databaseText), qPrintable(text)); // no raw words left
}

void TestDbErrors::tooLongText_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("column"); // the window's name for it, as SQLite tells it
    QTest::newRow("master") << u"INSERT INTO tbMstr (MstrNm) VALUES (:v);"_s << u"Мастер"_s;
    QTest::newRow("client") << u"INSERT INTO tbDT (Mstr, ClntNm) VALUES (1, :v);"_s << u"Клиент"_s;
}

void TestDbErrors::tooLongText()
{
    QFETCH(QString, statement);
    QFETCH(QString, column);
    TAppFiles files = test::NewWorkstation(u"long"_s);
    const std::unique_ptr<TDM> dm = test::OpenDataModule(files);
    TParams params;
    // 256 characters, one more than the 255 allowed.
    params.Set(u"v"_s, QString(256, u'Ж'));
    QString message;
    // If Execute does not throw, message stays empty and the startsWith check below fails.
    try {
        dm->DB->Execute(statement, params);
    } catch (const EDatabaseError& e) {
        message = e.message();
    }
    QVERIFY2(message.startsWith(u"Слишком длинный текст"_s), qPrintable(message));
    // Only SQLite's refusal names the column; on the server only the common beginning is checked.
    if (dm->DB->Dialect() == TSqlDialect::SQLite)
        QVERIFY2(message.contains(u"«"_s + column + u"»"_s), qPrintable(message));
}

VISTEMAR_TEST_MAIN(TestDbErrors, QCoreApplication)
#include "tst_dberrors.moc"
