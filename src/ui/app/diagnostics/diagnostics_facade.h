#pragma once
// `App.diagnostics`: the "Copy diagnostics" action of screens that show a failure themselves (the
// sign-in card, the account page): the report of the failed operation on the clipboard and a short
// message saying so, with the label in the interface language.

#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include "ui/app/facade.h"

namespace varnel::ui {

class DiagnosticsFacade : public Facade {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using Facade::Facade;

    // details: the operation's facts in the order given ({"profile": "Tokyo", ...}); title: the
    // failed action's title ("Tip" when empty).
    Q_INVOKABLE void copyReport(const QString& scope, const QString& action, const QVariantMap& details,
                                const QString& error, const QString& title = QString());
    // The button's label: "Copy diagnostics", or its Chinese form.
    Q_INVOKABLE QString copyLabel() const;
};

} // namespace varnel::ui
