#pragma once

#include "ui/stringgrid.h"

namespace vistemar {

class TMCStringGrid;

// The owner's merge rule. On entry the bounds hold the cell itself; the handler widens them
// to the inclusive column and row bounds of the block the cell belongs to (in either order).
// It must give the same block for every cell of it, and answer without slow work: the grid
// asks for every painted cell, cell rectangle and text read.
using TMergeCellsEvent = std::function<void(TMCStringGrid* Sender, int ACol, int ARow, int& ALeft,
                                            int& ATop, int& ARight, int& ABottom)>;

// The owner's cell painter: ARect is the whole block, AText a copy of the block's text,
// Sender->Canvas() is prepared for the cell. Setting Handled stops the grid's own text
// painting for the cell.
using TDrawCellTextEvent =
    std::function<void(TMCStringGrid* Sender, int ACol, int ARow, const QRect& ARect,
                       TGridDrawState AState, QString AText, bool& Handled)>;

// A string grid that shows rectangular blocks of cells as single cells. It keeps no merge
// information: with goColSpanning set it asks OnMergeCells whenever it needs a cell's block,
// and then paints the block once with the text of its top-left cell, reads and writes that
// text for every cell of the block, places the editor over the block, paints the block
// selected while it holds the current cell, and lets arrow keys leave the block in one step.
// Without goColSpanning or without a handler it behaves as TStringGrid, except that a
// mouse release still brings columns and rows up to MinColWidth and MinRowHeight.
class TMCStringGrid : public TStringGrid
{
    Q_OBJECT

public:
    explicit TMCStringGrid(QWidget* AOwner = nullptr);

    // True when the cell belongs to a block of more than one cell; the block's bounds are
    // then in the out parameters (otherwise they hold the cell). The answer is cut to the
    // grid, and one that does not contain the cell leaves the cell on its own.
    bool GetMergeRect(int ACol, int ARow, int& ALeft, int& ATop, int& ARight, int& ABottom) const;

    // Above 0 while OnMergeCells runs (nested calls count); cell texts are then read
    // without redirection to the block's top-left cell.
    int MergeLock() const { return m_mergeLock; }

    // Narrowest column and lowest row, in pixels, that a mouse release leaves when
    // goColSizing (goRowSizing) is set; fixed columns included.
    int MinColWidth() const { return m_minColWidth; }
    void SetMinColWidth(int AValue) { m_minColWidth = AValue; }
    int MinRowHeight() const { return m_minRowHeight; }
    void SetMinRowHeight(int AValue) { m_minRowHeight = AValue; }

    TMergeCellsEvent OnMergeCells;
    TDrawCellTextEvent OnDrawCelLText;

protected:
    QString GetCells(int ACol, int ARow) const override;
    void CellExtent(int ACol, int ARow, QRect& ARect) const override;
    void PrepareCanvas(int ACol, int ARow, TGridDrawState AState) override;
    void DrawCellText(int ACol, int ARow, const QRect& ARect, TGridDrawState AState,
                      const QString& AText) override;
    void SetEditText(int ACol, int ARow, const QString& AValue) override;
    void EditorShow(bool ASelectAll) override;
    void HeaderSizing(bool IsColumn, int AIndex, int ASize) override;
    bool MoveNextSelectable(bool Relative, int DCol, int DRow) override;
    void NotifySelection(int ACol, int ARow) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    bool spanning() const; // goColSpanning set and a merge rule assigned

    mutable int m_mergeLock = 0;
    int m_minColWidth = 20;
    int m_minRowHeight = 5;
};

} // namespace vistemar
