/*
 * Stores a changed size or language, then recomputes the whole set of metrics and emits one
 * signal; setting a value already held does neither, so QML bindings stay quiet.
 */
#include "ui/app/account/stage_layout.h"

namespace varnel::ui {

void StageLayout::setWidth(double w) {
    if (w != m_width) {
        m_width = w;
        update();
    }
}

void StageLayout::setHeight(double h) {
    if (h != m_height) {
        m_height = h;
        update();
    }
}

void StageLayout::setLanguageCode(const QString& code) {
    if (code != m_language) {
        m_language = code;
        update();
    }
}

void StageLayout::update() {
    m_m = account::stageMetrics(m_width, m_height, m_language);
    emit changed();
}

} // namespace varnel::ui
