// vistemarctl print, run as a process without a display: the PDF it writes is read back with
// poppler's pdftotext (page sizes, the words and where they stand) as a person would see it.

#include "DbFixture.h"
#include "TestEnv.h"
#include "core/DateTime.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace vistemar;

namespace {

using Run = test::TProcessResult;

// The day of the tool's clock in TSite and of every work the tests store.
const QDate kDemoDay(2026, 3, 17);

// One page of a PDF as pdftotext reads it.
struct TPdfPage
{
    // Page size in PDF points as pdftotext -bbox reports it.
    qreal width = 0;
    qreal height = 0;
    // Filled from a separate -raw run of pdftotext, after whitespace is collapsed.
    QString text; // the words in the order they were written, single spaces between
    // One word's box; top and bottom are yMin and yMax, which grow down the page, so a larger
    // value stands lower.
    struct TWord
    {
        QString text;
        qreal top;
        qreal bottom;
    };
    QList<TWord> words;

    bool Landscape() const { return width > height; }
    // A substring search on the page text, so a phrase may run across words and lines.
    bool Has(const QString& phrase) const { return text.contains(phrase); }
    // The first word whose text matches exactly, or nullptr; the pointer stays valid while the
    // page does.
    const TWord* Word(const QString& w) const
    {
        for (const TWord& word : words) {
            if (word.text == w)
                return &word;
        }
        return nullptr;
    }
};

// Returns the program's standard output. It returns a message starting with '!' when the program
// is not on PATH, fails, or does not finish within 60 seconds, so callers test the first
// character.
QString run(const QString& program, const QStringList& args)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return QStringLiteral("!%1 is missing; scripts/deps.sh installs poppler-utils")
            .arg(program);
    QProcess p;
    p.start(path, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("!%1 failed: %2")
            .arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The pages of a PDF: sizes and word boxes from "pdftotext -bbox", the text of each page from
// "pdftotext -raw" (the order of writing, so a block's lines stay together).
QList<TPdfPage> readPdf(const QString& file)
{
    QList<TPdfPage> pages;
    const QString bbox =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    // A failed -bbox run gives no pages, which the callers' page counts then reject.
    if (bbox.startsWith(u'!')) {
        qWarning("%s", qPrintable(bbox));
        return pages;
    }
    static const QRegularExpression pageRe(
        QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">)re"));
    static const QRegularExpression wordRe(QStringLiteral(
        R"re(<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>)re"));
    // The part after the last closing tag matches no page tag and is skipped.
    for (const QString& chunk : bbox.split(QStringLiteral("</page>"))) {
        const QRegularExpressionMatch page = pageRe.match(chunk);
        if (!page.hasMatch())
            continue;
        TPdfPage p;
        p.width = page.captured(1).toDouble();
        p.height = page.captured(2).toDouble();
        // Words are searched only after this page's tag.
        for (auto it = wordRe.globalMatch(chunk, page.capturedEnd()); it.hasNext();) {
            const QRegularExpressionMatch w = it.next();
            QString text = w.captured(3);
            // Only "&amp;" is turned back into "&"; other escapes stay as written.
            text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            p.words << TPdfPage::TWord{text, w.captured(1).toDouble(), w.captured(2).toDouble()};
        }
        // Pages are numbered from 1 by position; -f and -l limit the -raw run to this page, and
        // simplified() joins its lines with single spaces.
        const QString n = QString::number(pages.size() + 1);
        p.text =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-f"), n,
                                              QStringLiteral("-l"), n, file, QStringLiteral("-")})
                .simplified();
        pages << p;
    }
    return pages;
}

// A workstation on its own database: the environment of vistemarctl and a connection.
struct TSite
{
    QString dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    TAppFiles files;

    explicit TSite(const QString& name)
        : dir(test::NewCaseDir(name))
    {
        files.DBFileName = dir + QStringLiteral("/Vistemar.mdb");
        // The database in the case directory, and a clock at 10:30 on kDemoDay that the page
        // footer prints.
        env.insert(QStringLiteral("VISTEMAR_DB"), files.DBFileName);
        env.insert(QStringLiteral("VISTEMAR_NOW"), QStringLiteral("2026-03-17 10:30:00"));
        // With DISPLAY gone an xcb platform cannot start, so the runs succeed only if print gets
        // by without a display.
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   QStringLiteral("xcb")); // the command ignores it
    }
    // Each call is a separate run of the tool with this site's environment.
    Run Ctl(const QStringList& args) const { return test::RunCtl(args, env); }
    QString Pdf(const QString& name) const { return dir + u'/' + name; }
    // Each statement opens its own connection, which closes when the function returns.
    void Sql(const QString& statement, const TParams& params = {}) const
    {
        TConnection c;
        c.ConnectSQLite(files.DBFileName);
        c.Execute(statement, params);
    }
};

} // namespace

class TestCtlPrint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void scheduleOfTheDemoDay();
    void sheetsOfTheDemoDay();
    void workingDayOfTheSettings();
    void oneMaster();
    void refusals_data();
    void refusals();
    void fortyMastersSplitWithoutCuttingARow();

private:
    // The demo database with a salon name, a master without works and a work stored after
    // the others that falls between them in time.
    void makeDemo(TSite& site);
};

void TestCtlPrint::initTestCase()
{
    // Stops the whole test early when the PDF reader cannot be found.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
             "pdftotext is missing; scripts/deps.sh installs poppler-utils");
}

void TestCtlPrint::makeDemo(TSite& site)
{
    const Run init =
        site.Ctl({QStringLiteral("init"), QStringLiteral("--demo"), site.files.DBFileName});
    QVERIFY2(init.exitCode == 0, qPrintable(init.err));
    TParams cfg;
    // Replaces the whole settings text with one [Ntf] section; the pages print its FromNm as the
    // salon's name.
    cfg.Set(QStringLiteral("c"), QStringLiteral("[Ntf]\nFromNm=Салон «Лилия»\n"));
    site.Sql(QStringLiteral("UPDATE tbCfg SET Cfg = :c;"), cfg);
    // A master with no works, who must still appear on the grid and get no sheet.
    site.Sql(QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES ('Яковлева Юлия');"));
    TParams work;
    work.Set(QStringLiteral("b"), MakeDateTime(kDemoDay, QTime(11, 0)));
    work.Set(QStringLiteral("e"), MakeDateTime(kDemoDay, QTime(12, 0)));
    // INSERT … SELECT gives the 11:00–12:00 work to Иванова Анна; stored last but falling between
    // her other works, it checks that sheets are ordered by time.
    site.Sql(QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm, ClntTel, Txt) "
                            "SELECT MstrID, :b, :e, 'Зайцева Инна', '+7 900 777-00-11', 'Брови' "
                            "FROM tbMstr WHERE MstrNm = 'Иванова Анна';"),
             work);
}

void TestCtlPrint::scheduleOfTheDemoDay()
{
    TSite site(QStringLiteral("schedule"));
    makeDemo(site);
    const QString pdf = site.Pdf(QStringLiteral("day.pdf"));
    const Run r = site.Ctl({QStringLiteral("print"), QStringLiteral("--date"),
                            QStringLiteral("2026-03-17"), QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Standard output is compared whole, with the page count and the path.
    QCOMPARE(r.out, QStringLiteral("wrote %1: 1 page\n").arg(pdf));

    const QList<TPdfPage> pages = readPdf(pdf);
    QCOMPARE(pages.size(), 1);
    const TPdfPage& page = pages.first();
    QVERIFY(page.Landscape());
    // 842 points is the long side of an A4 page.
    QCOMPARE(qRound(page.width), 842); // A4
    for (const QString& phrase :
         {QStringLiteral("График дня — вторник, 17 марта 2026"), QStringLiteral("Салон «Лилия»"),
          QStringLiteral("17.03.2026"), QStringLiteral("09:00"), QStringLiteral("13:00"),
          QStringLiteral("18:00"),
          // every master, also one without works, and the text of every block
          QStringLiteral("Иванова Анна"), QStringLiteral("Кузнецова Мария"),
          QStringLiteral("Петров Сергей"), QStringLiteral("Смирнова Ольга"),
          QStringLiteral("Яковлева Юлия"), QStringLiteral("Стрижка и укладка"),
          QStringLiteral("Брови"), QStringLiteral("Маникюр"),
          QStringLiteral("Мужская стрижка Борода"), QStringLiteral("Окрашивание: консультация"),
          QStringLiteral("Педикюр"), QStringLiteral("Напечатано 17.03.2026 10:30"),
          QStringLiteral("Страница 1 из 1")})
        QVERIFY2(page.Has(phrase), qPrintable(phrase + QStringLiteral(" in: ") + page.text));
    // The grid has no clients or telephones: those are the sheets'.
    QVERIFY(!page.Has(QStringLiteral("Орлова")));
}

// The grid has the salon's day of the shared settings, as the main window shows it.
void TestCtlPrint::workingDayOfTheSettings()
{
    TSite site(QStringLiteral("workday"));
    makeDemo(site);
    TParams cfg;
    // A settings text with only a [Day] section: the grid spans 10:00 to 14:00 in 30-minute slots,
    // so the default labels 09:00 and 18:00 must not appear.
    cfg.Set(QStringLiteral("c"), QStringLiteral("[Day]\nBegin=10:00\nEnd=14:00\nSlot=30\n"));
    site.Sql(QStringLiteral("UPDATE tbCfg SET Cfg = :c;"), cfg);
    const QString pdf = site.Pdf(QStringLiteral("day.pdf"));
    const Run r = site.Ctl({QStringLiteral("print"), QStringLiteral("--date"),
                            QStringLiteral("2026-03-17"), QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QList<TPdfPage> pages = readPdf(pdf);
    QCOMPARE(pages.size(), 1);
    const TPdfPage& page = pages.first();
    for (const QString& phrase : {QStringLiteral("10:00"), QStringLiteral("12:00"),
                                  QStringLiteral("14:00"), QStringLiteral("Брови")})
        QVERIFY2(page.Has(phrase), qPrintable(phrase + QStringLiteral(" in: ") + page.text));
    for (const QString& phrase : {QStringLiteral("09:00"), QStringLiteral("18:00")})
        QVERIFY2(!page.Has(phrase), qPrintable(phrase + QStringLiteral(" in: ") + page.text));
}

void TestCtlPrint::sheetsOfTheDemoDay()
{
    TSite site(QStringLiteral("sheets"));
    makeDemo(site);
    const QString pdf = site.Pdf(QStringLiteral("sheets.pdf"));
    const Run r =
        site.Ctl({QStringLiteral("print"), QStringLiteral("--date"), QStringLiteral("2026-03-17"),
                  QStringLiteral("--sheets"), QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Four sheets, one for each of the four demo masters with works.
    QCOMPARE(r.out, QStringLiteral("wrote %1: 4 pages\n").arg(pdf));

    // A page for each master with works, by name; none for the master without.
    const QList<TPdfPage> pages = readPdf(pdf);
    QCOMPARE(pages.size(), 4);
    const QStringList masters = {QStringLiteral("Иванова Анна"), QStringLiteral("Кузнецова Мария"),
                                 QStringLiteral("Петров Сергей"), QStringLiteral("Смирнова Ольга")};
    for (int i = 0; i < pages.size(); ++i) {
        const TPdfPage& page = pages.at(i);
        QVERIFY(!page.Landscape());
        QVERIFY2(page.Has(QStringLiteral("Листы мастеров — вторник, 17 марта 2026 Салон «Лилия»")),
                 qPrintable(page.text));
        // Each sheet starts with its master's name, followed by the column titles.
        QVERIFY(page.Has(masters.at(i) + QStringLiteral(" Время Клиент Телефон Текст")));
        QVERIFY(page.Has(QStringLiteral("Страница %1 из 4").arg(i + 1)));
        QVERIFY(!page.Has(QStringLiteral("Яковлева")));
        // A sheet names its own master and none of the others, in the order of the masters list.
        for (int other = 0; other < masters.size(); ++other)
            QCOMPARE(page.Has(masters.at(other)), other == i);
    }
    // The works by time, with client, telephone and text; the one stored last in between.
    const QString& anna = pages.at(0).text;
    const QStringList rows = {
        QStringLiteral("09:00–11:00 Орлова Екатерина 79001112233 Стрижка и укладка"),
        QStringLiteral("11:00–12:00 Зайцева Инна +7 900 777-00-11 Брови"),
        QStringLiteral("13:00–14:00 Белова Ирина 79002223344 Маникюр")};
    // Each search starts after the previous row, so the rows must appear in this order.
    qsizetype at = 0;
    for (const QString& row : rows) {
        const qsizetype found = anna.indexOf(row, at);
        QVERIFY2(found >= at, qPrintable(row + QStringLiteral(" in: ") + anna));
        at = found + row.size();
    }
    // The third sheet is Петров Сергей's, by the order of the masters list.
    QVERIFY(pages.at(2).Has(QStringLiteral("10:00–13:00 Соколов Дмитрий 79003334455 "
                                           "Мужская стрижка Борода")));
}

void TestCtlPrint::oneMaster()
{
    TSite site(QStringLiteral("one"));
    makeDemo(site);
    // Both the grid and the sheets for one master: one page each, landscape for the grid and
    // portrait for the sheets.
    for (const bool sheets : {false, true}) {
        const QString pdf = site.Pdf(QStringLiteral("petrov%1.pdf").arg(sheets));
        QStringList args = {QStringLiteral("print"),
                            QStringLiteral("--date"),
                            QStringLiteral("2026-03-17"),
                            QStringLiteral("--master"),
                            QStringLiteral("Петров Сергей"),
                            QStringLiteral("--pdf"),
                            pdf};
        if (sheets)
            args << QStringLiteral("--sheets");
        const Run r = site.Ctl(args);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QList<TPdfPage> pages = readPdf(pdf);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.first().Landscape(), !sheets);
        QVERIFY(pages.first().Has(QStringLiteral("Петров Сергей")));
        QVERIFY(pages.first().Has(QStringLiteral("Мужская стрижка")));
        QVERIFY(!pages.first().Has(QStringLiteral("Иванова")));
    }
}

void TestCtlPrint::refusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("pdfName");
    QTest::addColumn<int>("exitCode");
    // The master's name is unknown, or has no works, or the day has no works, or the arguments are
    // bad, or the file cannot be written.
    QTest::addColumn<QString>("message"); // %1: the PDF file's path

    const QString out = QStringLiteral("out.pdf");
    const QString date = QStringLiteral("--date");
    const QString day = QStringLiteral("2026-03-17");
    QTest::newRow("no such master")
        << QStringList{date, day, QStringLiteral("--master"), QStringLiteral("Никто")} << out << 1
        << QStringLiteral("there is no master named \"Никто\"");
    // Sheets with nothing to print exit 3, which sets them apart from errors.
    QTest::newRow("sheets of a master without works")
        << QStringList{date, day, QStringLiteral("--master"), QStringLiteral("Яковлева Юлия"),
                       QStringLiteral("--sheets")}
        << out << 3 << QStringLiteral("no works on 2026-03-17 for \"Яковлева Юлия\", so no sheets");
    QTest::newRow("sheets of a day without works")
        << QStringList{date, QStringLiteral("2026-03-18"), QStringLiteral("--sheets")} << out << 3
        << QStringLiteral("no works on 2026-03-18, so no sheets");
    QTest::newRow("not a date") << QStringList{date, QStringLiteral("17.03.2026")} << out << 2
                                << QStringLiteral("\"17.03.2026\" is not a date");
    QTest::newRow("no date") << QStringList{} << out << 2 << QStringLiteral("--date is missing");
    QTest::newRow("unknown option") << QStringList{date, day, QStringLiteral("--png")} << out << 2
                                    << QStringLiteral("unexpected argument \"--png\"");
    // The folder does not exist, so the PDF cannot be written: exit 1 with the file's full path in
    // the message.
    QTest::newRow("a file that cannot be written")
        << QStringList{date, day} << QStringLiteral("missing-folder/out.pdf") << 1
        << QStringLiteral("Не удалось записать файл \"%1\"");
}

// Every refusal says why and leaves no file behind; a failure is never reported as success.
void TestCtlPrint::refusals()
{
    QFETCH(QStringList, args);
    QFETCH(QString, pdfName);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    TSite site(QStringLiteral("refusal"));
    makeDemo(site);
    const QString pdf = site.Pdf(pdfName);
    const Run r = site.Ctl(QStringList{QStringLiteral("print")} + args +
                           QStringList{QStringLiteral("--pdf"), pdf});
    QCOMPARE(r.exitCode, exitCode);
    // The full PDF path is put into the message only where it holds "%1".
    QVERIFY2(r.err.contains(message.contains(QStringLiteral("%1")) ? message.arg(pdf) : message),
             qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    // No file is left at the path, even a part-written one.
    QVERIFY(!QFile::exists(pdf));
}

// Forty masters take several pages: each master's row stands whole on one page (its name and
// its block's text together, above the footer), and every page has the row of times.
void TestCtlPrint::fortyMastersSplitWithoutCuttingARow()
{
    TSite site(QStringLiteral("forty"));
    {
        TConnection c;
        // Schema only, no demo data or settings, so the default day is used and its 09:00 label is
        // looked for below.
        c.CreateSQLite(site.files.DBFileName);
        Schema::Create(c);
        for (int m = 1; m <= 40; ++m) {
            TParams p;
            // Two-digit names Мастер01 to Мастер40, so Word can find each one by exact text.
            p.Set(QStringLiteral("n"), QStringLiteral("Мастер%1").arg(m, 2, 10, QLatin1Char('0')));
            const QVariant id =
                c.ExecuteInsert(QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES (:n);"), p,
                                QStringLiteral("MstrID"));
            TParams w;
            w.Set(QStringLiteral("m"), id);
            // m % 6 spreads the begins over 10:00 to 15:00; each block lasts two hours.
            w.Set(QStringLiteral("b"), MakeDateTime(kDemoDay, QTime(10 + m % 6, 0)));
            w.Set(QStringLiteral("e"), MakeDateTime(kDemoDay, QTime(12 + m % 6, 0)));
            // Four lines of text, of which the row has room for three.
            w.Set(QStringLiteral("t"),
                  QStringLiteral("Работа%1\nвторая строка\nтретья строка\nчетвёртая")
                      .arg(m, 2, 10, QLatin1Char('0')));
            c.Execute(QStringLiteral(
                          "INSERT INTO tbDT (Mstr, BeginDT, EndDT, Txt) VALUES (:m, :b, :e, :t);"),
                      w);
        }
    }
    const QString pdf = site.Pdf(QStringLiteral("forty.pdf"));
    const Run r = site.Ctl({QStringLiteral("print"), QStringLiteral("--date"),
                            QStringLiteral("2026-03-17"), QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QList<TPdfPage> pages = readPdf(pdf);
    // The tool's output is printed if fewer than three pages come out.
    QVERIFY2(pages.size() >= 3, qPrintable(r.out));
    // The page count the tool reports matches the pages in the file.
    QVERIFY(r.out.endsWith(QStringLiteral(": %1 pages\n").arg(pages.size())));

    // Counts on across pages: a master missing or out of order ends a page's loop early, and the
    // final compare then fails.
    int next = 1; // the masters come in order, each once
    for (int i = 0; i < pages.size(); ++i) {
        const TPdfPage& page = pages.at(i);
        QVERIFY(page.Landscape());
        QVERIFY(page.Has(QStringLiteral("Страница %1 из %2").arg(i + 1).arg(pages.size())));
        const TPdfPage::TWord* footer = page.Word(QStringLiteral("Страница"));
        // The first "09:00" on the page is taken to be the row of times at its head.
        const TPdfPage::TWord* times = page.Word(QStringLiteral("09:00"));
        QVERIFY(footer && times);
        int onPage = 0;
        // Goes on until the next master's name is not on this page. Each name found must stand
        // below the times and, with its work, above the footer.
        for (;; ++next, ++onPage) {
            const QString number = QStringLiteral("%1").arg(next, 2, 10, QLatin1Char('0'));
            const TPdfPage::TWord* name = page.Word(QStringLiteral("Мастер") + number);
            if (!name)
                break;
            const TPdfPage::TWord* work = page.Word(QStringLiteral("Работа") + number);
            QVERIFY2(work, qPrintable(number));
            QVERIFY(name->top > times->bottom);
            QVERIFY(name->bottom < footer->top && work->bottom < footer->top);
        }
        // Every page carries at least one master.
        QVERIFY2(onPage > 0, qPrintable(page.text));
        // Nothing of the grid reaches into the footer's line.
        for (const TPdfPage::TWord& word : page.words) {
            // Words within one point of the footer's top are taken as the footer line itself and
            // skipped.
            if (qAbs(word.top - footer->top) > 1)
                QVERIFY2(word.bottom < footer->top, qPrintable(word.text));
        }
        // The block's text is cut inside its row: three lines of the four show.
        QVERIFY(page.Has(QStringLiteral("третья строка")));
        QVERIFY(!page.Has(QStringLiteral("четвёртая")));
    }
    // 41 means all 40 masters appeared, in order, each once.
    QCOMPARE(next, 41);
}

VISTEMAR_TEST_MAIN(TestCtlPrint, QCoreApplication)
#include "tst_ctl_print.moc"
