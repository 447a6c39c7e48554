// Full repaints per second of a schedule-like merged-cell grid (200 rows of masters, 19
// columns, many blocks) against the same grid with spanning off, on the offscreen platform.
// Prints both rates and their ratio for a window-sized view and for the whole grid; exits
// with 1 when a ratio reaches the target of 1.5.

#include "ui/mcgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vistemar;

namespace {

constexpr int Cols = 19;
constexpr int Masters = 200;
constexpr int Rows = Masters + 2;
constexpr double Target = 1.5;

// A day grid as the schedule builds it: a date cell over both header rows, time labels
// over pairs of columns, masters' names, and works as blocks of 2 to 6 columns.
class DayGrid
{
public:
    explicit DayGrid(bool ASpanning)
        : m_block(std::size_t(Cols) * Rows, 0)
    {
        grid.SetFlat(true);
        grid.SetOptions((DefaultGridOptions & ~TGridOptions(goRangeSelect)) | goRowSizing |
                        goColSizing | goFixedColSizing |
                        (ASpanning ? goColSpanning : TGridOption(0)));
        grid.SetColCount(Cols);
        grid.SetRowCount(Rows);
        grid.SetFixedRows(2);
        grid.SetCells(0, 0, QStringLiteral("01.03.2024"));
        for (int k = 0; k <= 9; ++k)
            grid.SetCells(k == 0 ? 1 : 2 * k, 0,
                          QStringLiteral("%1:00").arg(9 + k, 2, 10, QLatin1Char('0')));
        unsigned seed = 12345;
        const auto next = [&seed](unsigned AModulo) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % AModulo;
        };
        int id = 1;
        for (int r = 2; r < Rows; ++r) {
            grid.SetCells(0, r, QStringLiteral("Мастер %1").arg(r - 1));
            int c = 1 + int(next(2));
            while (true) {
                const int len = 2 + int(next(5));
                if (c + len > Cols)
                    break;
                for (int k = c; k < c + len; ++k)
                    block(k, r) = id;
                grid.SetCells(
                    c, r, QStringLiteral("Клиент %1 — стрижка\n+7 900 %2").arg(id).arg(1000 + id));
                ++id;
                c += len + int(next(3));
            }
        }
        grid.OnMergeCells = [this](TMCStringGrid*, int ACol, int ARow, int& ALeft, int& ATop,
                                   int& ARight, int& ABottom) {
            if (ACol == 0 && ARow < 2) {
                ATop = 0;
                ABottom = 1;
            } else if (ARow == 0 && ACol >= 2 && ACol <= Cols - 2) {
                ALeft = ACol % 2 == 0 ? ACol : ACol - 1;
                ARight = ALeft + 1;
            } else if (ACol >= 1 && ARow >= 2 && block(ACol, ARow) != 0) {
                const int work = block(ACol, ARow);
                while (ARight + 1 < Cols && block(ARight + 1, ARow) == work)
                    ++ARight;
                while (ALeft - 1 >= 1 && block(ALeft - 1, ARow) == work)
                    --ALeft;
            }
        };
        grid.OnDrawCelLText = [this](TMCStringGrid* Sender, int ACol, int ARow, const QRect& ARect,
                                     TGridDrawState, QString AText, bool& Handled) {
            TGridCanvas& canvas = Sender->Canvas();
            TTextStyle style = canvas.TextStyle;
            style.SingleLine = false;
            style.WordBreak = true;
            if (ARow < 2) {
                style.Alignment = Qt::AlignHCenter;
                style.Layout = Qt::AlignVCenter;
                if (ACol == 0) {
                    canvas.Font.setBold(true);
                    canvas.Font.setUnderline(true);
                }
                canvas.TextRect(ARect, ARect.center().x(), ARect.center().y(), AText, style);
            } else {
                if (block(ACol, ARow) != 0) {
                    canvas.BrushColor = QColor(0, 128, 0);
                    canvas.FillRect(ARect);
                    canvas.FontColor = Qt::white;
                }
                canvas.TextRect(ARect, ARect.left() + 3, ARect.top() + 3, AText, style);
            }
            Handled = true;
        };
        const QFontMetrics fm = grid.fontMetrics();
        const int h = fm.height();
        grid.SetRowHeights(0, h);
        grid.SetRowHeights(1, h);
        for (int r = 2; r < Rows; ++r)
            grid.SetRowHeights(r, 3 * h);
        grid.SetColWidths(0, 2 * fm.horizontalAdvance(grid.Cells(0, 0)));
        for (int c = 1; c < Cols; ++c)
            grid.SetColWidths(c, fm.horizontalAdvance(QStringLiteral("00:00")) + 30);
        grid.SetCol(4);
        grid.SetRow(10);
    }

    QSize wholeSize() const
    {
        const QRect all = grid.RangeRect(0, 0, Cols - 1, Rows - 1);
        return {all.width() + 2 * grid.frameWidth(), all.height() + 2 * grid.frameWidth()};
    }

    // Repaints per second over about ASeconds.
    double measure(double ASeconds)
    {
        QImage image(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        grid.viewport()->render(&image); // warm up
        QElapsedTimer timer;
        timer.start();
        int frames = 0;
        while (timer.nsecsElapsed() < qint64(ASeconds * 1e9)) {
            grid.viewport()->render(&image);
            ++frames;
        }
        return frames / (double(timer.nsecsElapsed()) / 1e9);
    }

    TMCStringGrid grid;

private:
    int& block(int ACol, int ARow) { return m_block[std::size_t(ARow) * Cols + ACol]; }
    std::vector<int> m_block; // number of the work in each cell, 0 for a free cell
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 1.0;

    DayGrid spanning(true);
    DayGrid plain(false);
    struct View
    {
        const char* name;
        QSize size;
    };
    const View views[] = {{"window 1175x426", QSize(1175, 426)},
                          {"whole grid", spanning.wholeSize()}};

    std::printf("%-24s %14s %14s %8s\n", "view", "spanning /s", "plain /s", "ratio");
    bool met = true;
    for (const View& view : views) {
        spanning.grid.resize(view.size);
        plain.grid.resize(view.size);
        spanning.grid.show();
        plain.grid.show();
        QApplication::processEvents();
        // Alternate the two grids and keep each one's best round, so that a busy moment
        // of the machine does not decide the ratio.
        double bestSpanning = 0;
        double bestPlain = 0;
        for (int round = 0; round < 3; ++round) {
            bestSpanning = std::max(bestSpanning, spanning.measure(seconds / 3));
            bestPlain = std::max(bestPlain, plain.measure(seconds / 3));
        }
        const double ratio = bestPlain / bestSpanning; // time per repaint, spanning / plain
        met = met && ratio < Target;
        std::printf("%-24s %14.1f %14.1f %8.2f\n", view.name, bestSpanning, bestPlain, ratio);
    }
    std::printf("target: ratio below %.1f — %s\n", Target, met ? "met" : "NOT met");
    return met ? 0 : 1;
}
