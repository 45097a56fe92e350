#pragma once
// The base of the controller facades that `App` hands to QML. A facade method only calls the
// controller: it decides nothing itself, so the screens' logic stays testable without QML.
//
// Asynchronous operations are started and not awaited: they return nothing to QML. What they change
// reaches the screens through the containers (bound with StateValue), and their failures through the
// controller's own messages and dialogs. No JavaScript callback is held across an await, so a screen
// that goes away while an operation runs leaves nothing dangling.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace varnel {
class AppController;
}

namespace varnel::ui {

class Facade : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using QObject::QObject;

protected:
    // The controller of the current composition root; none (with a warning naming the operation) when
    // no root is built, e.g. in a QML test of a screen alone.
    AppController* controller(const char* operation) const;
    // Starts an operation of the controller; a failure that escapes it is logged, never thrown into QML.
    void start(const char* operation, QCoro::Task<void> task) const;
};

} // namespace varnel::ui
