#pragma once
// `App`: the one QML singleton through which screens call controller operations, one facade per
// feature (`App.core.updateStatus(true)`). A feature adds its facade in a folder of its own,
// src/ui/app/<feature>/<feature>_facade.h (class <Feature>Facade, property <feature>); the build
// lists it in VARNEL_FEATURE_FACADES (generated), so nothing else changes.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "ui/app/core_facade.h"
#include "ui/app/feature_facades.h"

// X(facade class, property name): each facade is a constant property of `App`.
// clang-format off
#define VARNEL_APP_FACADES(X) \
    X(CoreFacade, core) \
    VARNEL_FEATURE_FACADES(X)
// clang-format on

namespace varnel::ui {

class AppSurface : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
#define X(Type, name) Q_PROPERTY(varnel::ui::Type* name READ name CONSTANT)
    VARNEL_APP_FACADES(X)
#undef X

public:
    // One per engine, made by the engine; the facades reach the controller only when called.
    explicit AppSurface(QObject* parent = nullptr) : QObject(parent) {}

#define X(Type, name)                                                                                        \
    Type* name() const {                                                                                     \
        return m_##name;                                                                                     \
    }
    VARNEL_APP_FACADES(X)
#undef X

private:
#define X(Type, name) Type* m_##name = new Type(this);
    VARNEL_APP_FACADES(X)
#undef X
};

} // namespace varnel::ui
