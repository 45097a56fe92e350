#pragma once
// The account page's state: the signed-in draft of the session container, the account figures and the
// zone's links loaded for it (each request numbered, so a late reply for an earlier draft, or one that
// arrives after sign-out, is dropped), the zone's managed profile, the quick access entries and their
// busy action, and the sync and sign-out actions. One per page (QML creates it as `AccountPageModel`).

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "auth/account_snapshot.h"
#include "auth/auth_storage.h"
#include "auth/remote_config.h"
#include "models/profile.h"
#include "ui/app/account/account_format.h"

namespace varnel::ui {

// The quick access strips, updated by difference: a strip that comes or goes is inserted or removed,
// a changed one reports its changed roles.
class QuickAccessListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { KindRole = Qt::UserRole + 1, TitleRole, DescriptionRole, EnabledRole, BusyRole };
    struct Entry {
        QString kind;
        QString title;
        QString description;
        bool enabled = true;
        bool busy = false;
        bool operator==(const Entry&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setEntries(const QList<Entry>& entries);
    const QList<Entry>& entries() const { return m_entries; }

private:
    QList<Entry> m_entries;
};

class AccountPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY textsChanged)
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY textsChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY draftChanged)
    Q_PROPERTY(QString email READ email NOTIFY draftChanged)
    Q_PROPERTY(QString zoneLabel READ zoneLabel NOTIFY draftChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY snapshotChanged)
    Q_PROPERTY(QString commissionText READ commissionText NOTIFY snapshotChanged)
    Q_PROPERTY(QString lastSyncText READ lastSyncText NOTIFY snapshotChanged)
    Q_PROPERTY(bool loadingSnapshot READ loadingSnapshot NOTIFY snapshotChanged)
    Q_PROPERTY(bool loadingLinks READ loadingLinks NOTIFY linksChanged)
    Q_PROPERTY(varnel::ui::QuickAccessListModel* quickAccess READ quickAccess CONSTANT)
    Q_PROPERTY(QString busyAction READ busyAction NOTIFY busyActionChanged)
    Q_PROPERTY(QVariant subscriptionInfo READ subscriptionInfo NOTIFY profileChanged)
    Q_PROPERTY(bool canSync READ canSync NOTIFY profileChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)

public:
    explicit AccountPageModel(QObject* parent = nullptr);
    ~AccountPageModel() override;

    QString locale() const { return m_locale; }
    void setLocale(const QString& locale);
    QString languageCode() const;
    QVariantMap texts() const;
    bool signedIn() const { return m_draft.has_value(); }
    QString email() const { return m_draft ? m_draft->email.trimmed() : QString(); }
    QString zoneLabel() const;
    QString balanceText() const { return account::formatMoney(m_snapshot.balance); }
    QString commissionText() const { return account::formatMoney(m_snapshot.commission); }
    // The last-sync label, ": " and the time (the figures' time, else the managed profile's update).
    QString lastSyncText() const;
    bool loadingSnapshot() const { return m_loadingSnapshot; }
    bool loadingLinks() const { return m_loadingLinks; }
    QuickAccessListModel* quickAccess() const { return m_quickAccess; }
    QString busyAction() const { return m_busyAction; }
    // upload, download, total, expire of the managed profile; null without one.
    QVariant subscriptionInfo() const;
    // The managed profile has an address to sync from.
    bool canSync() const;
    bool syncing() const { return m_syncing; }
    bool signingOut() const { return m_signingOut; }
    const AuthLinks& links() const { return m_links; }
    const AuthAccountSnapshot& snapshot() const { return m_snapshot; }
    std::optional<Profile> managedProfile() const { return m_managedProfile; }

    // Reads the session, loads what it needs and follows the session container and the profiles.
    Q_INVOKABLE void start();
    Q_INVOKABLE void sync();
    Q_INVOKABLE void logout();
    // A quick access strip was tapped: "notice", "invite", "store", "support" or "telegram".
    Q_INVOKABLE void activate(const QString& kind);

    // The steps as tasks.
    void onSessionChanged();
    QCoro::Task<void> loadSnapshot(AuthDraft draft, bool force = false);
    QCoro::Task<void> loadLinks(AuthDraft draft);
    QCoro::Task<void> syncTask();
    QCoro::Task<void> activateTask(QString kind);

signals:
    void textsChanged();
    void draftChanged();
    void snapshotChanged();
    void linksChanged();
    void busyActionChanged();
    void profileChanged();
    void syncingChanged();
    void signingOutChanged();

private:
    static bool sameDraft(const std::optional<AuthSite>& site, const std::optional<QString>& email,
                          const AuthDraft& draft);
    void refreshProfile();
    void rebuildEntries();
    void setBusyAction(const QString& kind);
    QCoro::Task<void> copyInvite(AuthDraft draft, QString link);
    QCoro::Task<void> openStore(AuthDraft draft, QString link);
    QCoro::Task<void> openSupport(AuthDraft draft, QString link);

    QString m_locale = QStringLiteral("en");
    std::optional<AuthDraft> m_draft;
    AuthAccountSnapshot m_snapshot;
    AuthLinks m_links;
    std::optional<AuthSite> m_snapshotSite;
    std::optional<QString> m_snapshotEmail;
    std::optional<AuthSite> m_linksSite;
    std::optional<QString> m_linksEmail;
    bool m_loadingSnapshot = false;
    bool m_loadingLinks = false;
    bool m_syncing = false;
    bool m_signingOut = false;
    int m_linksRequest = 0;
    int m_snapshotRequest = 0;
    QString m_busyAction;
    std::optional<Profile> m_managedProfile;
    QuickAccessListModel* m_quickAccess;
    std::shared_ptr<void> m_sessionWatch;
    std::shared_ptr<void> m_profilesWatch;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnel::ui
