#include "ui/components/overlay_geometry.h"

#include <algorithm>

namespace varnel::ui {

double TweenSequence::value(double t) const {
    if (m_items.isEmpty())
        return 0;
    double total = 0;
    for (const Item& it : m_items)
        total += it.weight;
    t = std::clamp(t, 0.0, 1.0);
    if (total <= 0 || t >= 1.0)
        return m_items.last().end;
    double start = 0;
    for (const Item& it : m_items) {
        const double end = start + it.weight / total;
        if (t < end || &it == &m_items.last()) {
            const double span = end - start;
            const double local = span > 0 ? (t - start) / span : 1.0;
            return it.begin + (it.end - it.begin) * std::clamp(local, 0.0, 1.0);
        }
        start = end;
    }
    return m_items.last().end;
}

TweenSequence TweenSequence::flipped() const {
    QList<Item> out = m_items;
    const qsizetype n = m_items.size();
    for (qsizetype i = 0; i < n; ++i)
        out[i].weight = m_items[n - 1 - i].weight;
    return TweenSequence(out);
}

QPointF popupPosition(QPointF offset, QSizeF popup, QSizeF area) {
    // A range whose upper end fell below its lower one (the popup is larger than the area less the
    // margin) pins the popup to the start edge instead of clamping against a negative bound.
    auto place = [](double want, double lower, double upper) {
        if (upper < lower)
            return lower;
        return std::clamp(want, lower, upper);
    };
    const double x = place(offset.x() - popup.width(), 0, area.width() - 16 - popup.width());
    const double y = place(offset.y(), 0, area.height() - 16 - popup.height());
    return {x, y};
}

double OverlayGeometry::dialogContentWidth(double viewWidth) {
    return std::clamp(viewWidth - 40, 0.0, 300.0);
}

double OverlayGeometry::dialogContentMaxHeight(double viewHeight) {
    // A minimised or zero-sized view would give a negative limit, which no layout can honour.
    return std::max(0.0, std::min(viewHeight - 40, 500.0));
}

namespace {

const TweenSequence& openSequence() {
    static const TweenSequence s({{0, 0, 0.2}, {0, 1, 0.2}, {1, 1, 0.6}});
    return s;
}
const TweenSequence& openFlipped() {
    static const TweenSequence s = openSequence().flipped();
    return s;
}
const TweenSequence& closedSequence() {
    static const TweenSequence s({{1, 1, 1}});
    return s;
}

} // namespace

double OverlayGeometry::containerOpenOpacity(double t, bool flipped) {
    return (flipped ? openFlipped() : openSequence()).value(t);
}

double OverlayGeometry::containerClosedOpacity(double t, bool flipped) {
    static const TweenSequence flippedClosed = closedSequence().flipped();
    return (flipped ? flippedClosed : closedSequence()).value(t);
}

double OverlayGeometry::containerColorProgress(double t, bool flipped) {
    // The colour runs on the same weights as the open form's opacity.
    return containerOpenOpacity(t, flipped);
}

} // namespace varnel::ui
