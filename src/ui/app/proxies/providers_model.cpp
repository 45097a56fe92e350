/*
 * Lists the providers of one kind from the state container and builds each row's description when
 * a view reads it. attach() subscribes to the container and fills the rows; later container
 * changes and a new kind go through apply() as well, which filters and synchronises them. Because
 * descriptions are not stored, a timer tick or a language change just announces DescRole as
 * changed, and data() then works out the text again from the clock.
 */
#include "ui/app/proxies/providers_model.h"

#include <QQmlInfo>

#include "common/datetime.h"
#include "common/text.h"
#include "common/timings.h"
#include "l10n/app_localizations.h"
#include "state/containers/runtime.h"
#include "state/qml/state_value.h"
#include "state/qml/to_variant.h"

namespace varnel::ui {

std::optional<QString> providerDescription(const ExternalProvider& provider, const QDateTime& now) {
    static const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    // An invalid time, or one at or before the start of 1970, means there is no update to
    // describe, so the whole line is dropped, entry count included.
    if (!provider.updateAt.isValid() || provider.updateAt <= epoch) {
        return std::nullopt;
    }
    const RelativeTime age = lastUpdateTimeDesc(provider.updateAt, now);
    AppLocalizations& l10n = appLocalizations();
    // "justNow" is a plain text without a number; the other ages are worded with their count.
    QString text =
        age.key == QLatin1String("justNow") ? l10n.text(age.key) : l10n.textWithCount(age.key, age.count);
    // With 12 entries the age is followed by the separator, 12 and the localized word; with 0 the
    // line is the age alone.
    if (provider.count != 0) {
        text +=
            QStringLiteral("  ·  ") + QString::number(provider.count) + l10n.text(QStringLiteral("entries"));
    }
    return text;
}

ProvidersModel::ProvidersModel(QObject* parent) : SyncedListModel(parent) {
    m_ageTimer.setInterval(timings().relativeTimeRefresh);
    // The timer starts before any rows exist, so its slot has to cope with an empty list.
    connect(&m_ageTimer, &QTimer::timeout, this, &ProvidersModel::refreshAges);
    m_ageTimer.start();
}

void ProvidersModel::refreshAges() {
    // With no rows the last index would be -1, which is no valid range for dataChanged.
    if (!m_rows.isEmpty()) {
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {DescRole});
    }
}

ProvidersModel::~ProvidersModel() = default;

// QML calls this once the initial properties are set, so the first fill already uses the declared
// kind. A model attached by hand beforehand keeps its root.
void ProvidersModel::componentComplete() {
    if (m_root) {
        return;
    }
    if (state::Root* root = state::processRoot()) {
        attach(*root);
    } else {
        qmlWarning(this) << "ProvidersModel: no state root";
    }
}

void ProvidersModel::attach(state::Root& root) {
    m_root = &root;
    m_subscription.emplace(root.listen<QList<ExternalProvider>>(
        state::providersProvider,
        [this](const QList<ExternalProvider>*, const QList<ExternalProvider>& next) { apply(next); }));
    // Fills the rows from the present value, without waiting for the next change to the container.
    apply(root.read(state::providersProvider));
    connect(&appLocalizations(), &AppLocalizations::languageChanged, this, [this] {
        if (!m_rows.isEmpty()) {
            emit dataChanged(index(0), index(int(m_rows.size()) - 1), {DescRole});
        }
    });
}

void ProvidersModel::setKind(const QString& kind) {
    if (kind == m_kind) {
        return;
    }
    m_kind = kind;
    emit kindChanged();
    // Before attach() the kind is just stored; attach() filters by it later.
    if (m_root) {
        apply(m_root->read(state::providersProvider));
    }
}

// Keeps the providers whose type equals the kind, in their given order, and merges them into the
// shown rows with the name as key. countChanged goes out when the size differs, so a replaced row
// of equal count does not raise it.
void ProvidersModel::apply(const QList<ExternalProvider>& all) {
    QList<ExternalProvider> rows;
    for (const ExternalProvider& p : all) {
        if (p.type == m_kind) {
            rows.append(p);
        }
    }
    const int before = count();
    sync(m_rows, rows, [](const ExternalProvider& p) { return p.name; });
    if (count() != before) {
        emit countChanged();
    }
}

int ProvidersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProvidersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const ExternalProvider& p = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return p.name;
    case ShownNameRole:
        return shownText(p.name);
    case DescRole: {
        const std::optional<QString> desc = providerDescription(p, m_now());
        // No description becomes an invalid variant rather than an empty string, so a view can
        // tell the two apart.
        return desc ? QVariant(*desc) : QVariant();
    }
    case SubscriptionRole:
        return state::toVariant(p.subscriptionInfo);
    case SyncableRole:
        return p.vehicleType == QLatin1String("HTTP");
    case UpdatingKeyRole:
        return ExternalProviderExt::updatingKey(p);
    default:
        return {};
    }
}

QHash<int, QByteArray> ProvidersModel::roleNames() const {
    return {{NameRole, "name"},         {ShownNameRole, "shownName"},
            {DescRole, "desc"},         {SubscriptionRole, "subscriptionInfo"},
            {SyncableRole, "syncable"}, {UpdatingKeyRole, "updatingKey"}};
}

} // namespace varnel::ui
