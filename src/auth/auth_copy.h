#pragma once
// The small bilingual text table of the sign-in and account screens: Chinese when the interface
// language is Chinese (any script or country), English otherwise. These texts are the provider's own
// and live beside the account logic rather than in the message catalogue.

#include <QLocale>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "auth/auth_results.h"

namespace varnel {

struct AuthCopy {
    QString languageCode;

    // The copy of the locale's language ("zh" for every Chinese locale).
    static AuthCopy forLocale(const QLocale& locale);

    bool _isZh() const { return languageCode == QLatin1String("zh"); }

    QString signIn() const;
    QString signInIntro() const;
    QString site() const;
    QString email() const;
    QString password() const;
    QString rememberPassword() const;
    QString forgotPassword() const;
    QString signInAndImport() const;
    QString createAccount() const;
    QString copyDiagnosticInfo() const;
    QString subscriptionSynced() const;
    QString subscriptionExpired() const;
    QString subscriptionMissing() const;
    QString shellHeadline() const;
    QString shellSubtitle() const;

    // subscriptionExpired or subscriptionMissing for those states; none for an active plan.
    std::optional<QString> subscriptionStatusNotice(const AuthManagedSubscriptionStatus& status) const;

    // A sign-in failure as the screen shows it: the client's own failure texts (written in English
    // where they are made) in the interface language; a panel's own text stays as the panel wrote it.
    QString failureMessage(const QString& message) const;

    // Every text under its getter's name (for a screen that takes them all at once).
    QVariantMap texts() const;
};

} // namespace varnel
