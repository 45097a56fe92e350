/*
 * Feeds the tools page and its settings screens from shared state. Apart from the WebDAV form,
 * each class takes its first value from the process root, subscribes to that state and signals QML
 * only when what it shows differs. The two list models turn a new state into row insertions and
 * removals, while the managed entry and the WebDAV status read the state again on every
 * notification. The form has no subscription: load() fills it, QML edits it and submit() hands it
 * to the application's controller.
 */
#include "ui/app/tools/tools_view_models.h"

#include <QUrl>

#include "app/app_controller.h"
#include "app/composition_root.h"
#include "bridge/http/http_overrides.h"
#include "l10n/app_localizations.h"
#include "state/containers/derived.h"
#include "state/containers/navigation.h"
#include "state/containers/settings.h"
#include "state/qml/state_value.h"
#include "storage/dav/dav_client.h"
#include "ui/app/tools/tools_format.h"

namespace varnel::ui {

// ---- colour cells ----

QList<std::optional<quint32>> colorCells(const ThemeProps& props) {
    // This cell is there even when the user has no colours, so the list is never empty and colour
    // i of the settings sits at row i + 1.
    QList<std::optional<quint32>> cells{std::nullopt};
    for (quint32 c : props.primaryColors) {
        cells.append(c);
    }
    return cells;
}

ThemeColorModel::ThemeColorModel(QObject* parent) : QAbstractListModel(parent) {
    state::Root* root = state::processRoot();
    const ThemeProps props = root ? root->read(state::themeSettingProvider) : defaultThemeProps();
    // Both members are filled before the subscription is made, because apply() works out its row
    // changes against them.
    m_props = props;
    m_cells = colorCells(props);
    if (root) {
        m_subscriptions.push_back(root->listen<ThemeProps>(
            state::themeSettingProvider, [this](const ThemeProps*, const ThemeProps& next) { apply(next); }));
    }
}

int ThemeColorModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_cells.size());
}

QVariant ThemeColorModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_cells.size()) {
        return {};
    }
    const std::optional<quint32>& cell = m_cells[index.row()];
    switch (role) {
    case ValueRole:
        return cell ? QVariant(double(*cell)) : QVariant();
    case IsSystemRole:
        return !cell.has_value();
    case SelectedRole:
        // Two empty optionals compare equal, so the system's cell is the selected one while no
        // primary colour is set. A primary colour missing from the list selects no cell.
        return cell == m_props.primaryColor;
    default:
        return {};
    }
}

QHash<int, QByteArray> ThemeColorModel::roleNames() const {
    return {{ValueRole, "value"}, {IsSystemRole, "isSystem"}, {SelectedRole, "selected"}};
}

bool ThemeColorModel::atDefaults() const {
    return colorsAtDefaults(m_props);
}

QString ThemeColorModel::schemeVariant() const {
    return enumNameQ(m_props.schemeVariant);
}

QVariant ThemeColorModel::primaryColor() const {
    return m_props.primaryColor ? QVariant(double(*m_props.primaryColor)) : QVariant();
}

bool ThemeColorModel::contains(const QVariant& color) const {
    // The system's colour is null in QML and is not one of the user's. Without this test it would
    // convert to 0 and be looked up as the ARGB value 0.
    if (!color.isValid() || color.isNull()) {
        return false;
    }
    return m_props.primaryColors.contains(static_cast<quint32>(color.toDouble()));
}

void ThemeColorModel::apply(const ThemeProps& props) {
    const QList<std::optional<quint32>> next = colorCells(props);
    const bool selectionChanged = props.primaryColor != m_props.primaryColor;
    const bool headerChanged = selectionChanged || props.schemeVariant != m_props.schemeVariant ||
                               colorsAtDefaults(props) != colorsAtDefaults(m_props);
    // The cells that differ lie between the common start and the common end of both lists.
    qsizetype head = 0;
    while (head < m_cells.size() && head < next.size() && m_cells[head] == next[head]) {
        ++head;
    }
    qsizetype tail = 0;
    // The bounds keep a cell from being counted in both head and tail. For [system, A, A] becoming
    // [system, A] the head is 2 and the tail must stay 0; a tail of 1 would make removed 0 and
    // added -1, and the extra row would stay.
    while (tail < m_cells.size() - head && tail < next.size() - head &&
           m_cells[m_cells.size() - 1 - tail] == next[next.size() - 1 - tail]) {
        ++tail;
    }
    // What is left in the middle is replaced as one block. [system, A, B, C] becoming [system, A,
    // C] has head 2 and tail 1, so removed is 4 - 2 - 1 = 1 and added is 0: only row 2 goes. A
    // colour exchanged for another is one removal and one insertion at the same row.
    const qsizetype removed = m_cells.size() - head - tail;
    const qsizetype added = next.size() - head - tail;
    // Set before the row signals, so a view that reads SelectedRole while rows change already gets
    // the new selection.
    m_props = props;
    if (removed > 0) {
        beginRemoveRows({}, int(head), int(head + removed - 1));
        m_cells.remove(head, removed);
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows({}, int(head), int(head + added - 1));
        for (qsizetype i = 0; i < added; ++i) {
            m_cells.insert(head + i, next[head + i]);
        }
        endInsertRows();
    }
    if (selectionChanged && !m_cells.isEmpty()) {
        emit dataChanged(index(0), index(int(m_cells.size()) - 1), {SelectedRole});
    }
    // A changed list counts even when the three properties stay the same, since contains() may now
    // answer differently.
    if (headerChanged || removed > 0 || added > 0) {
        emit changed();
    }
}

// ---- more tools ----

QList<MoreTool> moreTools(bool openLogs) {
    QList<MoreTool> out;
    for (const NavigationItem& item : state::Navigation::getItems(true, openLogs)) {
        if (item.modes.contains(NavigationItemMode::more)) {
            out.append(MoreTool{enumNameQ(item.label), item.icon, item.description.value_or(QString())});
        }
    }
    return out;
}

MoreToolsModel::MoreToolsModel(QObject* parent) : QAbstractListModel(parent) {
    state::Root* root = state::processRoot();
    if (!root) {
        m_tools = moreTools(false);
        return;
    }
    m_tools = moreTools(root->read(state::appSettingProvider).openLogs);
    // Only openLogs is selected from the settings, as no other field has a part in the list.
    m_subscriptions.push_back(root->listenSelect<AppSettingProps>(
        state::appSettingProvider, [](const AppSettingProps& p) { return p.openLogs; },
        std::function<void(const bool*, const bool&)>(
            [this](const bool*, const bool& on) { apply(moreTools(on)); })));
}

int MoreToolsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_tools.size());
}

QVariant MoreToolsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_tools.size()) {
        return {};
    }
    const MoreTool& tool = m_tools[index.row()];
    switch (role) {
    case LabelRole:
        return tool.label;
    case IconRole:
        return tool.icon;
    case DescriptionRole:
        return tool.description;
    default:
        return {};
    }
}

QHash<int, QByteArray> MoreToolsModel::roleNames() const {
    return {{LabelRole, "label"}, {IconRole, "icon"}, {DescriptionRole, "description"}};
}

// Entries found in both lists must stand in the same order in both. For [a, c] becoming [a, b, c]
// the first pass removes nothing; the second finds c at row 1 where b belongs, inserts b and then
// meets c at row 2. An entry whose icon alone changed is unequal, so it is removed and inserted
// again.
void MoreToolsModel::apply(const QList<MoreTool>& tools) {
    // Entries only come and go (the log page with its switch); the others keep their rows.
    for (qsizetype i = m_tools.size() - 1; i >= 0; --i) {
        if (!tools.contains(m_tools[i])) {
            beginRemoveRows({}, int(i), int(i));
            m_tools.removeAt(i);
            endRemoveRows();
        }
    }
    for (qsizetype i = 0; i < tools.size(); ++i) {
        if (i >= m_tools.size() || !(m_tools[i] == tools[i])) {
            beginInsertRows({}, int(i), int(i));
            m_tools.insert(i, tools[i]);
            endInsertRows();
        }
    }
}

// ---- managed override entry ----

ManagedOverrideEntry::ManagedOverrideEntry(QObject* parent) : QObject(parent) {
    if (state::Root* root = state::processRoot()) {
        m_subscriptions.push_back(root->listen<std::optional<Profile>>(
            state::currentProfileProvider,
            [this](const std::optional<Profile>*, const std::optional<Profile>&) { refresh(); }));
        m_subscriptions.push_back(root->listen<QHash<qint64, QString>>(
            state::managedProfileZonesProvider,
            [this](const QHash<qint64, QString>*, const QHash<qint64, QString>&) { refresh(); }));
    }
    refresh();
}

void ManagedOverrideEntry::refresh() {
    state::Root* root = state::processRoot();
    CompositionRoot* composition = CompositionRoot::current();
    bool shown = false;
    std::optional<qint64> id;
    // If either root is missing, the entry is hidden and the id is empty, even when a profile is
    // selected.
    if (root && composition) {
        const std::optional<Profile> profile = root->read(state::currentProfileProvider);
        if (profile) {
            id = profile->id;
            shown = composition->controller().managedZoneForProfile(*profile).has_value();
        }
    }
    // The id counts on its own: going from one managed profile to another leaves shown true, yet
    // QML must learn the new id.
    if (shown != m_shown || id != m_profileId) {
        m_shown = shown;
        m_profileId = id;
        emit changed();
    }
}

// ---- WebDAV form ----

WebDavForm::WebDavForm(QObject* parent) : QObject(parent) {}

void WebDavForm::load() {
    state::Root* root = state::processRoot();
    const std::optional<DAVProps> props = root ? root->read(state::davSettingProvider) : std::nullopt;
    m_editing = props.has_value();
    m_uri = props ? props->uri : QString();
    m_user = props ? props->user : QString();
    m_password = props ? props->password : QString();
    emit fieldsChanged();
}

bool WebDavForm::submit() {
    // All three fields are checked before returning, so every faulty one gets its message in the
    // same attempt, and a corrected one has its old message cleared.
    m_uriError = davAddressError(m_uri);
    m_userError = m_user.isEmpty()
                      ? appLocalizations().emptyTip(appLocalizations().text(QStringLiteral("account")))
                      : QString();
    m_passwordError = m_password.isEmpty()
                          ? appLocalizations().emptyTip(appLocalizations().text(QStringLiteral("password")))
                          : QString();
    emit errorsChanged();
    if (!m_uriError.isEmpty() || !m_userError.isEmpty() || !m_passwordError.isEmpty()) {
        return false;
    }
    CompositionRoot* composition = CompositionRoot::current();
    if (!composition) {
        return false;
    }
    composition->controller().saveDavSettings(m_uri, m_user, m_password);
    // True means the account was handed to the controller; no connection has been tried here.
    return true;
}

// ---- WebDAV status ----

WebDavStatus::WebDavStatus(QObject* parent) : QObject(parent) {
    if (state::Root* root = state::processRoot()) {
        m_subscriptions.push_back(root->listen<std::optional<DAVProps>>(
            state::davSettingProvider,
            [this](const std::optional<DAVProps>*, const std::optional<DAVProps>&) { recheck(); }));
    }
    recheck();
}

WebDavStatus::~WebDavStatus() = default;

void WebDavStatus::setState(const QString& state) {
    if (state != m_state) {
        m_state = state;
        emit stateChanged();
    }
}

void WebDavStatus::recheck() {
    state::Root* root = state::processRoot();
    const std::optional<DAVProps> props = root ? root->read(state::davSettingProvider) : std::nullopt;
    // The earlier client's answer no longer counts: only the newest client's check is shown. A client
    // lives until its check has answered (within the connection time limit), never shorter, so no
    // request is cut off under it.
    m_client = nullptr;
    if (!props) {
        setState(QStringLiteral("none"));
        return;
    }
    const QNetworkProxy proxy =
        OrvaneHttpOverrides::proxyForDirective(OrvaneHttpOverrides::handleFindProxy(QUrl(props->uri)));
    auto* client = new DAVClient(*props, proxy);
    // deleteLater rather than delete, because the client is the sender of the signal being
    // delivered. No parent is passed above, so the client may outlive this object.
    connect(client, &DAVClient::readyChanged, client, &QObject::deleteLater);
    m_client = client;
    setState(QStringLiteral("checking"));
    connect(client, &DAVClient::readyChanged, this, [this, client](bool ok) {
        // If the account changes while client A is still checking, m_client already points to
        // client B, so A's late answer is dropped and the state stays with B's check.
        if (m_client == client) {
            setState(ok ? QStringLiteral("connected") : QStringLiteral("failed"));
        }
    });
}

} // namespace varnel::ui
