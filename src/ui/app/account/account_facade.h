#pragma once
// `App.account`: what the account screens read once (the interface language's code for their own
// bilingual texts); their state and actions live in the view models QML creates per screen
// (SignInCardModel, AnnouncementGateModel, AccountPageModel, StageLayout).

#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/app/facade.h"

namespace varnel::ui {

class AccountFacade : public Facade {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using Facade::Facade;

    // "zh" for every Chinese locale name, else the language part ("en", "ja", ...).
    Q_INVOKABLE QString languageCode(const QString& localeName) const;
};

} // namespace varnel::ui
