/*
 * Gives facades the current controller and starts its coroutines without waiting for them.
 */
#include "ui/app/facade.h"

#include <QQmlInfo>

#include "app/composition_root.h"
#include "app/detached.h"

namespace varnel::ui {

AppController* Facade::controller(const char* operation) const {
    // Looked up on every call, so a root built later is found without a stored pointer.
    CompositionRoot* root = CompositionRoot::current();
    if (!root) {
        qmlWarning(this) << operation << ": the controller layer is not built";
        return nullptr;
    }
    return &root->controller();
}

void Facade::start(const char* operation, QCoro::Task<void> task) const {
    runDetached(std::move(task), QStringLiteral("[QML] ") + QString::fromLatin1(operation));
}

} // namespace varnel::ui
