// The schedule read over the real accessibility bus, as a screen reader reads it: a real
// window under Xvfb, the AT-SPI buses of atspi_session.sh, and another process
// (atspi_read.py, Debian's python3-pyatspi) that finds the table, its headers and cells,
// and sees the focus move to the cell the arrow key went to.

#include "accessschedule.h"

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QTabWidget>
#include <QTest>

using namespace vistemar;
using namespace vistemar::test;
using schedtest::kAnnaWork;
using schedtest::kMariaWork;
using schedtest::TAccessSchedule;

namespace {

// The table's changes, taken from the bridge for a while.
QList<int> g_changes; // QAccessibleTableModelChangeEvent::ModelChangeType of each

void seeChange(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::TableModelChanged)
        g_changes << static_cast<QAccessibleTableModelChangeEvent*>(event)->modelChangeType();
}

// The reader: atspi_read.py for this process, its lines as they come.
class TReader
{
public:
    explicit TReader(const QStringList& args)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{test::SourceDir() + QStringLiteral("/ui/atspi_read.py"),
                                    QString::number(QCoreApplication::applicationPid())} +
                            args);
    }
    ~TReader()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits, with the event loop running (the bridge answers the reader from it), for a
    // line that begins with `prefix`, an error or the end; false for the latter two.
    bool waitFor(const QString& prefix, int ms = 60000)
    {
        const QDeadlineTimer deadline(ms);
        for (;;) {
            m_out += QString::fromUtf8(m_process.readAllStandardOutput());
            const QStringList lines = m_out.split(QLatin1Char('\n'));
            for (int i = 0; i + 1 < lines.size(); ++i) { // whole lines only
                if (lines.at(i).startsWith(prefix))
                    return true;
                if (lines.at(i).startsWith(QLatin1String("error ")))
                    return false;
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return m_process.state() == QProcess::NotRunning &&
                       lines.contains(prefix.trimmed());
            m_process.waitForReadyRead(20);
            QCoreApplication::processEvents();
        }
    }
    // The first line beginning with `prefix`, without it.
    QString line(const QString& prefix) const
    {
        for (const QString& l : m_out.split(QLatin1Char('\n'))) {
            if (l.startsWith(prefix))
                return l.mid(prefix.size());
        }
        return QStringLiteral("<none>");
    }
    QString Output() const { return m_out; }

private:
    QProcess m_process;
    QString m_out;
};

} // namespace

class TestScheduleAtspi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tableOverTheBus();
    void dayChangeResets();
    void windows_data();
    void windows();
};

void TestScheduleAtspi::initTestCase()
{
    // Run by atspi_session.sh: without its buses this would test nothing.
    QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
                 qEnvironmentVariable("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") == QLatin1String("1"),
             "run through tests/ui/atspi_session.sh");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestScheduleAtspi::tableOverTheBus()
{
    TAccessSchedule s(QStringLiteral("atspi"));
    QVERIFY(s.focused());
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000); // the bridge is on the bus
    TMCStringGrid& grid = s.grid();
    grid.SetRow(TDayLayout::FixedRows);
    grid.SetCol(5); // Anna, 11:00

    // Cells as (table row, table column): Anna 13:00, Anna's work inside its block,
    // Maria's work; then the Left key goes from Anna's 11:00 into her work.
    TReader reader({QStringLiteral("table"), QStringLiteral("График"), QStringLiteral("0,8"),
                    QStringLiteral("0,2"), QStringLiteral("1,9"), QStringLiteral("--after"),
                    QStringLiteral("0,3")});
    QVERIFY2(reader.waitFor(QStringLiteral("press")), qPrintable(reader.Output()));
    QCOMPARE(reader.line(QStringLiteral("table ")), QStringLiteral("2 18"));
    QCOMPARE(reader.line(QStringLiteral("rowheader 0 ")), QStringLiteral("Иванова Анна"));
    QCOMPARE(reader.line(QStringLiteral("rowheader 1 ")), QStringLiteral("Петрова Мария"));
    QCOMPARE(reader.line(QStringLiteral("colheader 8 ")), QStringLiteral("13:00"));
    QCOMPARE(reader.line(QStringLiteral("colheader 9 ")), QStringLiteral("14:00"));
    QCOMPARE(reader.line(QStringLiteral("cell 0 8 ")),
             QStringLiteral("table cell 8 1 Иванова Анна, 13:00, свободно"));
    QCOMPARE(reader.line(QStringLiteral("cell 0 2 ")),
             QStringLiteral("table cell 0 4 ") + kAnnaWork);
    QCOMPARE(reader.line(QStringLiteral("cell 1 9 ")),
             QStringLiteral("table cell 8 2 ") + kMariaWork);

    // Qt's bridge sends an event only once it has heard, through a bus signal that its event
    // loop delivers, that someone listens for it: give the loop the time to take the signal
    // of the reader's focus listener, else the key's focus change may go unsent.
    QTest::qWait(300);
    QTest::keyClick(&grid, Qt::Key_Left);
    QVERIFY2(reader.waitFor(QStringLiteral("end")), qPrintable(reader.Output()));
    QCOMPARE(reader.line(QStringLiteral("focused ")), QStringLiteral("table cell ") + kAnnaWork);
    QCOMPARE(reader.line(QStringLiteral("state 0 3 ")), QStringLiteral("focused"));
}

// Another day, then the same day read again after the master's hours changed (no text of
// the grid changes, the names do): each is one reset of the whole table, whose old cells
// are gone.
void TestScheduleAtspi::dayChangeResets()
{
    TAccessSchedule s(QStringLiteral("atspi_day"));
    QVERIFY(s.focused());
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
    const QAccessible::Id work = QAccessible::uniqueId(s.cell(2, 0));
    QCOMPARE(QAccessible::accessibleInterface(work)->text(QAccessible::Name), kAnnaWork);

    g_changes.clear();
    QAccessible::UpdateHandler bridge = QAccessible::installUpdateHandler(seeChange);
    QTest::keyClick(&s.grid(), Qt::Key_PageDown);
    QAccessible::installUpdateHandler(bridge);
    QCOMPARE(s.main().ScheduleDate(), kSchedDay.addDays(1));
    QCOMPARE(g_changes, QList<int>{QAccessibleTableModelChangeEvent::ModelReset});
    QCOMPARE(QAccessible::accessibleInterface(work), nullptr);
    const QAccessible::Id free = QAccessible::uniqueId(s.cell(2, 0));
    QCOMPARE(s.cell(2, 0)->text(QAccessible::Name),
             QStringLiteral("Иванова Анна, 10:00, свободно"));

    for (int day = 1; day <= 7; ++day) { // Anna takes the week off
        TParams p;
        p.Set(QStringLiteral("m"), s.Anna);
        p.Set(QStringLiteral("d"), day);
        s.f.dm->DB->Execute(
            QStringLiteral("INSERT INTO tbMstrHrs (Mstr, WDay, Wrk) VALUES (:m, :d, 0)"), p);
    }
    g_changes.clear();
    bridge = QAccessible::installUpdateHandler(seeChange);
    s.main().LoadDay(true, s.main().ScheduleDate());
    QAccessible::installUpdateHandler(bridge);
    QCOMPARE(g_changes, QList<int>{QAccessibleTableModelChangeEvent::ModelReset});
    QCOMPARE(QAccessible::accessibleInterface(free), nullptr);
    QCOMPARE(s.cell(2, 0)->text(QAccessible::Name),
             QStringLiteral("Иванова Анна, 10:00, свободно, мастер не работает"));
}

void TestScheduleAtspi::windows_data()
{
    QTest::addColumn<QString>("window"); // calendar, handbook, notifications
    QTest::addColumn<QString>("role");   // the window's role over the bus
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("expected"); // "role|name|value" of some of its objects

    const QString program = QApplication::applicationDisplayName();
    QTest::newRow("calendar") << QStringLiteral("calendar") << QStringLiteral("dialog") << program
                              << QStringList{QStringLiteral("push button|ОК|"),
                                             QStringLiteral("push button|Отмена|")};
    QTest::newRow("handbook") << QStringLiteral("handbook") << QStringLiteral("dialog")
                              << QStringLiteral("Справочник мастеров")
                              << QStringList{QStringLiteral("push button|Добавить запись|"),
                                             QStringLiteral("text|Быстрый поиск по  <Мастер>|"),
                                             QStringLiteral("table|Справочник мастеров|")};
    QTest::newRow("notifications")
        << QStringLiteral("notifications") << QStringLiteral("frame") << program
        << QStringList{QStringLiteral("table|Уведомления|"),
                       QStringLiteral("label|Отправка сообщений отключена|"),
                       QStringLiteral("push button|Отправить ещё раз|")};
}

// Every control of the window has a name, and every column of its tables a header.
void TestScheduleAtspi::windows()
{
    QFETCH(QString, window);
    QFETCH(QString, role);
    QFETCH(QString, title);
    QFETCH(QStringList, expected);

    TAccessSchedule s(QStringLiteral("atspi_") + window);
    QVERIFY(s.focused());
    TReader reader({QStringLiteral("window"), role, title});
    if (window == QLatin1String("notifications")) {
        s.main().pcMain->setCurrentWidget(s.main().tsNtf);
        QVERIFY2(reader.waitFor(QStringLiteral("end")), qPrintable(reader.Output()));
    } else {
        // The window is modal: read while it is open, then closed.
        bool read = false;
        schedtest::TOnModal onModal([&](QWidget* w) {
            read = reader.waitFor(QStringLiteral("end"));
            w->close();
        });
        if (window == QLatin1String("calendar"))
            QTest::keyClick(&s.grid(), Qt::Key_F4);
        else
            s.main().tbHBClick();
        QCOMPARE(onModal.Count(), 1);
        QVERIFY2(read, qPrintable(reader.Output()));
    }

    static const QStringList controls{
        QStringLiteral("push button"), QStringLiteral("toggle button"),
        QStringLiteral("check box"),   QStringLiteral("radio button"),
        QStringLiteral("combo box"),   QStringLiteral("spin button"),
        QStringLiteral("text"),        QStringLiteral("table"),
        QStringLiteral("page tab"),    QStringLiteral("slider"),
        QStringLiteral("menu item"),   QStringLiteral("label"),
        QStringLiteral("tool bar")};
    QStringList nodes;
    QStringList unnamed;
    for (const QString& line : reader.Output().split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("colheader ")) &&
            line.section(QLatin1Char(' '), 2).isEmpty())
            unnamed << line;
        if (!line.startsWith(QLatin1String("node ")))
            continue;
        const QString node = line.section(QLatin1Char(' '), 2);
        nodes << node;
        const QStringList parts = node.split(QLatin1Char('|'));
        if (controls.contains(parts.value(0)) && parts.value(1).trimmed().isEmpty())
            unnamed << node;
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n')) +
                                           QStringLiteral("\nin:\n") + reader.Output()));
    for (const QString& e : expected)
        QVERIFY2(nodes.contains(e),
                 qPrintable(e + QStringLiteral(" not in:\n") + nodes.join(QLatin1Char('\n'))));
}

VISTEMAR_TEST_MAIN(TestScheduleAtspi, QApplication)
#include "tst_schedatspi.moc"
