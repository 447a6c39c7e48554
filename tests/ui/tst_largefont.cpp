// The main window with the desktop's font and one half as large again, maximised on a
// 1366 x 768 screen: every text of the schedule, its tool bar, tabs and the notifications
// view is readable (not cut off), and the whole default day fits the window's width.

#include "../data/SchedFixture.h"
#include "core/Clock.h"
#include "core/FontSizes.h"
#include "ui/NtfView.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"
#include "ui/mcgrid.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace vistemar;
using namespace vistemar::test;

namespace {

const QStringList kMasters = {QStringLiteral("Иванова Анна"),
                              QStringLiteral("Константинопольская Александра"),
                              QStringLiteral("Ли")};

// The width a text of the header takes in a block of the grid's columns.
int blockWidth(const TMCStringGrid& grid, int left, int right)
{
    int width = 0;
    for (int c = left; c <= right; ++c)
        width += grid.ColWidths(c);
    return width;
}

} // namespace

class TestLargeFont : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void everyTextReadable_data();
    void everyTextReadable();

private:
    QFont m_desktopFont;
};

void TestLargeFont::initTestCase()
{
    m_desktopFont = QApplication::font();
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(screen->geometry().size(), QSize(1366, 768));
}

void TestLargeFont::cleanup()
{
    QApplication::setFont(m_desktopFont);
    Clock::ClearFixedNow();
}

void TestLargeFont::everyTextReadable_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("desktop font") << 1.0;
    QTest::newRow("150 %") << 1.5;
}

void TestLargeFont::everyTextReadable()
{
    QFETCH(double, scale);
    QFont font = m_desktopFont;
    font.setPointSizeF(m_desktopFont.pointSizeF() * scale);
    QApplication::setFont(font);

    TSchedFixture f(QStringLiteral("largefont-%1").arg(int(scale * 100)));
    QVector<int> masters;
    for (const QString& name : kMasters)
        masters << f.AddMaster(name);
    f.StoreWork(masters.at(0), hourOf(9), hourOf(11), QStringLiteral("Стрижка и укладка"));
    Clock::SetFixedNow(hourOf(8));
    TDMUi ui(*f.dm);
    TfrmMain main(*f.dm, ui);
    main.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QTRY_VERIFY(main.width() > 1300);

    TMCStringGrid& grid = *main.Grid;
    QCOMPARE(grid.font().pointSizeF(), font.pointSizeF());
    const QFontMetrics fm(grid.font());
    QCOMPARE(grid.RowCount(), kMasters.size() + 2);

    // The header: the date (bold, underlined) and every time label within its block.
    QFont bold = grid.font();
    bold.setBold(true);
    bold.setUnderline(true);
    QVERIFY2(QFontMetrics(bold).horizontalAdvance(grid.Cells(0, 0)) <= grid.ColWidths(0),
             qPrintable(grid.Cells(0, 0)));
    int labels = 0;
    for (int c = 1; c < grid.ColCount(); ++c) {
        const QString label = grid.Cells(c, 0);
        if (label.isEmpty())
            continue;
        const auto [left, right] = main.Day.LabelBlock(c);
        if (left != c)
            continue; // the grid gives a block's text for each of its cells
        ++labels;
        QVERIFY2(fm.horizontalAdvance(label) + 2 * CellTextMargin <= blockWidth(grid, left, right),
                 qPrintable(label));
        QVERIFY(grid.RowHeights(0) >= fm.height());
    }
    QCOMPARE(labels, 10); // 09:00 to 18:00

    // The masters' names, wrapped at their spaces as the grid paints them.
    for (int r = 2; r < grid.RowCount(); ++r) {
        const QString name = grid.Cells(0, r);
        const QRect room(0, 0, grid.ColWidths(0) - CellTextMargin, grid.RowHeights(r) - 3);
        const QRect used = fm.boundingRect(room, Qt::AlignLeft | Qt::TextWordWrap, name);
        QVERIFY2(used.width() <= room.width() && used.height() <= room.height(), qPrintable(name));
    }
    // The work's text takes at least three lines of its row.
    QVERIFY(grid.RowHeights(2) >= 3 * fm.height());

    // The whole day in the maximised window: the last column inside the viewport.
    const int lastRight = blockWidth(grid, 0, grid.ColCount() - 1);
    QVERIFY2(lastRight <= grid.viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(lastRight).arg(grid.viewport()->width())));
    QCOMPARE(grid.horizontalScrollBar()->maximum(), 0);

    // The tool bar's icons grow with the font; every button shows its whole icon and lies
    // within the bar.
    QVERIFY(main.tbMain->iconSize().height() >= fm.height());
    const auto buttons = main.tbMain->findChildren<QToolButton*>();
    QVERIFY(!buttons.isEmpty());
    for (const QToolButton* b : buttons) {
        if (!b->isVisible())
            continue;
        QVERIFY2(b->height() >= b->iconSize().height() + 2 &&
                     b->iconSize() == main.tbMain->iconSize(),
                 qPrintable(b->objectName()));
        QVERIFY2(main.tbMain->rect().contains(b->geometry()), qPrintable(b->objectName()));
    }
    // The tabs: icon and text within each tab.
    const QTabBar* tabs = main.pcMain->tabBar();
    QCOMPARE(tabs->iconSize(), main.tbMain->iconSize());
    for (int i = 0; i < tabs->count(); ++i)
        QVERIFY2(tabs->tabRect(i).width() >=
                     tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) +
                         tabs->iconSize().width(),
                 qPrintable(tabs->tabText(i)));

    // The notifications view: its countdown, its tool bar and every column's title.
    main.pcMain->setCurrentIndex(1);
    const auto* ntf = main.findChild<TNtfView*>();
    QVERIFY(ntf);
    QTRY_VERIFY(ntf->isVisible());
    QVERIFY2(ntf->lbNtfTmr->fontMetrics().horizontalAdvance(ntf->lbNtfTmr->text()) <=
                 ntf->lbNtfTmr->width(),
             qPrintable(ntf->lbNtfTmr->text()));
    QVERIFY(ntf->tbNft->height() >= ntf->lbNtfTmr->sizeHint().height());
    const QHeaderView* header = ntf->dbgNtf->horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
        const QString title = ntf->dbgNtf->model()->headerData(c, Qt::Horizontal).toString();
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin);
        QVERIFY2(header->fontMetrics().horizontalAdvance(title) + 2 * margin <=
                     header->sectionSize(c),
                 qPrintable(title));
    }
    QVERIFY(ntf->dbgNtf->verticalHeader()->defaultSectionSize() >= fm.height());
}

int main(int argc, char** argv)
{
    vistemar::test::PrepareEnvironment();
    // A 1366 x 768 screen for the offscreen platform.
    const QString config = vistemar::test::TempDir() + QStringLiteral("/screen.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1366, "height": 768,
                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", (QStringLiteral("offscreen:configfile=") + config).toLocal8Bit());
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestLargeFont tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_largefont.moc"
