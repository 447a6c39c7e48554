#pragma once

// The main window of the schedule's window tests, as at start-up with its work editor.

#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"
#include "ui/frm_WrkEdit.h"
#include "ui/mcgrid.h"

#include <QTest>

namespace schedtest {

// The main window as at start-up with its work editor, shown with every column of the day
// in view whatever the screen.
struct TShownSchedule
{
    vistemar::TDMUi ui;
    vistemar::TfrmMain main;
    vistemar::TfrmWrkEdit editor;

    explicit TShownSchedule(vistemar::TDM& dm)
        : ui(dm)
        , main(dm, ui)
        , editor(
              dm, main.Day, [this] { return main.GridRow(); }, &main)
    {
        main.frmWrkEdit = &editor;
        main.resize(1175, 452);
        main.show();
        for (int c = 1; c < main.Grid->ColCount(); ++c)
            main.Grid->SetColWidths(c, 50);
    }

    // A double click inside the cell, away from its borders (a block's middle may be one).
    void DblClick(int c, int r)
    {
        vistemar::TMCStringGrid& grid = *main.Grid;
        const QRect cell = grid.CellRect(c, r);
        const QPoint p(cell.left() + 8, cell.center().y());
        QVERIFY(grid.viewport()->rect().contains(p));
        QTest::mouseMove(grid.viewport(), p);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, p);
    }
};

} // namespace schedtest
