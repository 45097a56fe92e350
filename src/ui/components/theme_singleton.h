#pragma once
// Exposes the process-wide theme object to QML as the singleton `Theme`. A foreign registration keeps
// the engine from constructing a second theme: create() hands out the one instance, owned by C++.

#include <QJSEngine>
#include <QQmlEngine>

#include "theme/theme.h"

namespace varnel::ui {

struct ThemeForeign {
    Q_GADGET
    QML_FOREIGN(varnel::Theme)
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
public:
    static varnel::Theme* create(QQmlEngine*, QJSEngine*) {
        varnel::Theme* theme = varnel::Theme::instance();
        QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
        return theme;
    }
};

} // namespace varnel::ui
