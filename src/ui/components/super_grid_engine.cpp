/*
 * Forwards calls from QML to the reorder engine and raises a revision number when bindings have to
 * read its state again.
 */
#include "ui/components/super_grid_engine.h"

namespace varnel::ui {

void SuperGridEngine::bump() {
    ++m_revision;
    emit revisionChanged();
}

void SuperGridEngine::setProgress(double t) {
    // Repeated progress values stop here, sparing every bound tile a re-evaluation.
    if (t == m_engine.progress())
        return;
    m_engine.setProgress(t);
    bump();
}

QVariantList SuperGridEngine::slotOrder() const {
    QVariantList out;
    for (int k : m_engine.slotOrder())
        out.append(k);
    return out;
}

void SuperGridEngine::resetSlots(int n) {
    m_engine.resetSlots(n);
    bump();
}

void SuperGridEngine::reset() {
    m_engine.reset();
    bump();
}

// Leaves the revision alone, so bindings are not refreshed until a later call bumps it.
void SuperGridEngine::setSpacing(double mainAxisSpacing, double crossAxisSpacing) {
    m_engine.setSpacing(mainAxisSpacing, crossAxisSpacing);
}

void SuperGridEngine::measure(const QVariantList& rects, const QSizeF& container) {
    std::vector<QSizeF> sizes;
    std::vector<QPointF> offsets;
    // Entry i of both lists belongs to tile i; a value that is no rectangle still adds an empty
    // one, keeping later tiles in position.
    for (const QVariant& v : rects) {
        const QRectF r = v.toRectF();
        sizes.push_back(r.size());
        offsets.push_back(r.topLeft());
    }
    m_engine.measure(sizes, offsets, container);
    bump();
}

void SuperGridEngine::startDrag(int index) {
    m_engine.startDrag(index);
    bump();
}

bool SuperGridEngine::handleWill(int index) {
    const bool moved = m_engine.handleWill(index);
    // A step that changes nothing triggers no refresh.
    if (moved)
        bump();
    return moved;
}

bool SuperGridEngine::removeFromSlots(int index) {
    const bool removed = m_engine.removeFromSlots(index);
    if (removed)
        bump();
    return removed;
}

void SuperGridEngine::clearTranslations() {
    m_engine.clearTranslations();
    bump();
}

} // namespace varnel::ui
