#pragma once

// Helpers of the schedule's window tests: the main window with its work editor, and
// answering the modal windows that a handler opens (the work editor, message boxes, the
// calendar) from inside the handler's modal loop.

#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"
#include "ui/frm_WrkEdit.h"
#include "ui/mcgrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace schedtest {

// Runs `act` once on the next modal window that appears (checked every 10 ms) while the
// caller blocks in a modal loop. Keep it alive for the duration of that call. The window is
// acted on once it is active, so its first field has the focus (on a busy machine the
// activation can follow the showing by a while); a window the platform never activates is
// taken after two seconds. A failed check inside `act` closes the window, so the modal loop
// ends and the test reports the failure instead of waiting for its time-out.
class TOnModal
{
public:
    explicit TOnModal(std::function<void(QWidget*)> act)
        : m_act(std::move(act))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == m_seen || !modal->isVisible())
                return;
            if (modal != m_shown) {
                m_shown = modal;
                m_shownFor.start();
            }
            if (QApplication::activeWindow() != modal && m_shownFor.elapsed() < 2000)
                return;
            m_seen = modal;
            m_timer.stop();
            ++m_count;
            const QPointer<QWidget> guard(modal);
            m_act(modal);
            if (QTest::currentTestFailed() && guard && guard->isVisible())
                guard->close();
        });
        m_timer.start();
    }
    int Count() const { return m_count; }

private:
    std::function<void(QWidget*)> m_act;
    QTimer m_timer;
    QWidget* m_seen = nullptr;
    QWidget* m_shown = nullptr;
    QElapsedTimer m_shownFor;
    int m_count = 0;
};

// Answers the next message box with `button`, recording its text.
inline std::unique_ptr<TOnModal> answerMessage(QString& text, QMessageBox::StandardButton button)
{
    return std::make_unique<TOnModal>([&text, button](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        text = box->text();
        box->button(button)->click();
    });
}

// The main window as at start-up, shown with every column of the day
// in view whatever the screen.
struct TShownSchedule
{
    vistemar::TDMUi ui;
    vistemar::TfrmMain main;

    explicit TShownSchedule(vistemar::TDM& dm)
        : ui(dm)
        , main(dm, ui)
    {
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

    // The main window's work editor, made at its first use as a double click would.
    vistemar::TfrmWrkEdit& Editor() { return *main.WrkEdit(); }

    // Whether the grid's current cell holds the work.
    bool Current(int workId) const
    {
        return main.Day.DTIDAt(main.Grid->Col(), main.Grid->Row()) == workId;
    }
};

} // namespace schedtest
