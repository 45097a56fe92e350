#pragma once
// The sign-in card's state: the zone, the form, one draft per zone, the zone's links, the submit with
// its wait for the controller, and the failure box with its diagnostics. One per card (QML creates it
// as `SignInCardModel`); replies that arrive after the card went, or after a newer request, are
// dropped. The password stays in this object and goes nowhere but the sign-in call (never into a log
// line, the diagnostics or a draft that does not remember it).

#include <QMap>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

#include "auth/auth_storage.h"
#include "auth/remote_config.h"
#include "ui/app/account/account_backend.h"

namespace varnel::ui {

class SignInCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString zone READ zone WRITE setZone NOTIFY zoneChanged)
    Q_PROPERTY(QVariantList zones READ zones CONSTANT)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(
        bool rememberPassword READ rememberPassword WRITE setRememberPassword NOTIFY rememberPasswordChanged)
    Q_PROPERTY(bool passwordHidden READ passwordHidden WRITE setPasswordHidden NOTIFY passwordHiddenChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY failureChanged)
    Q_PROPERTY(bool canCopyDiagnostics READ canCopyDiagnostics NOTIFY failureChanged)
    Q_PROPERTY(QString forgotPasswordUrl READ forgotPasswordUrl NOTIFY linksChanged)
    Q_PROPERTY(QString registerUrl READ registerUrl NOTIFY linksChanged)
    // The interface locale ("en", "zh_CN", ...); the texts follow it.
    Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY textsChanged)
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY textsChanged)
    // signIn, signInIntro, site, email, password, rememberPassword, forgotPassword, copyDiagnosticInfo,
    // submit (the submit button's label), register (the register button's label).
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY textsChanged)
    // The width of the action row's right column (submit and register) in the wide and the compact
    // card; it follows the language like the texts (a binding on them is evaluated again on a switch).
    Q_PROPERTY(double actionColumnWidth READ actionColumnWidth NOTIFY textsChanged)
    Q_PROPERTY(double compactActionColumnWidth READ compactActionColumnWidth NOTIFY textsChanged)

public:
    explicit SignInCardModel(QObject* parent = nullptr);
    ~SignInCardModel() override;

    QString zone() const { return enumNameQ(m_site); }
    // Picking another zone applies its draft (loaded when the card has none yet) and its links.
    void setZone(const QString& zone);
    QVariantList zones() const;
    QString email() const { return m_email; }
    void setEmail(const QString& email);
    QString password() const { return m_password; }
    void setPassword(const QString& password);
    bool rememberPassword() const { return m_remember; }
    void setRememberPassword(bool remember);
    bool passwordHidden() const { return m_passwordHidden; }
    void setPasswordHidden(bool hidden);
    bool submitting() const { return m_submitting; }
    // The last failure, or before any, why the stored session is signed out.
    QString failureMessage() const;
    bool canCopyDiagnostics() const { return m_diagnosticError.has_value(); }
    AuthLinks effectiveLinks() const;
    QString forgotPasswordUrl() const { return effectiveLinks().forgotPassword; }
    QString registerUrl() const { return effectiveLinks().register_; }
    QString locale() const { return m_locale; }
    void setLocale(const QString& locale);
    QString languageCode() const;
    QVariantMap texts() const;

    double actionColumnWidth() const;
    double compactActionColumnWidth() const;
    // The first draft (of the zone used last) and its links.
    Q_INVOKABLE void start();
    // Nothing while a submit runs.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void copyDiagnostics();
    Q_INVOKABLE void openForgotPassword();
    Q_INVOKABLE void openRegister();

    // The same steps as tasks (the invokables start them without waiting).
    QCoro::Task<void> startTask();
    QCoro::Task<void> changeZone(AuthSite site);
    QCoro::Task<void> loadLinks(AuthSite site);
    QCoro::Task<void> submitTask();

    // What the diagnostics copy would carry (for the tests).
    std::optional<QString> diagnosticError() const { return m_diagnosticError; }
    const account::DetailList& diagnosticDetails() const { return m_diagnosticDetails; }
    std::optional<AuthDraft> draftFor(AuthSite site) const;

signals:
    void zoneChanged();
    void emailChanged();
    void passwordChanged();
    void rememberPasswordChanged();
    void passwordHiddenChanged();
    void submittingChanged();
    void failureChanged();
    void linksChanged();
    void textsChanged();
    // The sign-in succeeded (the session container already says so).
    void succeeded();

private:
    void applyDraft(const AuthDraft& draft);
    void setLinks(const AuthLinks& links);
    void setSubmitting(bool submitting);
    QCoro::Task<bool> waitForAttach(account::AccountBackend backend);
    void openLink(const QString& url);

    AuthSite m_site = AuthSite::zone1;
    QString m_email;
    QString m_password;
    bool m_remember = false;
    bool m_passwordHidden = true;
    bool m_submitting = false;
    QMap<AuthSite, AuthDraft> m_drafts;
    AuthLinks m_links;
    int m_linksRequest = 0;
    std::optional<QString> m_failureMessage;
    // The card opened on a session that reads as signed out because its token cannot be read: told
    // in the box (in the interface language, so it follows a switch) until the user acts.
    bool m_sessionUnreadable = false;
    std::optional<QString> m_diagnosticError;
    account::DetailList m_diagnosticDetails;
    QString m_locale = QStringLiteral("en");
    // Lets replies tell that this card went while they waited.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnel::ui
