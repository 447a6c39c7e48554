// The string grids as accessible tables: the table over the grid widget, its cells and
// header cells, the factory, and the grid's events for screen readers.

#include "ui/GridAccessible.h"

#include "ui/mcgrid.h"
#include "ui/stringgrid.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWindow>
#include <algorithm>

namespace vistemar {

namespace {

// The block of merged cells a cell belongs to (the cell alone in a plain grid).
TGridRect blockOf(const TStringGrid& grid, int col, int row)
{
    // The block starts as the cell alone and only a TMCStringGrid widens it, so a plain
    // TStringGrid always gives a one-cell block; in a merged grid a cell at column 3 inside a
    // block spanning columns 2 to 4 gets Left 2 and Right 4.
    TGridRect block{col, row, col, row};
    if (const auto* mc = qobject_cast<const TMCStringGrid*>(&grid))
        mc->GetMergeRect(col, row, block.Left, block.Top, block.Right, block.Bottom);
    return block;
}

// The kind is shifted into the top bits of the cache key in cached(), so a cell and a header at
// the same coordinates get separate entries.
enum class TCellKind : quint64 { Cell = 0, RowHeader = 1, ColumnHeader = 2 };

// A cell or header cell of a grid, by its grid coordinates (a block by its top-left cell).
class TGridCellBase : public QAccessibleInterface
{
public:
    TGridCellBase(TStringGrid* grid, int col, int row)
        : m_grid(grid)
        , m_col(col)
        , m_row(row)
    {}

    // The QPointer turns null once the grid is destroyed, and the counts are read live because a
    // cached interface can outlast a shrinking of the grid; every other method tests this before
    // it touches the grid.
    bool isValid() const override
    {
        return m_grid && m_col < m_grid->ColCount() && m_row < m_grid->RowCount();
    }
    // No object of its own: events name the interface (by its id), not the grid.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_grid ? m_grid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        // The factory below makes this a TGridTable for any TStringGrid, which table() and the
        // header lookups rely on.
        return m_grid ? QAccessible::queryAccessibleInterface(m_grid) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        // Only the name is given; description, value and the other texts stay empty.
        if (t != QAccessible::Name || !isValid())
            return {};
        return m_grid->AccessibleName(m_col, m_row);
    }
    void setText(QAccessible::Text, const QString&) override {}
    // RangeRect is in viewport coordinates and covers the whole block, so a merged cell reports
    // one rectangle spanning all its columns and rows, mapped to screen coordinates as the
    // accessibility API expects.
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const TGridRect b = block();
        const QRect r = m_grid->RangeRect(b.Left, b.Top, b.Right, b.Bottom);
        return QRect(m_grid->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    int Col() const { return m_col; }
    int Row() const { return m_row; }

protected:
    TGridRect block() const { return blockOf(*m_grid, m_col, m_row); }
    // A cell counts as on screen when any part of its block overlaps the viewport, so a block half
    // scrolled out is not reported as offscreen.
    bool inView() const
    {
        const TGridRect b = block();
        return m_grid->viewport()->rect().intersects(
            m_grid->RangeRect(b.Left, b.Top, b.Right, b.Bottom));
    }

    QPointer<TStringGrid> m_grid;
    int m_col;
    int m_row;
};

// A header cell: a fixed column's cell names a row, a fixed row's cell a column.
class TGridHeaderCell : public TGridCellBase
{
public:
    TGridHeaderCell(TStringGrid* grid, int col, int row, bool isColumn)
        : TGridCellBase(grid, col, row)
        , m_isColumn(isColumn)
    {}
    QAccessible::Role role() const override
    {
        return m_isColumn ? QAccessible::ColumnHeader : QAccessible::RowHeader;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        // The offscreen test dereferences the grid, so it only runs on a valid header.
        s.offscreen = isValid() && !inView();
        return s;
    }

private:
    bool m_isColumn;
};

class TGridTable;

// A cell of the scrolled part; a block of merged cells is one cell spanning its columns.
class TGridCell : public TGridCellBase,
                  public QAccessibleTableCellInterface,
                  public QAccessibleActionInterface
{
public:
    using TGridCellBase::TGridCellBase;

    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        s.focusable = true;
        s.selectable = true;
        // Editability follows the grid's goEditing option, not the single cell.
        s.readOnly = !m_grid->Options().testFlag(goEditing);
        s.selected = isSelected();
        // A cell is reported focused only when it is selected, the grid has keyboard focus and the
        // current cell lies anywhere in its block.
        s.focused = s.selected && m_grid->hasFocus() && isCurrent();
        s.offscreen = !inView();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override
    {
        if (!isValid())
            return false;
        const TGridRect sel = m_grid->Selection();
        const TGridRect b = block();
        // A negative Left means there is no selection; otherwise the block counts as selected on
        // any overlap, e.g. a block over columns 2 to 4 is selected by a selection over columns 4
        // to 6.
        return sel.Left >= 0 && b.Left <= sel.Right && b.Right >= sel.Left && b.Top <= sel.Bottom &&
               b.Bottom >= sel.Top;
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    // Indices count from the first scrolled column (row): column 3 in a grid with one fixed column
    // is table column 2.
    int columnIndex() const override { return isValid() ? m_col - m_grid->FixedCols() : -1; }
    int rowIndex() const override { return isValid() ? m_row - m_grid->FixedRows() : -1; }
    // Invalid cells report an extent of 1, never 0; a block over columns 2 to 4 gives 4 - 2 + 1 =
    // 3.
    int columnExtent() const override
    {
        if (!isValid())
            return 1;
        const TGridRect b = block();
        return b.Right - b.Left + 1;
    }
    int rowExtent() const override
    {
        if (!isValid())
            return 1;
        const TGridRect b = block();
        return b.Bottom - b.Top + 1;
    }
    QAccessibleInterface* table() const override { return parent(); }

    // QAccessibleActionInterface: the cell can be made the current one.
    QStringList actionNames() const override { return {setFocusAction()}; }
    // Focus is set before SetRow and SetCol so the move happens in a focused grid; invalid cells
    // and unknown action names do nothing.
    void doAction(const QString& name) override
    {
        if (name != setFocusAction() || !isValid())
            return;
        m_grid->setFocus(Qt::OtherFocusReason);
        m_grid->SetRow(m_row);
        m_grid->SetCol(m_col);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // For a merged block the current cell may be any of its cells, not just the top-left one.
    bool isCurrent() const
    {
        const TGridRect b = block();
        return b.Contains(m_grid->Col(), m_grid->Row());
    }
};

// The grid as a table. Cells are made when asked for and kept, by kind and grid
// coordinates, until the contents change.
class TGridTable : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit TGridTable(TStringGrid* grid)
        : QAccessibleWidget(grid, QAccessible::Table)
    {}
    // The registered cell interfaces are owned through their ids, so they are deleted together
    // with the table.
    ~TGridTable() override { forget(); }

    TStringGrid* grid() const { return static_cast<TStringGrid*>(object()); }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Every scrolled position counts as a child, even inside a merged block; child() then returns
    // the same block interface for each position it covers.
    int childCount() const override { return rowCount() * columnCount(); }
    QAccessibleInterface* child(int index) const override
    {
        const int cols = columnCount();
        if (index < 0 || cols == 0 || index >= childCount())
            return nullptr;
        // Children run row by row: index 7 with 3 columns is row 7 / 3 = 2, column 7 % 3 = 1.
        return cellAt(index / cols, index % cols);
    }
    int indexOfChild(const QAccessibleInterface* iface) const override
    {
        // Header cells are not TGridCell and so give -1, as do cells of another table.
        const auto* cell = dynamic_cast<const TGridCell*>(iface);
        if (!cell || !cell->isValid() || cell->parent() != this)
            return -1;
        // A block's index comes from its cached top-left scrolled cell, so all positions of one
        // block map back to that single index.
        return cell->rowIndex() * columnCount() + cell->columnIndex();
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint p = grid()->viewport()->mapFromGlobal(QPoint(x, y));
        int col = -1;
        int row = -1;
        grid()->MouseToCell(p.x(), p.y(), col, row);
        // Points over the fixed cells come out as negative table indices, which cellAt rejects
        // with null.
        return cellAt(row - grid()->FixedRows(), col - grid()->FixedCols());
    }
    QAccessibleInterface* focusChild() const override
    {
        if (!grid()->hasFocus())
            return nullptr;
        return cellAt(grid()->Row() - grid()->FixedRows(), grid()->Col() - grid()->FixedCols());
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return nullptr;
        // All positions of a merged block are keyed by the same cell, so they share one interface;
        // a block over columns 0 to 2 with one fixed column is keyed at column 1.
        const TGridRect b =
            blockOf(*grid(), column + grid()->FixedCols(), row + grid()->FixedRows());
        // A block reaching into the fixed cells is read from its first scrolled cell.
        return cached(TCellKind::Cell, std::max(b.Left, grid()->FixedCols()),
                      std::max(b.Top, grid()->FixedRows()));
    }
    int selectedCellCount() const override { return int(selectedCells().size()); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        const TGridRect sel = grid()->Selection();
        if (sel.Left < 0)
            return cells;
        // The loop walks grid coordinates, so fixed cells inside the selection give null, and the
        // contains() check keeps a merged block from being listed once per covered cell.
        for (int r = sel.Top; r <= sel.Bottom; ++r) {
            for (int c = sel.Left; c <= sel.Right; ++c) {
                QAccessibleInterface* cell =
                    cellAt(r - grid()->FixedRows(), c - grid()->FixedCols());
                if (cell && !cells.contains(cell))
                    cells << cell;
            }
        }
        return cells;
    }
    QString columnDescription(int column) const override
    {
        QAccessibleInterface* h = header(true, column);
        return h ? h->text(QAccessible::Name) : QString();
    }
    QString rowDescription(int row) const override
    {
        QAccessibleInterface* h = header(false, row);
        return h ? h->text(QAccessible::Name) : QString();
    }
    // Whole rows and columns are never reported as selected or selectable; the grid's selection is
    // exposed only cell by cell through selectedCells.
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override
    {
        return std::max(0, grid()->ColCount() - grid()->FixedCols());
    }
    int rowCount() const override { return std::max(0, grid()->RowCount() - grid()->FixedRows()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Any change: the cells are made again when next asked for.
    void modelChange(QAccessibleTableModelChangeEvent*) override { forget(); }

    // The header cell of a scrolled column (row): the grid's first fixed row's (column's)
    // cell of it; null when the grid has no fixed row (column).
    QAccessibleInterface* header(bool isColumn, int index) const
    {
        // A column header needs a fixed row and a row header a fixed column; out-of-range indices
        // also give null.
        if (isColumn ? (index < 0 || index >= columnCount() || grid()->FixedRows() == 0)
                     : (index < 0 || index >= rowCount() || grid()->FixedCols() == 0))
            return nullptr;
        // Only the first fixed row (column) is used, at grid row 0 (column 0); AccessibleName then
        // joins the texts of all fixed rows (columns).
        return isColumn ? cached(TCellKind::ColumnHeader, index + grid()->FixedCols(), 0)
                        : cached(TCellKind::RowHeader, 0, index + grid()->FixedRows());
    }

private:
    QAccessibleInterface* cached(TCellKind kind, int col, int row) const
    {
        // The key packs kind, row and column into one integer, e.g. a column header at column 5,
        // row 0 is (2 << 62) | 5.
        const quint64 key = (quint64(kind) << 62) | (quint64(quint32(row)) << 31) | quint32(col);
        const auto found = m_ids.constFind(key);
        if (found != m_ids.cend()) {
            // An id whose interface is no longer registered gives null, and a new interface is
            // then made under the same key.
            if (QAccessibleInterface* iface = QAccessible::accessibleInterface(*found))
                return iface;
        }
        QAccessibleInterface* iface =
            kind == TCellKind::Cell
                ? static_cast<QAccessibleInterface*>(new TGridCell(grid(), col, row))
                : new TGridHeaderCell(grid(), col, row, kind == TCellKind::ColumnHeader);
        // Registration hands the interface to QAccessible; the stored id is what forget() later
        // uses to delete it.
        m_ids.insert(key, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    void forget()
    {
        for (const QAccessible::Id id : std::as_const(m_ids))
            QAccessible::deleteAccessibleInterface(id);
        m_ids.clear();
    }

    // Mutable because cells are made lazily from const getters such as cellAt and header.
    mutable QHash<quint64, QAccessible::Id> m_ids;
};

QList<QAccessibleInterface*> TGridCell::columnHeaderCells() const
{
    auto* t = dynamic_cast<TGridTable*>(table());
    // At most one header per cell; an empty list when the grid has no fixed row (column) or the
    // cell is invalid and its index is -1.
    QAccessibleInterface* h = t ? t->header(true, columnIndex()) : nullptr;
    return h ? QList<QAccessibleInterface*>{h} : QList<QAccessibleInterface*>{};
}

QList<QAccessibleInterface*> TGridCell::rowHeaderCells() const
{
    auto* t = dynamic_cast<TGridTable*>(table());
    QAccessibleInterface* h = t ? t->header(false, rowIndex()) : nullptr;
    return h ? QList<QAccessibleInterface*>{h} : QList<QAccessibleInterface*>{};
}

QAccessibleInterface* gridFactory(const QString&, QObject* object)
{
    // qobject_cast also matches subclasses such as TMCStringGrid, so merged grids get the same
    // table.
    if (auto* grid = qobject_cast<TStringGrid*>(object))
        return new TGridTable(grid);
    return nullptr;
}

// The grid's cell as a table cell; null when the grid's interface is not ours.
QAccessibleInterface* tableCell(TStringGrid* grid, int col, int row)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(grid);
    QAccessibleTableInterface* table = iface ? iface->tableInterface() : nullptr;
    // Converts grid coordinates to table indices, so fixed cells and a table of another kind give
    // null.
    return table ? table->cellAt(row - grid->FixedRows(), col - grid->FixedCols()) : nullptr;
}

} // namespace

void InstallGridAccessible()
{
    // A function-local static is initialised once, so repeated calls from every grid's constructor
    // install the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(gridFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QString TStringGrid::AccessibleName(int ACol, int ARow) const
{
    // A set handler replaces the whole rule below, for cells and headers alike.
    if (OnAccessibleName)
        return OnAccessibleName(const_cast<TStringGrid*>(this), ACol, ARow);
    QStringList parts;
    // A fixed-column cell of a scrolled row names that row by the texts of all fixed columns; a
    // fixed-row cell of a scrolled column names the column by all fixed rows; scrolled and corner
    // cells give their own text.
    if (ACol < m_fixedCols && ARow >= m_fixedRows) {
        for (int c = 0; c < m_fixedCols; ++c)
            parts << GetCells(c, ARow);
    } else if (ARow < m_fixedRows && ACol >= m_fixedCols) {
        for (int r = 0; r < m_fixedRows; ++r)
            parts << GetCells(ACol, r);
    } else {
        return GetCells(ACol, ARow);
    }
    // Empty texts are dropped first and repeats after, so fixed texts "Mon", "" and "Mon" give
    // "Mon", and "A", "B" give "A, B".
    parts.removeAll(QString());
    parts.removeDuplicates();
    return parts.join(QStringLiteral(", "));
}

void TStringGrid::accessibleChanged()
{
    // The flag survives while updates are held (m_updateCount non-zero), leaving a later
    // flushAccessible to send one reset for all the changes.
    m_accessibleChanged = true;
    if (m_updateCount == 0)
        flushAccessible();
}

void TStringGrid::flushAccessible()
{
    if (!m_accessibleChanged)
        return;
    // The flag is cleared even when no assistive technology is active, so a later activation does
    // not get a stale reset.
    m_accessibleChanged = false;
    if (!QAccessible::isActive())
        return;
    // A model reset makes the TGridTable drop its cached cells through modelChange.
    QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
}

void TStringGrid::accessibleCurrent()
{
    // A negative column means the grid has no current cell.
    if (!QAccessible::isActive() || m_col < 0)
        return;
    QAccessibleInterface* cell = tableCell(this, m_col, m_row);
    if (!cell)
        return;
    // The cell has no object of its own, so the events are built from the interface and carry its
    // id.
    QAccessibleEvent selection(cell, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
    // Focus is announced only while the grid itself has keyboard focus; a selection change alone
    // is sent otherwise.
    if (hasFocus()) {
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

} // namespace vistemar
