#pragma once
// `ProfileListModel` (QML, import Varnel.App): the profiles page's view model. Its rows are the stored
// profiles in the page's order (managed zones first), kept by profile id and updated by difference;
// the page's own state (the update-all flag) and the card actions whose follow-up (a short message,
// the preview) happens only while the page still shows that card.
//
// Profile ids are 64-bit and reach QML as decimal texts.

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <unordered_map>

#include "models/profile.h"
#include "state/framework/container.h"

namespace varnel {
class AppController;
}

namespace varnel::ui {

class ProfileListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int columns READ columns NOTIFY columnsChanged)
    Q_PROPERTY(QString currentProfileId READ currentProfileId NOTIFY currentChanged)
    Q_PROPERTY(bool currentIsManaged READ currentIsManaged NOTIFY currentChanged)
    Q_PROPERTY(bool updatingAll READ updatingAll NOTIFY updatingAllChanged)

public:
    enum Role {
        ProfileIdRole = Qt::UserRole + 1,
        LabelRole, // the real label (trimmed label, else the id)
        UrlRole,
        HasUrlRole,
        IsCurrentRole,
        IsManagedRole,
        SubscriptionInfoRole, // {upload, download, total, expire} or null
        LastUpdateTextRole,   // "3 hours ago", "" when never updated
        InvalidSubscriptionRole,
        UpdatingRole,
        RuleLineRole,     // a managed card's "Rule: <mode>" ("" when there is nothing to show)
        RuleEmphasisRole, // the mode differs from the original rules
    };

    // What a managed card's rule line shows: nothing, the reading, or the zone's mode.
    enum class RuleLine { none, loading, original, blacklist, whitelist, custom };

    struct Row {
        qint64 id = 0;
        QString label;
        QString url;
        bool current = false;
        bool managed = false;
        std::optional<SubscriptionInfo> info;
        std::optional<QDateTime> lastUpdate;
        bool updating = false;
        RuleLine rule = RuleLine::none;

        bool operator==(const Row&) const = default;
    };

    explicit ProfileListModel(QObject* parent = nullptr);
    ~ProfileListModel() override;

    // Follows the containers of this root (the current composition root's by default).
    void attach(state::Root& root);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    int columns() const { return m_columns; }
    QString currentProfileId() const;
    bool currentIsManaged() const;
    bool updatingAll() const { return m_updatingAll; }
    const QList<Row>& rows() const { return m_rows; }
    // The profiles in the page's order.
    QList<Profile> profiles() const { return m_profiles; }
    // What the ages are measured against (tests set their own clock).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // A tap on a card.
    Q_INVOKABLE void select(const QString& id);
    // Updates every profile with a URL; a second press while a pass runs does nothing.
    Q_INVOKABLE void updateAll();
    Q_INVOKABLE void sync(const QString& id);
    Q_INVOKABLE void exportFile(const QString& id);
    Q_INVOKABLE void copyLink(const QString& id);
    Q_INVOKABLE void remove(const QString& id);
    // The final configuration as YAML; previewReady follows while the card is still shown (with the
    // failure's words and no text when the configuration could not be built).
    Q_INVOKABLE void preview(const QString& id);
    Q_INVOKABLE bool contains(const QString& id) const;
    // The id and label of a row ("" past the end).
    Q_INVOKABLE QString idAt(int row) const;
    Q_INVOKABLE QString labelAt(int row) const;
    Q_INVOKABLE bool hasUrl(const QString& id) const;
    Q_INVOKABLE bool isManaged(const QString& id) const;

    // The coroutines behind the actions (tests await them).
    QCoro::Task<void> runUpdateAll();
    QCoro::Task<void> runExport(qint64 id);
    QCoro::Task<void> runPreview(qint64 id);

signals:
    void countChanged();
    void columnsChanged();
    void currentChanged();
    void updatingAllChanged();
    void previewReady(const QString& title, const QString& text, const QString& failure);

private:
    void rebuild();
    void refreshAges();
    void applyRows(QList<Row> next);
    void followUpdating(const QList<Row>& next);
    void followRuleStates(const QList<Row>& next);
    RuleLine ruleLineOf(qint64 id) const;
    int indexOf(qint64 id) const;
    AppController* controller(const char* operation) const;

    QPointer<state::Root> m_root;
    std::vector<state::Subscription> m_subscriptions;
    std::unordered_map<qint64, state::Subscription> m_updating;
    std::unordered_map<qint64, state::Subscription> m_ruleStates;
    QList<Row> m_rows;
    QList<Profile> m_profiles;
    int m_columns = 1;
    std::optional<qint64> m_current;
    bool m_currentManaged = false;
    bool m_updatingAll = false;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    // A kept page shows its cards for hours: their ages are read again while it lives.
    QTimer m_ageTimer;
};

// The rule line's text in the current language ("" for none).
QString ruleLineText(ProfileListModel::RuleLine line);

} // namespace varnel::ui
