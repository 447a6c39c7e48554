/*
 * Both functions make one pass over their input and keep only a running total or the right edge of
 * the last label drawn, so each result follows from the order of the input alone.
 */
#include "PrintLayout.h"

#include <algorithm>

namespace vistemar::PrintLayout {

QVector<int> SplitRows(const QVector<qreal>& heights, qreal available)
{
    QVector<int> starts;
    qreal used = 0;
    for (int i = 0; i < heights.size(); ++i) {
        // The first row always opens a page, so a row taller than `available` still gets one; e.g.
        // heights 40, 40, 40 in 100 give starts 0, 2.
        if (starts.isEmpty() || used + heights.at(i) > available) {
            starts << i;
            used = 0;
        }
        used += heights.at(i);
    }
    return starts;
}

QVector<TPlacedLabel> FittingLabels(const QVector<qreal>& centers, const QVector<qreal>& widths,
                                    qreal gap, qreal lo, qreal hi)
{
    QVector<TPlacedLabel> shown;
    qreal lastRight = 0;
    for (int i = 0; i < centers.size() && i < widths.size(); ++i) {
        const qreal width = widths.at(i);
        // Clamped to hi first and to lo last, so lo wins when a label is wider than lo..hi; e.g.
        // centre 10, width 30, lo 0, hi 100 gives left 0.
        const qreal left = std::max(lo, std::min(centers.at(i) - width / 2, hi - width));
        // The gap is measured from the last label drawn, not the last skipped.
        if (!shown.isEmpty() && left < lastRight + gap)
            continue;
        shown << TPlacedLabel{i, left};
        lastRight = left + width;
    }
    return shown;
}

} // namespace vistemar::PrintLayout
