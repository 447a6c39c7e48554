// Template expansion against one work: variables, parts that stay as typed, quoting,
// unclosed brackets, the closed dataset, and the demo database's four templates.

#include "TestEnv.h"
#include "core/DateTime.h"
#include "core/TemplateExpander.h"

#include <QCoreApplication>
#include <QTest>

using namespace vistemar;
using namespace Qt::StringLiterals;

namespace {

// The work of the examples: Anna, 555-01-02, 5 July 2021 09:30.
TTemplateRecord work(const QString& variant = QString())
{
    // Field names are stored mixed-case; templates name them in lower case and the rows below show
    // the match ignores case.
    TTemplateRecord row;
    row.Fields.insert(u"ClntNm"_s, u"Anna"_s);
    row.Fields.insert(u"ClntTel"_s, u"555-01-02"_s);
    row.Fields.insert(u"BeginDT"_s, MakeDateTime(QDate(2021, 7, 5), QTime(9, 30)));
    row.Fields.insert(u"EndDT"_s, MakeDateTime(QDate(2021, 7, 5), QTime(11, 0)));
    row.Fields.insert(u"MstrNm"_s, u"Ольга"_s);
    // Each named variant changes one or two fields of the base row; an empty variant leaves the
    // row as built.
    if (variant == u"null name")
        row.Fields.insert(u"ClntNm"_s, QVariant());
    else if (variant == u"null begin")
        row.Fields.remove(u"BeginDT"_s);
    else if (variant == u"null end and master") {
        row.Fields.remove(u"EndDT"_s);
        row.Fields.insert(u"MstrNm"_s, QVariant());
    } else if (variant == u"end as stored text")
        row.Fields.insert(u"EndDT"_s, u"2021-07-05 11:00:00"_s);
    else if (variant == u"zero begin")
        row.Fields.insert(u"BeginDT"_s, ZeroDateTime());
    else if (variant == u"begin as stored text")
        row.Fields.insert(u"BeginDT"_s, u"2021-07-05 09:30:00"_s);
    else if (variant == u"Cyrillic name")
        row.Fields.insert(u"ClntNm"_s, u"Анна Петровна"_s);
    return row;
}

// Wraps the inner text depth times, e.g. "IF(1, %1, 0)", "clntnm", 2 gives "IF(1, IF(1, clntnm,
// 0), 0)".
QString nested(const QString& wrapper, const QString& inner, int depth)
{
    QString text = inner;
    for (int i = 0; i < depth; ++i)
        text = wrapper.arg(text);
    return text;
}

} // namespace

// Each case builds a row, an expander over it, and compares ExpandTemplate output, mostly under
// both the Russian and the English locale.
class TestTemplate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void expand_data();
    void expand();
    void closedDataSet_data();
    void closedDataSet();
    void timeSeparatorOfLocale();
    void demoTemplates_data();
    void demoTemplates();
    void rowIsReadAtEveryExpansion();
};

// expand and timeSeparatorOfLocale change the process-wide default locale; restoring Russian after
// each test keeps the next one from inheriting it.
void TestTemplate::cleanup()
{
    QLocale::setDefault(test::RussianLocale());
}

void TestTemplate::expand_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("russian");
    QTest::addColumn<QString>("english");

    // row takes separate Russian and English results; both passes the same result for both locales
    // and no variant.
    const auto row = [](const char* name, const QString& variant, const QString& tmpl,
                        const QString& ru,
                        const QString& en) { QTest::newRow(name) << variant << tmpl << ru << en; };
    const auto both = [&row](const char* name, const QString& tmpl, const QString& result) {
        row(name, QString(), tmpl, result, result);
    };

    // Variables.
    both("greeting", u"Hello, [clntnm]!"_s, u"Hello, Anna!"_s);
    both("telephone", u"[clnttel]"_s, u"555-01-02"_s);
    both("date and time", u"[wrkbgndate] [wrkbgntime]"_s, u"05.07.2021 09:30"_s);
    both("master and end", u"[mstrnm]: [wrkbgntime]-[wrkendtime]"_s, u"Ольга: 09:30-11:00"_s);
    both("upper case master", u"[MSTRNM]"_s, u"Ольга"_s);
    // A null text field expands to nothing, while a missing end time expands to "-".
    row("null end and master", u"null end and master"_s, u"<[mstrnm]|[wrkendtime]>"_s, u"<|->"_s,
        u"<|->"_s);
    row("end stored as text", u"end as stored text"_s, u"[wrkendtime]"_s, u"11:00"_s, u"11:00"_s);
    both("upper case", u"[CLNTNM]"_s, u"Anna"_s);
    both("mixed case", u"[ClntNm]"_s, u"Anna"_s);
    both("blanks around the name", u"[ clntnm ]"_s, u"Anna"_s);
    both("doubly bracketed", u"[[clntnm]]"_s, u"Anna"_s);
    both("adjacent parts", u"[clntnm][clnttel]"_s, u"Anna555-01-02"_s);
    row("null name is empty", u"null name"_s, u"<[clntnm]>"_s, u"<>"_s, u"<>"_s);
    row("null begin date", u"null begin"_s, u"[wrkbgndate]"_s, u"-"_s, u"-"_s);
    row("null begin time", u"null begin"_s, u"[wrkbgntime]"_s, u"-"_s, u"-"_s);
    // A date-time at the zero of the scale counts as no value and prints "-" like a missing one.
    row("begin at the zero of the scale", u"zero begin"_s, u"[wrkbgndate] [wrkbgntime]"_s, u"- -"_s,
        u"- -"_s);
    // A date-time stored as text is read and formatted as if it were a real date-time.
    row("begin stored as text", u"begin as stored text"_s, u"[wrkbgndate] [wrkbgntime]"_s,
        u"05.07.2021 09:30"_s, u"05.07.2021 09:30"_s);
    // COPY counts characters from 1, so positions 1 to 4 of the Cyrillic name give its first word.
    row("Cyrillic name in COPY", u"Cyrillic name"_s, u"[COPY(clntnm, 1, 4)]."_s, u"Анна."_s,
        u"Анна."_s);

    // Parts that stay as typed.
    both("unknown name", u"[name]"_s, u"[name]"_s);
    both("unknown function", u"[foo(1)]"_s, u"[foo(1)]"_s);
    both("indexed name", u"[a[1]]"_s, u"[a[1]]"_s);
    both("empty part", u"[]"_s, u"[]"_s);
    // A leading operator keeps the part verbatim, yet the next rows show that a leading blank lets
    // "-5" evaluate and a lone blank give 0.
    both("starts with an operator", u"[-5]"_s, u"[-5]"_s);
    both("starts with =", u"[=1]"_s, u"[=1]"_s);
    both("blank before the sign", u"[ -5]"_s, u"-5"_s);
    both("blank only", u"[ ]"_s, u"0"_s);
    both("1+1", u"[1+1]"_s, u"2"_s);
    // Division by zero yields 0 instead of keeping the part as typed.
    both("1/0", u"[1/0]"_s, u"0"_s);
    both("1.2.3 is an error", u"[1.2.3]"_s, u"[1.2.3]"_s);
    both("COPY with text count is an error", u"[COPY(clntnm, 'x', 1)]"_s,
         u"[COPY(clntnm, 'x', 1)]"_s);
    both("open parenthesis is an error", u"[(1+2]"_s, u"[(1+2]"_s);
    both("stays as typed, the next part still expands", u"[name] [clntnm]"_s, u"[name] Anna"_s);

    // Quoting and insertion.
    both("brackets inside quotes", u"['[' + clntnm + ']']"_s, u"[Anna]"_s);
    // Text produced by a part is not scanned again for parts.
    both("inserted text not expanded again", u"['[clntnm]']"_s, u"[clntnm]"_s);
    both("bracket in double quotes", u"[\"]\" + 1]"_s, u"[\"]\" + 1]"_s);
    both("quotes outside parts mean nothing", u"It's [clntnm]'s"_s, u"It's Anna's"_s);
    both("COPY", u"[COPY(clntnm, 1, 2)]"_s, u"An"_s);
    both("IF on a comparison", u"[IF(clnttel = '', 'no phone', clnttel)]"_s, u"555-01-02"_s);
    // Unlike the COPY with a text count above, too few arguments give an empty result rather than
    // the part as typed.
    both("COPY missing arguments", u"[COPY(clntnm)]"_s, QString());
    // Numbers are written with the decimal separator of the locale current at expansion.
    row("number in the locale", QString(), u"[1.5+1]"_s, u"2,5"_s, u"2.5"_s);
    both("Boolean", u"[TRUE]"_s, u"True"_s);

    // Text outside parts.
    both("no brackets", u"Plain text."_s, u"Plain text."_s);
    both("stray closing bracket", u"a ] b"_s, u"a ] b"_s);
    both("line breaks kept", u"Line 1\r\n[clntnm]\nLine 3\n"_s, u"Line 1\r\nAnna\nLine 3\n"_s);
    both("empty template", QString(), QString());

    // Unclosed brackets end the expansion; the text before them is unchanged.
    both("unclosed at the end", u"Hi [clntnm], see [clnttel"_s, u"Hi Anna, see [clnttel"_s);
    both("bracket as the last character", u"[clntnm] ["_s, u"Anna ["_s);
    both("unclosed quote inside", u"[clntnm] ['abc] [clnttel]"_s, u"Anna ['abc] [clnttel]"_s);
    both("unclosed nested", u"[clntnm] [[clnttel]"_s, u"Anna [[clnttel]"_s);

    // Very long and deeply nested input.
    both("many parts", u"[clntnm]"_s.repeated(20000), u"Anna"_s.repeated(20000));
    // 30000 nested brackets must come back verbatim rather than exhausting the stack.
    both("deep brackets stay", QString(QString(30000, u'[') + u"clntnm"_s + QString(30000, u']')),
         QString(QString(30000, u'[') + u"clntnm"_s + QString(30000, u']')));
    // One level below MaxDepth still expands; the 10000-level case beyond it is returned
    // unchanged.
    both("deep IF within the limit",
         u"["_s + nested(u"IF(1, %1, 0)"_s, u"clntnm"_s, TExprParser::MaxDepth - 1) + u"]"_s,
         u"Anna"_s);
    const QString tooDeep = u"["_s + nested(u"IF(1, %1, 0)"_s, u"clntnm"_s, 10000) + u"]"_s;
    both("deep IF beyond the limit stays", tooDeep, tooDeep);
}

void TestTemplate::expand()
{
    QFETCH(QString, variant);
    QFETCH(QString, tmpl);
    QFETCH(QString, russian);
    QFETCH(QString, english);

    // The same expander serves both locales, so the locale is read at each expansion, not at
    // construction.
    const TTemplateRecord row = work(variant);
    TTemplateExpander expander(row);
    QLocale::setDefault(test::RussianLocale());
    QCOMPARE(expander.ExpandTemplate(tmpl), russian);
    QLocale::setDefault(test::EnglishLocale());
    QCOMPARE(expander.ExpandTemplate(tmpl), english);
}

void TestTemplate::closedDataSet_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::newRow("variable") << u"[clntnm]"_s;
    QTest::newRow("plain text") << u"Hello"_s;
    QTest::newRow("empty") << QString();
}

void TestTemplate::closedDataSet()
{
    QFETCH(QString, tmpl);
    TTemplateRecord row = work();
    // An inactive row yields the fixed error text for every template, even an empty one.
    row.Active = false;
    TTemplateExpander expander(row);
    QCOMPARE(expander.ExpandTemplate(tmpl), u"ERROR: DataSet not active!"_s);
}

void TestTemplate::timeSeparatorOfLocale()
{
    // The colon of "hh:nn" stands for the locale's separator; the date keeps its full stops.
    QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland));
    // Finnish uses a full stop between hours and minutes, so only the time changes while the date
    // keeps its own full stops.
    const TTemplateRecord row = work();
    TTemplateExpander expander(row);
    QCOMPARE(expander.ExpandTemplate(u"[wrkbgndate] [wrkbgntime]"_s), u"05.07.2021 09.30"_s);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(expander.ExpandTemplate(u"[wrkbgndate] [wrkbgntime]"_s), u"05.07.2021 09:30"_s);
}

void TestTemplate::demoTemplates_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("result");

    QTest::newRow("recipient") << u"[clnttel]@sms.example.ru"_s << u"555-01-02@sms.example.ru"_s;
    QTest::newRow("subject") << u"Запись на [wrkbgndate] в [wrkbgntime]"_s
                             << u"Запись на 05.07.2021 в 09:30"_s;
    QTest::newRow("booking")
        << u"Здравствуйте, [clntnm]!\nВы записаны на [wrkbgndate] в [wrkbgntime].\nЖдём вас!"_s
        << u"Здравствуйте, Anna!\nВы записаны на 05.07.2021 в 09:30.\nЖдём вас!"_s;
    QTest::newRow("reminder")
        << u"Здравствуйте, [clntnm]!\nНапоминаем: завтра, [wrkbgndate], в [wrkbgntime] вас ждёт мастер."_s
        << u"Здравствуйте, Anna!\nНапоминаем: завтра, 05.07.2021, в 09:30 вас ждёт мастер."_s;
}

void TestTemplate::demoTemplates()
{
    QFETCH(QString, tmpl);
    QFETCH(QString, result);
    const TTemplateRecord row = work();
    TTemplateExpander expander(row);
    QCOMPARE(expander.ExpandTemplate(tmpl), result);
}

void TestTemplate::rowIsReadAtEveryExpansion()
{
    // One expander serves all expansions; each reads the row as it is at that moment.
    TTemplateRecord row = work();
    // The expander sees edits made to the row after it was built, so the row has to stay alive as
    // long as the expander does.
    TTemplateExpander expander(row);
    QCOMPARE(expander.ExpandTemplate(u"[clntnm]"_s), u"Anna"_s);
    row.Fields.insert(u"ClntNm"_s, u"Boris"_s);
    QCOMPARE(expander.ExpandTemplate(u"[clntnm]"_s), u"Boris"_s);
    row.Active = false;
    QCOMPARE(expander.ExpandTemplate(u"[clntnm]"_s), TTemplateExpander::NotActiveText());
}

VISTEMAR_TEST_MAIN(TestTemplate, QCoreApplication)
#include "tst_template.moc"
