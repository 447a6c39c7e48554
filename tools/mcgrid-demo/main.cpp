// Shows TMCStringGrid on its own: a day of 18 half-hour columns under nine time labels,
// a date cell over both header rows, and green blocks of 2 to 6 columns in each row.
#include "ui/mcgrid.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <vector>

using namespace vistemar;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Index 0 is the program itself, so the flag counts only after it and only when a file name
    // follows it; otherwise shotFile stays empty and the window simply runs.
    const qsizetype shotArg = args.indexOf(QStringLiteral("--screenshot"));
    const QString shotFile =
        shotArg > 0 && shotArg + 1 < args.size() ? args[shotArg + 1] : QString();

    // Column 0 holds the masters' names and columns 1 to 18 the half-hour slots; rows 0 and 1 are
    // the header and rows 2 to 41 hold one master each.
    constexpr int Cols = 19;
    constexpr int Rows = 42;
    TMCStringGrid grid;
    grid.setWindowTitle(QStringLiteral("TMCStringGrid"));
    grid.SetFlat(true);
    grid.SetOptions((DefaultGridOptions & ~TGridOptions(goRangeSelect)) | goRowSizing |
                    goColSizing | goColSpanning | goFixedColSizing);
    grid.SetColCount(Cols);
    grid.SetRowCount(Rows);
    grid.SetFixedRows(2);

    // block[c][r]: number of the block a cell belongs to, 0 for a free cell.
    std::vector<std::vector<int>> block(Cols, std::vector<int>(Rows, 0));
    int next = 1;
    for (int r = 2; r < Rows; ++r) {
        grid.SetCells(0, r, QStringLiteral("Мастер %1").arg(r - 1));
        // Blocks start at column 1, 2 or 3 depending on the row and leave two free columns between
        // them: for row 2, c=3 gives len 2+(14+3)%5=4 (columns 3 to 6), then c=9 gives 5 (columns
        // 9 to 13), then c=16 gives 2 (columns 16 and 17).
        for (int c = 1 + r % 3; c < Cols; c += 2) {
            const int len = 2 + (r * 7 + c) % 5;
            // A block must end by column 18, and the first block that would not fit ends the row.
            if (c + len > Cols)
                break;
            for (int k = c; k < c + len; ++k)
                block[k][r] = next;
            grid.SetCells(c, r, QStringLiteral("Клиент %1\n+7 900 %2").arg(next).arg(1000 + next));
            ++next;
            c += len;
        }
    }
    grid.SetCells(0, 0, QStringLiteral("01.03.2024"));
    // k=0 labels column 1, and k=1 to 9 label the even columns 2 to 18.
    for (int k = 0; k <= 9; ++k)
        grid.SetCells(k == 0 ? 1 : 2 * k, 0,
                      QStringLiteral("%1:00").arg(9 + k, 2, 10, QLatin1Char('0')));

    grid.OnMergeCells = [&](TMCStringGrid*, int ACol, int ARow, int& ALeft, int& ATop, int& ARight,
                            int& ABottom) {
        if (ACol == 0 && ARow < 2) {
            ATop = 0;
            ABottom = 1;
        } else if (ARow == 0 && ACol >= 2 && ACol <= Cols - 2) {
            ALeft = ACol % 2 == 0 ? ACol : ACol - 1;
            ARight = ALeft + 1;
        } else if (ACol >= 1 && ARow >= 2 && block[ACol][ARow] != 0) {
            const int id = block[ACol][ARow];
            while (ARight + 1 < Cols && block[ARight + 1][ARow] == id)
                ++ARight;
            while (ALeft - 1 >= 1 && block[ALeft - 1][ARow] == id)
                --ALeft;
        }
    };
    grid.OnDrawCelLText = [&](TMCStringGrid* Sender, int ACol, int ARow, const QRect& ARect,
                              TGridDrawState, QString AText, bool& Handled) {
        TGridCanvas& canvas = Sender->Canvas();
        TTextStyle style = canvas.TextStyle;
        if (ARow < 2) {
            style.Alignment = Qt::AlignHCenter;
            style.Layout = Qt::AlignVCenter;
            style.SingleLine = false;
            style.WordBreak = true;
            if (ACol == 0) {
                canvas.Font.setBold(true);
                canvas.Font.setUnderline(true);
            }
            canvas.TextRect(ARect, ARect.center().x(), ARect.center().y(), AText, style);
        } else {
            // The probe's findWorkBlock looks for pixels of this same green, qRgb(0,128,0), to
            // find a work block.
            if (ACol >= 1 && block[ACol][ARow] != 0) {
                canvas.BrushColor = QColor(0, 128, 0);
                canvas.FillRect(ARect);
                canvas.FontColor = Qt::white;
            }
            style.SingleLine = false;
            style.WordBreak = true;
            canvas.TextRect(ARect, ARect.left() + 3, ARect.top() + 3, AText, style);
        }
        Handled = true;
    };

    // Master rows are three lines high, so the two-line client text fits below the 3-pixel inset.
    const int h = grid.fontMetrics().height();
    grid.SetRowHeights(0, h);
    grid.SetRowHeights(1, h);
    for (int r = 2; r < Rows; ++r)
        grid.SetRowHeights(r, 3 * h);
    grid.SetColWidths(0, 2 * grid.fontMetrics().horizontalAdvance(grid.Cells(0, 0)));
    for (int c = 1; c < Cols; ++c)
        grid.SetColWidths(c, grid.fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 30);
    // Cell (4,3) is the last column of row 3's first block (columns 1 to 4), so the current cell
    // starts inside a merged block.
    grid.SetCol(4);
    grid.SetRow(3);
    grid.resize(1175, 452);
    grid.show();

    if (!shotFile.isEmpty()) {
        // The 300 ms wait lets the grid lay out and paint before it is grabbed; quitting
        // afterwards makes app.exec return.
        QTimer::singleShot(300, &grid, [&] {
            grid.setFocus();
            grid.grab().save(shotFile);
            app.quit();
        });
    }
    return app.exec();
}
