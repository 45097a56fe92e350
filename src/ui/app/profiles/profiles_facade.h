#pragma once
// `App.profiles`: adding profiles (the chooser's three ways), the checks of the profile forms and the
// texts the profiles screens carry themselves. The page's own state and card actions live in its view
// models (ProfileListModel, ProfileSortModel, ProfileEditModel).

#include <QtQml/qqmlregistration.h>

#include "ui/app/facade.h"

namespace varnel::ui {

class ProfilesFacade : public Facade {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using Facade::Facade;

    // The URL dialog's text: a subscription URL or a share link (the chooser closes, the import runs).
    Q_INVOKABLE void addFromText(const QString& text);
    Q_INVOKABLE void addFromFile();
    Q_INVOKABLE void addFromQrCode();

    // Messages of the forms; "" when the input is fine.
    Q_INVOKABLE QString validateImportInput(const QString& text) const;
    Q_INVOKABLE QString validateName(const QString& text) const;
    Q_INVOKABLE QString validateUrl(const QString& text) const;
    Q_INVOKABLE QString validateInterval(const QString& text) const;

    // A text the screens carry themselves, by name ("nodeImport", "official", ...), in the current
    // language (bind with AppLocalizations.localeName so that it follows a switch).
    Q_INVOKABLE QString text(const QString& name) const;
};

} // namespace varnel::ui
