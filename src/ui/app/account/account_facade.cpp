/*
 * Derives the language code from a locale name through AuthCopy, keeping no state.
 */
#include "ui/app/account/account_facade.h"

#include <QLocale>

#include "auth/auth_copy.h"

namespace varnel::ui {

QString AccountFacade::languageCode(const QString& localeName) const {
    return AuthCopy::forLocale(QLocale(localeName)).languageCode;
}

} // namespace varnel::ui
