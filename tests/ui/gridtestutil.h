#pragma once

// Helpers shared by the grid tests: showing a grid, rendering it, recording its repaints.

#include "ui/stringgrid.h"

#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

namespace gridtest {

// Shows the grid at the given size and waits until its window is on screen. Grids whose
// pictures are compared take no focus, so that no focus frame depends on which window is
// active.
inline bool showGrid(vistemar::TStringGrid& AGrid, QSize ASize = {300, 200}, bool AFocus = false)
{
    if (!AFocus)
        AGrid.setFocusPolicy(Qt::NoFocus);
    AGrid.resize(ASize);
    AGrid.show();
    return QTest::qWaitForWindowExposed(&AGrid);
}

// What the grid's cell area shows, painted afresh.
inline QImage render(vistemar::TStringGrid& AGrid)
{
    QImage image(AGrid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    AGrid.viewport()->render(&image);
    return image;
}

// Counts the paint events of a widget and collects their regions.
class PaintLog : public QObject
{
public:
    explicit PaintLog(QWidget* AWidget)
        : m_widget(AWidget)
    {
        AWidget->installEventFilter(this);
    }
    void reset()
    {
        count = 0;
        region = QRegion();
    }
    bool coversWidget() const { return QRegion(m_widget->rect()).subtracted(region).isEmpty(); }

    int count = 0;
    QRegion region;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AWatched == m_widget && AEvent->type() == QEvent::Paint) {
            ++count;
            region += static_cast<QPaintEvent*>(AEvent)->region();
        }
        return false;
    }

private:
    QWidget* m_widget;
};

// The point in the middle of the border right of column ACol, inside fixed row 0.
inline QPoint colBorder(const vistemar::TStringGrid& AGrid, int ACol)
{
    const QRect cell = AGrid.RangeRect(ACol, 0, ACol, 0);
    return {cell.right(), cell.center().y()};
}

// The point in the middle of the border below row ARow, inside fixed column 0.
inline QPoint rowBorder(const vistemar::TStringGrid& AGrid, int ARow)
{
    const QRect cell = AGrid.RangeRect(0, ARow, 0, ARow);
    return {cell.center().x(), cell.bottom()};
}

// Moves the pointer over the widget without buttons. Delivered directly: a warped system
// pointer reports its move asynchronously on a real display.
inline void hover(QWidget* AWidget, QPoint APos)
{
    QMouseEvent move(QEvent::MouseMove, APos, AWidget->mapToGlobal(APos), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(AWidget, &move);
}

inline QPoint cellCenter(const vistemar::TStringGrid& AGrid, int ACol, int ARow)
{
    return AGrid.RangeRect(ACol, ARow, ACol, ARow).center();
}

} // namespace gridtest
