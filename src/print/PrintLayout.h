#pragma once

#include <QVector>
#include <QtGlobal>

// Page decisions of printing that need neither a device nor a font: which rows go on which
// page, and which time labels have room. Lengths are in any one unit (device pixels).
namespace vistemar::PrintLayout {

// Splits rows of the given heights into pages of `available` height without cutting a row:
// the index of the first row of each page, in order (none without rows). A row taller than
// a page gets a page of its own (it is cut at the page's end when painted).
QVector<int> SplitRows(const QVector<qreal>& heights, qreal available);

// A label placed on a line: which one, and where its left edge goes.
struct TPlacedLabel
{
    int Index = 0;
    qreal Left = 0;
};

// The labels to draw along one line where label i wants to be centred at centers[i] and is
// widths[i] wide (centres ascending): each is moved inside `lo` .. `hi` when it would stick
// out, and drawn when it keeps at least `gap` from the last one drawn, so labels never
// overlap however narrow the columns are.
QVector<TPlacedLabel> FittingLabels(const QVector<qreal>& centers, const QVector<qreal>& widths,
                                    qreal gap, qreal lo, qreal hi);

} // namespace vistemar::PrintLayout
