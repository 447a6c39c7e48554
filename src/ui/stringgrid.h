#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class QLineEdit;
class QPainter;

namespace vistemar {

// Behaviour switches of a grid.
enum TGridOption : unsigned {
    goFixedVertLine = 0x0001,  // vertical lines between fixed cells
    goFixedHorzLine = 0x0002,  // horizontal lines between fixed cells
    goVertLine = 0x0004,       // vertical lines between the other cells
    goHorzLine = 0x0008,       // horizontal lines between the other cells
    goRangeSelect = 0x0010,    // a rectangle of cells can be selected (Shift, dragging)
    goRowSizing = 0x0020,      // row borders can be dragged in the fixed columns
    goColSizing = 0x0040,      // column borders can be dragged in the fixed rows
    goEditing = 0x0080,        // cells can be edited in place
    goSmoothScroll = 0x0100,   // scrolling by pixels instead of whole columns and rows
    goFixedColSizing = 0x0200, // with goColSizing, fixed columns can be resized too
    goColSpanning = 0x0400,    // cells may extend over their neighbours (see TMCStringGrid)
};
Q_DECLARE_FLAGS(TGridOptions, TGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridOptions)

// The options a new grid starts with.
constexpr TGridOptions DefaultGridOptions = TGridOptions(goFixedVertLine) | goFixedHorzLine |
                                            goVertLine | goHorzLine | goRangeSelect |
                                            goSmoothScroll;

// How a cell is painted.
enum TGridDrawStateFlag : unsigned {
    gdSelected = 0x1, // inside the selection (the current cell always is)
    gdFocused = 0x2,  // the current cell
    gdFixed = 0x4,    // a cell of a fixed row or column
};
Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TGridDrawState)

// A cell: X is the column, Y the row.
struct TGridCoord
{
    int X = -1;
    int Y = -1;
    friend bool operator==(const TGridCoord&, const TGridCoord&) = default;
};

// A rectangle of cells, bounds inclusive.
struct TGridRect
{
    int Left = -1;
    int Top = -1;
    int Right = -1;
    int Bottom = -1;
    bool Contains(int ACol, int ARow) const
    {
        return ACol >= Left && ACol <= Right && ARow >= Top && ARow <= Bottom;
    }
    friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

// How TGridCanvas::TextRect lays out a text.
struct TTextStyle
{
    Qt::Alignment Alignment = Qt::AlignLeft; // horizontal: AlignLeft, AlignHCenter, AlignRight
    Qt::Alignment Layout = Qt::AlignVCenter; // vertical: AlignTop, AlignVCenter, AlignBottom
    bool SingleLine = true;                  // line breaks are shown as blanks
    bool WordBreak = false;                  // long lines wrap at word boundaries
    bool Clipping = true;                    // nothing is drawn outside the text's box
};

// The drawing surface of the cell being painted. The grid prepares it for every cell
// (PrepareCanvas): background colour, font, text colour and text style follow the cell's
// draw state. It paints only while the grid paints; outside of that its calls do nothing.
class TGridCanvas
{
public:
    QColor BrushColor; // background used by FillRect
    QColor FontColor;  // text colour used by TextRect
    QFont Font;        // font used by TextRect
    TTextStyle TextStyle;

    // The painter of the running paint, clipped to the visible part of the grid band the
    // cell lies in; null outside painting.
    QPainter* Painter() const { return m_painter; }

    void FillRect(const QRect& ARect) const;
    // Draws the text in ARect with the canvas's (or the given) text style. X and Y are
    // where a left-aligned or top-aligned text starts; centred and right- or
    // bottom-aligned texts are placed within the whole of ARect.
    void TextRect(const QRect& ARect, int X, int Y, const QString& AText) const;
    void TextRect(const QRect& ARect, int X, int Y, const QString& AText,
                  const TTextStyle& AStyle) const;

private:
    friend class TStringGrid;
    QPainter* m_painter = nullptr;
};

// A grid of texts that paints itself: fixed rows and columns that stay in place while the
// rest scrolls, a current cell moved by mouse and keyboard, an optional range selection,
// column and row sizing by dragging borders in the fixed cells, an optional in-place
// editor, and grouping of changes between BeginUpdate and EndUpdate.
//
// Geometry is in pixels of the viewport ("client coordinates"). Column c occupies
// ColWidths(c) pixels including its grid line, which is the last pixel column of the cell;
// rows likewise. Cells outside the grid read as empty, and writes to them are ignored.
//
// Events are single handlers (std::function) that the owner assigns, called synchronously
// on the GUI thread; an unassigned handler is skipped. The protected virtual operations are
// the points where derived grids change behaviour.
class TStringGrid : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TStringGrid(QWidget* AOwner = nullptr);
    ~TStringGrid() override;

    int ColCount() const { return m_colCount; }
    void SetColCount(int AValue);
    int RowCount() const { return m_rowCount; }
    void SetRowCount(int AValue);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int AValue); // at most ColCount
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int AValue); // at most RowCount

    int DefaultColWidth() const { return m_defaultColWidth; }
    void SetDefaultColWidth(int AValue); // also gives every column that width
    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void SetDefaultRowHeight(int AValue); // also gives every row that height
    int ColWidths(int ACol) const;
    void SetColWidths(int ACol, int AValue); // negative widths count as 0
    int RowHeights(int ARow) const;
    void SetRowHeights(int ARow, int AValue);

    TGridOptions Options() const { return m_options; }
    void SetOptions(TGridOptions AValue);
    // Fixed cells drawn with plain lines instead of a raised look.
    bool Flat() const { return m_flat; }
    void SetFlat(bool AValue);

    // The text of a cell as the grid reads it (GetCells).
    QString Cells(int ACol, int ARow) const { return GetCells(ACol, ARow); }
    void SetCells(int ACol, int ARow, const QString& AValue);
    void Clean(); // empties every cell
    void Clear(); // empties every cell and removes all rows and columns but the fixed ones

    // The current cell; -1 when the grid has no cell outside the fixed rows and columns.
    // The setters do not consult SelectCell; they clamp to the non-fixed cells.
    int Col() const { return m_col; }
    void SetCol(int AValue);
    int Row() const { return m_row; }
    void SetRow(int AValue);
    // The selected cells: the current cell, or with goRangeSelect the rectangle between
    // the current cell and the cell where the selection began.
    TGridRect Selection() const;

    // The first scrolled column and row in view (even partly), and the number of scrolled
    // columns and rows that are wholly in view.
    int LeftCol() const;
    void SetLeftCol(int AValue);
    int TopRow() const;
    void SetTopRow(int AValue);
    int VisibleColCount() const;
    int VisibleRowCount() const;

    // The cell's rectangle in client coordinates (CellExtent may widen it); also for cells
    // out of view, whose rectangles lie outside the viewport or under the fixed cells.
    QRect CellRect(int ACol, int ARow) const;
    // From the left edge of column ALeft to the right edge of column ARight, and from the
    // top edge of row ATop to the bottom edge of row ABottom, in client coordinates.
    QRect RangeRect(int ALeft, int ATop, int ARight, int ABottom) const;
    // The cell under a client point; -1 for a coordinate beside all columns or rows.
    void MouseToCell(int X, int Y, int& ACol, int& ARow) const;
    TGridCoord MouseCoord(int X, int Y) const;
    QPoint ScreenToClient(const QPoint& AGlobal) const;

    // Between the first BeginUpdate and the last EndUpdate nothing is painted and the
    // scroll bars are not recomputed; the last EndUpdate repaints the grid once.
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }
    void InvalidateGrid();
    void InvalidateCell(int ACol, int ARow);

    // The in-place editor (goEditing): shown by F2, Enter, typing or a double click on the
    // current cell; Enter or leaving the cell stores its text, Escape drops it.
    bool EditorMode() const { return m_editing; }
    void SetEditorMode(bool AValue);
    QLineEdit* Editor() const { return m_editor; }

    // Valid while the grid paints (inside cell painting and its handlers).
    const TGridCanvas& Canvas() const { return m_canvas; }
    TGridCanvas& Canvas() { return m_canvas; }

    TTextStyle DefaultTextStyle; // the text style PrepareCanvas gives every cell
    QColor GridLineColor{192, 192, 192};
    QColor FixedGridLineColor{128, 128, 128};

    std::function<void(TStringGrid* Sender)> OnDblClick;
    std::function<void(TStringGrid* Sender, Qt::KeyboardModifiers Shift, int X, int Y)> OnMouseMove;
    // A click on a fixed cell (press and release on the same cell, not a border drag):
    // IsColumn for a cell of a fixed row, Index its column; otherwise Index is the row.
    std::function<void(TStringGrid* Sender, bool IsColumn, int Index)> OnHeaderClick;
    // Repeatedly while a border is dragged, then once at its release.
    std::function<void(TStringGrid* Sender, bool IsColumn, int AIndex, int ASize)> OnHeaderSizing;
    std::function<void(TStringGrid* Sender, bool IsColumn, int AIndex)> OnHeaderSized;
    // After the current cell or the selection changed.
    std::function<void(TStringGrid* Sender, int ACol, int ARow)> OnSelection;
    // Asked before the current cell moves by mouse or keyboard.
    std::function<void(TStringGrid* Sender, int ACol, int ARow, bool& CanSelect)> OnSelectCell;
    std::function<void(TStringGrid* Sender, int ACol, int ARow, QString& Value)> OnGetEditText;
    std::function<void(TStringGrid* Sender, int ACol, int ARow, const QString& Value)>
        OnSetEditText;
    // The name a screen reader gives a cell; for a fixed cell the name of its header (a
    // fixed column's cell names its row, a fixed row's cell its column). Unassigned: the
    // cell's text, a header's fixed cells' texts joined.
    std::function<QString(TStringGrid* Sender, int ACol, int ARow)> OnAccessibleName;
    QString AccessibleName(int ACol, int ARow) const;
    // What OnAccessibleName says changed without the cells' texts: screen readers read the
    // grid again (one reset, at the last EndUpdate when inside an update).
    void AccessibleChanged() { accessibleChanged(); }

protected:
    // The text of a cell; here the stored text.
    virtual QString GetCells(int ACol, int ARow) const;
    // The rectangle a cell is painted in and invalidated with; ARect holds the cell's own
    // rectangle on entry.
    virtual void CellExtent(int ACol, int ARow, QRect& ARect) const;
    // Sets up Canvas() for one cell.
    virtual void PrepareCanvas(int ACol, int ARow, TGridDrawState AState);
    // Paints the text of one cell, inset by CellPadding.
    virtual void DrawCellText(int ACol, int ARow, const QRect& ARect, TGridDrawState AState,
                              const QString& AText);
    // The editor's initial text: the cell text, then OnGetEditText.
    virtual QString GetEditText(int ACol, int ARow) const;
    // Stores an edited text, then raises OnSetEditText.
    virtual void SetEditText(int ACol, int ARow, const QString& AValue);
    // Places and shows the editor over the current cell; called again to follow the cell
    // when the grid scrolls or resizes while editing.
    virtual void EditorShow(bool ASelectAll);
    // A border is being dragged: raises OnHeaderSizing.
    virtual void HeaderSizing(bool IsColumn, int AIndex, int ASize);
    // Moves the current cell by keyboard: relative by (DCol, DRow), or to the cell
    // (DCol, DRow). The target is kept within the non-fixed cells; when SelectCell refuses
    // it, the move goes on in the same direction. False when no cell could be selected.
    virtual bool MoveNextSelectable(bool Relative, int DCol, int DRow);
    // The current cell or the selection changed: raises OnSelection.
    virtual void NotifySelection(int ACol, int ARow);
    // Whether a cell may become current: OnSelectCell, true when unassigned.
    virtual bool SelectCell(int ACol, int ARow);

    TGridDrawState GetGridDrawState(int ACol, int ARow) const;
    // True while the user extends a range selection (dragging, or Shift with a key).
    bool IsRangeSelecting() const { return m_state == State::Selecting || m_keyExtending; }

    static constexpr int CellPadding = 3; // text inset from a cell's left and top edges

    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void scrollContentsBy(int DX, int DY) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    enum class State { Normal, Selecting, ColSizing, RowSizing, HeaderClicking };
    struct Band // a run of columns (or rows) painted within client pixels [From, To)
    {
        int First;
        int Last;
        int From;
        int To;
    };

    bool validCell(int ACol, int ARow) const;
    const std::vector<int>& colStarts() const;
    const std::vector<int>& rowStarts() const;
    int offsetX() const;
    int offsetY() const;
    int colX(int ACol) const;
    int rowY(int ARow) const;
    int colAt(int X) const;
    int rowAt(int Y) const;
    int firstScrolledAt(const std::vector<int>& AStarts, int AFixed, int ACount, int APos) const;

    void drawRow(int ARow, int AFirstCol, int ALastCol);
    void drawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState);
    void drawCellGrid(const QRect& ARect, TGridDrawState AState);
    void drawFocusRect(QPainter& APainter);

    void resizeCells(int ACols, int ARows);
    void normalizeCurrent();
    void setCurrent(int ACol, int ARow, bool AKeepAnchor);
    void moveTo(int ACol, int ARow, bool AKeepAnchor);
    void scrollIntoView(int ACol, int ARow);
    void updateScrollBars();
    void layoutChanged();
    void invalidateRect(const QRect& ARect);
    void invalidateFrom(bool IsColumn, int AIndex);

    bool sizingBorderAt(const QPoint& APos, bool& IsColumn, int& AIndex) const;
    void updateHoverCursor(const QPoint& APos);

    void showEditor(const QString* ATypedText);
    void hideEditor(bool AStore);

    // Screen readers (GridAccessible.cpp): the contents changed (a model reset, sent at once
    // or at the last EndUpdate); the current cell moved or the grid took the focus.
    void accessibleChanged();
    void flushAccessible();
    void accessibleCurrent();
    bool m_accessibleChanged = false;

    int m_colCount = 5;
    int m_rowCount = 5;
    int m_fixedCols = 1;
    int m_fixedRows = 1;
    int m_defaultColWidth = 64;
    int m_defaultRowHeight = 24;
    std::vector<int> m_colWidths;
    std::vector<int> m_rowHeights;
    mutable std::vector<int> m_colStarts; // m_colStarts[c]: sum of the widths before c
    mutable std::vector<int> m_rowStarts;
    mutable bool m_colStartsDirty = true;
    mutable bool m_rowStartsDirty = true;
    std::vector<QString> m_cells; // row by row

    TGridOptions m_options = DefaultGridOptions;
    bool m_flat = false;

    int m_col = -1;
    int m_row = -1;
    TGridCoord m_anchor; // where the range selection began

    State m_state = State::Normal;
    bool m_keyExtending = false;
    QPoint m_pressPos;
    int m_sizingIndex = -1;
    int m_sizingStart = 0;
    TGridCoord m_clickCell;
    bool m_sizingCursor = false;

    int m_updateCount = 0;
    bool m_layoutPending = false;

    QLineEdit* m_editor = nullptr;
    bool m_editing = false;
    TGridCoord m_editCell;

    TGridCanvas m_canvas;
};

} // namespace vistemar
