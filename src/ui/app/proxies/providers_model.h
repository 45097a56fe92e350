#pragma once
// `ProvidersModel { kind: "Proxy" }`: the core's proxy (or rule) providers in the order the core lists
// them, with the description line of each row (the age of its last update and its entry count).

#include <QDateTime>
#include <QQmlParserStatus>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include "models/core/core_replies.h"
#include "state/framework/container.h"
#include "ui/app/proxies/synced_list_model.h"

namespace varnel::ui {

// The description line of a provider: none before 1970 (the core's zero time); otherwise the age of
// its update and, unless it has no entries, "  ·  " and the count followed by " entries".
std::optional<QString> providerDescription(const ExternalProvider& provider, const QDateTime& now);

class ProvidersModel : public SyncedListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        NameRole = Qt::UserRole + 1, // the key as given (what a refresh or an upload sends)
        ShownNameRole,               // the name as a view draws it
        DescRole,                    // text, or null for none
        SubscriptionRole,            // {upload, download, total, expire} or null
        SyncableRole,                // downloaded by the core ("HTTP"): it can be refreshed
        UpdatingKeyRole,             // the key of its busy flag in isUpdatingProvider
    };

    explicit ProvidersModel(QObject* parent = nullptr);
    ~ProvidersModel() override;

    void attach(state::Root& root);
    // The clock of the description lines (tests fix it).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    QString kind() const { return m_kind; }
    void setKind(const QString& kind);
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void kindChanged();
    void countChanged();

private:
    void apply(const QList<ExternalProvider>& all);
    void refreshAges();

    QString m_kind = QStringLiteral("Proxy");
    state::Root* m_root = nullptr;
    std::optional<state::Subscription> m_subscription;
    QList<ExternalProvider> m_rows;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    // The description lines tell an age: read again while the rows are shown.
    QTimer m_ageTimer;
};

} // namespace varnel::ui
