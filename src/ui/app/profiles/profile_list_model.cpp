/*
 * Mirrors the profile containers of a state root as list rows. The listeners set in attach() lead
 * to rebuild(), which reads the containers afresh, builds the complete next list and lets
 * applyRows() turn the difference into row signals. Further listeners for each profile change the
 * updating flag or rule line of a single row without a rebuild. Actions turn the decimal id into a
 * number and pass it to the controller; those that use the model after a wait test a QPointer
 * first and find the row again by id.
 */
#include "ui/app/profiles/profile_list_model.h"

#include <QQmlInfo>

#include "app/app_controller.h"
#include "app/composition_root.h"
#include "app/detached.h"
#include "app/profiles_screen.h"
#include "auth/rule_override.h"
#include "common/datetime.h"
#include "common/text.h"
#include "common/timings.h"
#include "l10n/app_localizations.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"

namespace varnel::ui {

namespace {

QString relativeText(const RelativeTime& r) {
    if (r.key == QLatin1String("justNow")) {
        return appLocalizations().text(r.key);
    }
    return appLocalizations().textWithCount(r.key, r.count);
}

// Id 7 gives "profile_7". The read in rebuild() and the listener in followUpdating() must use the
// same key, or a row would miss its changes.
QString updatingKeyOf(qint64 id) {
    return QStringLiteral("profile_") + QString::number(id);
}

using RuleLine = ProfileListModel::RuleLine;

RuleLine ruleLineFrom(const state::AsyncValue<std::optional<ManagedRuleOverrideState>>& value) {
    if (value.isLoading()) {
        return RuleLine::loading;
    }
    const std::optional<std::optional<ManagedRuleOverrideState>> data = value.dataOrNone();
    // Two layers of optional: the outer one is empty when the value carries no data, the inner one
    // when the data holds no override state. Both show no line.
    if (!data || !*data) {
        return RuleLine::none;
    }
    switch ((*data)->mode) {
    case AuthRuleMode::original:
        return RuleLine::original;
    case AuthRuleMode::blacklist:
        return RuleLine::blacklist;
    case AuthRuleMode::whitelist:
        return RuleLine::whitelist;
    case AuthRuleMode::custom:
        return RuleLine::custom;
    }
    // Reached only by a mode outside the four above. With no default label, a compiler can warn
    // when a mode is added.
    return RuleLine::none;
}

} // namespace

QString ruleLineText(RuleLine line) {
    // Each line except none, which returns early, must set this before it is dereferenced below; a
    // new RuleLine needs its own case.
    std::optional<ProfilesText> value;
    switch (line) {
    case RuleLine::none:
        return QString();
    case RuleLine::loading:
        value = ProfilesText::loading;
        break;
    case RuleLine::original:
        value = ProfilesText::modeOriginal;
        break;
    case RuleLine::blacklist:
        value = ProfilesText::modeBlacklist;
        break;
    case RuleLine::whitelist:
        value = ProfilesText::modeWhitelist;
        break;
    case RuleLine::custom:
        value = ProfilesText::modeCustom;
        break;
    }
    return labelled(profilesText(ProfilesText::rule), profilesText(*value));
}

ProfileListModel::ProfileListModel(QObject* parent) : QAbstractListModel(parent) {
    // With no composition root yet, the model stays empty until attach() is called.
    if (CompositionRoot* root = CompositionRoot::current()) {
        attach(root->stateRoot());
    }
    // Relative times are texts of the current language.
    connect(&AppLocalizations::instance(), &AppLocalizations::languageChanged, this, [this] {
        // An empty list has no first or last index to report. The two roles are those whose texts
        // come from the catalogue.
        if (!m_rows.isEmpty()) {
            emit dataChanged(index(0), index(int(m_rows.size()) - 1), {LastUpdateTextRole, RuleLineRole});
        }
    });
    m_ageTimer.setInterval(timings().relativeTimeRefresh);
    connect(&m_ageTimer, &QTimer::timeout, this, &ProfileListModel::refreshAges);
    m_ageTimer.start();
}

void ProfileListModel::refreshAges() {
    // Only the span of rows that show an age; the delegates read the text again.
    int first = -1;
    int last = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].lastUpdate) {
            // With ages in rows 1 and 3 of five, the span is 1 to 3; row 2 is reported too, which
            // costs only a needless read.
            first = first < 0 ? i : first;
            last = i;
        }
    }
    if (first >= 0) {
        emit dataChanged(index(first), index(last), {LastUpdateTextRole});
    }
}

ProfileListModel::~ProfileListModel() = default;

void ProfileListModel::attach(state::Root& root) {
    // Listeners of an earlier root go first. The two maps must be emptied as well:
    // followUpdating() and followRuleStates() keep entries by id and would otherwise hold on to
    // listeners of the old root.
    m_subscriptions.clear();
    m_updating.clear();
    m_ruleStates.clear();
    m_root = &root;
    // The callbacks ignore the values passed to them; rebuild() reads both containers, so it does
    // not matter which one changed.
    m_subscriptions.push_back(root.listen<ProfilesState>(
        state::profilesStateProvider, [this](const ProfilesState*, const ProfilesState&) { rebuild(); }));
    m_subscriptions.push_back(root.listen<QHash<qint64, QString>>(
        state::managedProfileZonesProvider,
        [this](const QHash<qint64, QString>*, const QHash<qint64, QString>&) { rebuild(); }));
    rebuild();
}

AppController* ProfileListModel::controller(const char* operation) const {
    CompositionRoot* root = CompositionRoot::current();
    if (!root) {
        qmlWarning(this) << operation << ": the controller layer is not built";
        return nullptr;
    }
    return &root->controller();
}

void ProfileListModel::rebuild() {
    // The QPointer is null before the first attach() and after the root has been destroyed.
    if (!m_root) {
        return;
    }
    const ProfilesState state = m_root->read(state::profilesStateProvider);
    const QHash<qint64, QString> zones = m_root->read(state::managedProfileZonesProvider);
    CompositionRoot* composition = CompositionRoot::current();
    // The controller is used only when it belongs to the root being followed. For a separate root,
    // the zone map alone decides which profiles are managed.
    AppController* c =
        composition && &composition->stateRoot() == m_root.data() ? &composition->controller() : nullptr;
    auto managed = [&](const Profile& p) {
        return zones.contains(p.id) || (c && c->managedZoneForProfile(p).has_value());
    };
    QList<Row> next;
    next.reserve(state.profiles.size());
    bool currentManaged = false;
    for (const Profile& p : state.profiles) {
        Row row;
        row.id = p.id;
        row.label = p.realLabel();
        row.url = p.url;
        // With no current profile the optional is empty and equals no id, so no row is marked.
        row.current = state.currentProfileId == std::optional<qint64>(p.id);
        row.managed = managed(p);
        row.info = p.subscriptionInfo;
        row.lastUpdate = p.lastUpdateDate;
        row.updating = m_root->read(state::isUpdatingProvider(updatingKeyOf(p.id)));
        if (row.current) {
            currentManaged = row.managed;
        }
        next.append(row);
    }
    m_profiles = state.profiles;
    // Listeners are set before the rows are applied. Should one call back already here, a new id
    // has no row yet and the call does nothing; the row takes its state from the next list.
    followUpdating(next);
    followRuleStates(next);
    for (Row& row : next) {
        row.rule = row.managed ? ruleLineOf(row.id) : RuleLine::none;
    }
    applyRows(std::move(next));
    // A stored value of 0 or below becomes 1, so the page has at least one column.
    const int columns = int(std::max<qint64>(1, state.columns));
    if (columns != m_columns) {
        m_columns = columns;
        emit columnsChanged();
    }
    // A current id without a matching profile counts as none: id 9 with only profiles 1 and 2
    // gives an empty value.
    const std::optional<qint64> current =
        state.currentProfileId && findProfile(state.profiles, state.currentProfileId) ? state.currentProfileId
                                                                                      : std::nullopt;
    // One signal serves both the current id and its managed flag, so either change sends it. It
    // follows applyRows(), so a handler that looks up the row finds it up to date.
    if (current != m_current || currentManaged != m_currentManaged) {
        m_current = current;
        m_currentManaged = currentManaged;
        emit currentChanged();
    }
}

// Moves the listeners of remaining profiles to a new map and creates the missing ones. With 1, 2,
// 3 followed and 2, 3, 4 next, 2 and 3 are moved, 4 is new, and 1 is destroyed with the old map.
void ProfileListModel::followUpdating(const QList<Row>& next) {
    std::unordered_map<qint64, state::Subscription> kept;
    for (const Row& row : next) {
        auto it = m_updating.find(row.id);
        if (it != m_updating.end()) {
            kept.emplace(row.id, std::move(it->second));
            continue;
        }
        const qint64 id = row.id;
        kept.emplace(id, m_root->listen<bool>(state::isUpdatingProvider(updatingKeyOf(id)),
                                              [this, id](const bool*, const bool& updating) {
                                                  // The row is searched by id on each call, because
                                                  // moves and removals change positions while the
                                                  // listener lives.
                                                  const int i = indexOf(id);
                                                  if (i >= 0 && m_rows[i].updating != updating) {
                                                      m_rows[i].updating = updating;
                                                      emit dataChanged(index(i), index(i), {UpdatingRole});
                                                  }
                                              }));
    }
    m_updating = std::move(kept);
}

// Managed rows only: the mode is read per zone, and other profiles have no rule line.
void ProfileListModel::followRuleStates(const QList<Row>& next) {
    std::unordered_map<qint64, state::Subscription> kept;
    for (const Row& row : next) {
        // A profile that is no longer managed is not carried over, so its listener ends with the
        // old map.
        if (!row.managed) {
            continue;
        }
        auto it = m_ruleStates.find(row.id);
        if (it != m_ruleStates.end()) {
            kept.emplace(row.id, std::move(it->second));
            continue;
        }
        const qint64 id = row.id;
        using Value = state::AsyncValue<std::optional<ManagedRuleOverrideState>>;
        kept.emplace(id,
                     m_root->listen<Value>(
                         managedRuleOverrideStateProvider(id), [this, id](const Value*, const Value& value) {
                             const int i = indexOf(id);
                             const RuleLine line = ruleLineFrom(value);
                             // An unmanaged row keeps no rule line, whatever arrives here;
                             // rebuild() sets flag and line together.
                             if (i >= 0 && m_rows[i].managed && m_rows[i].rule != line) {
                                 m_rows[i].rule = line;
                                 // The emphasis is derived from the line, so both roles change
                                 // together.
                                 emit dataChanged(index(i), index(i), {RuleLineRole, RuleEmphasisRole});
                             }
                         }));
    }
    m_ruleStates = std::move(kept);
}

// Needs m_root; rebuild() has tested it before calling.
ProfileListModel::RuleLine ProfileListModel::ruleLineOf(qint64 id) const {
    return ruleLineFrom(m_root->read(managedRuleOverrideStateProvider(id)));
}

// Turns the shown rows into the next list by single steps, so views keep the delegates of
// remaining rows. After step i, rows 0 to i equal the next list; ids must be unique for this. From
// 1, 2, 3 to 3, 1, 4: 2 is removed, 3 moves to the front, 1 already fits and 4 is inserted.
void ProfileListModel::applyRows(QList<Row> next) {
    const int before = int(m_rows.size());
    QSet<qint64> nextIds;
    for (const Row& r : next) {
        nextIds.insert(r.id);
    }
    // Backwards, so a removal does not shift the rows still to be visited.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (!nextIds.contains(m_rows[i].id)) {
            beginRemoveRows(QModelIndex(), i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
    }
    for (int i = 0; i < next.size(); ++i) {
        if (i >= m_rows.size() || m_rows[i].id != next[i].id) {
            const int from = indexOf(next[i].id);
            // Rows before i are already placed and have other ids, so a match can only lie behind
            // i. Otherwise the result is -1 and the row is new.
            if (from > i) {
                // Qt takes the target as the row to insert before. Moving up, that is i itself; a
                // move down would need one more.
                beginMoveRows(QModelIndex(), from, from, QModelIndex(), i);
                m_rows.move(from, i);
                endMoveRows();
            } else {
                beginInsertRows(QModelIndex(), i, i);
                m_rows.insert(i, next[i]);
                endInsertRows();
                // The inserted row is already the next one, so there is nothing left to compare.
                continue;
            }
        }
        // A moved row still has its old content here. Leaving out the role list reports all roles
        // as changed.
        if (!(m_rows[i] == next[i])) {
            m_rows[i] = next[i];
            emit dataChanged(index(i), index(i));
        }
    }
    // Compares totals: one profile removed and one added in the same pass send no countChanged().
    if (before != m_rows.size()) {
        emit countChanged();
    }
}

int ProfileListModel::indexOf(qint64 id) const {
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id) {
            return i;
        }
    }
    return -1;
}

int ProfileListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: Qt asks with a valid parent for the children of a row, and there are none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProfileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return QVariant();
    }
    const Row& row = m_rows[index.row()];
    switch (role) {
    case ProfileIdRole:
        return QString::number(row.id);
    case Qt::DisplayRole:
    case LabelRole:
        // Shown as it is safe to show; the stored label stays as given.
        return shownText(row.label);
    case UrlRole:
        return row.url;
    case HasUrlRole:
        return !row.url.isEmpty();
    case IsCurrentRole:
        return row.current;
    case IsManagedRole:
        return row.managed;
    case SubscriptionInfoRole:
        if (!row.info) {
            // Reaches QML as null, which a delegate can test for, and not as undefined.
            return QVariant::fromValue(nullptr);
        }
        // JavaScript numbers are doubles; whole numbers are exact up to 2^53.
        return QVariantMap{{QStringLiteral("upload"), double(row.info->upload)},
                           {QStringLiteral("download"), double(row.info->download)},
                           {QStringLiteral("total"), double(row.info->total)},
                           {QStringLiteral("expire"), double(row.info->expire)}};
    case LastUpdateTextRole:
        // Worked out at each read against the clock, so the text grows old without any change of
        // the row; refreshAges() therefore has to report this role.
        return row.lastUpdate ? relativeText(lastUpdateTimeDesc(*row.lastUpdate, m_now())) : QString();
    case InvalidSubscriptionRole:
        // For managed profiles only: missing information and a total of 0 or below count alike.
        return row.managed && (!row.info || row.info->total <= 0);
    case UpdatingRole:
        return row.updating;
    case RuleLineRole:
        return ruleLineText(row.rule);
    case RuleEmphasisRole:
        return row.rule == RuleLine::blacklist || row.rule == RuleLine::whitelist ||
               row.rule == RuleLine::custom;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> ProfileListModel::roleNames() const {
    // These names replace Qt's default ones, so QML reaches the label as "label"; delegates depend
    // on the exact spelling.
    return {{ProfileIdRole, "profileId"},
            {LabelRole, "label"},
            {UrlRole, "url"},
            {HasUrlRole, "hasUrl"},
            {IsCurrentRole, "isCurrent"},
            {IsManagedRole, "isManaged"},
            {SubscriptionInfoRole, "subscriptionInfo"},
            {LastUpdateTextRole, "lastUpdateText"},
            {InvalidSubscriptionRole, "invalidSubscription"},
            {UpdatingRole, "updating"},
            {RuleLineRole, "ruleLine"},
            {RuleEmphasisRole, "ruleEmphasis"}};
}

QString ProfileListModel::currentProfileId() const {
    return m_current ? QString::number(*m_current) : QString();
}

bool ProfileListModel::currentIsManaged() const {
    return m_current && m_currentManaged;
}

bool ProfileListModel::contains(const QString& id) const {
    const auto parsed = idFromText(id);
    return parsed && indexOf(*parsed) >= 0;
}

QString ProfileListModel::idAt(int row) const {
    return row >= 0 && row < m_rows.size() ? QString::number(m_rows[row].id) : QString();
}

QString ProfileListModel::labelAt(int row) const {
    return row >= 0 && row < m_rows.size() ? shownText(m_rows[row].label) : QString();
}

bool ProfileListModel::hasUrl(const QString& id) const {
    const auto parsed = idFromText(id);
    // An unreadable id and an unknown one both end as -1 and answer false.
    const int i = parsed ? indexOf(*parsed) : -1;
    return i >= 0 && !m_rows[i].url.isEmpty();
}

bool ProfileListModel::isManaged(const QString& id) const {
    const auto parsed = idFromText(id);
    const int i = parsed ? indexOf(*parsed) : -1;
    return i >= 0 && m_rows[i].managed;
}

// ---------------------------------------------------------------- actions

void ProfileListModel::select(const QString& id) {
    const auto parsed = idFromText(id);
    AppController* c = controller("select");
    if (parsed && c) {
        c->selectProfile(*parsed);
    }
}

void ProfileListModel::updateAll() {
    // Tested here and again in runUpdateAll(), which can also be awaited directly.
    if (m_updatingAll) {
        return;
    }
    runDetached(runUpdateAll(), QStringLiteral("[QML] updateAll"));
}

QCoro::Task<void> ProfileListModel::runUpdateAll() {
    AppController* c = controller("updateAll");
    if (!c || m_updatingAll) {
        co_return;
    }
    // Set before the first wait, so a second call finds it and returns.
    m_updatingAll = true;
    emit updatingAllChanged();
    QPointer<ProfileListModel> self(this);
    try {
        co_await c->updateProfiles(m_profiles);
    } catch (...) {
        // Without this reset one failed pass would block updateAll() for the life of the model.
        // The error still goes on to the caller.
        if (self) {
            self->m_updatingAll = false;
            emit self->updatingAllChanged();
        }
        throw;
    }
    if (self) {
        m_updatingAll = false;
        emit updatingAllChanged();
    }
}

void ProfileListModel::sync(const QString& id) {
    const auto parsed = idFromText(id);
    AppController* c = controller("sync");
    if (!parsed || !c) {
        return;
    }
    // Controller and id are parameters, so they live in the coroutine frame and not in the
    // temporary lambda. No member of the model is used, so the sync does not depend on the page
    // staying open.
    runDetached(
        [](AppController& controller, qint64 profileId) -> QCoro::Task<void> {
            co_await controller.syncProfile(profileId);
        }(*c, *parsed),
        QStringLiteral("[QML] sync"));
}

void ProfileListModel::exportFile(const QString& id) {
    if (const auto parsed = idFromText(id)) {
        runDetached(runExport(*parsed), QStringLiteral("[QML] exportFile"));
    }
}

QCoro::Task<void> ProfileListModel::runExport(qint64 id) {
    AppController* c = controller("exportFile");
    if (!c) {
        co_return;
    }
    QPointer<ProfileListModel> self(this);
    const bool saved = co_await c->exportProfile(id);
    // The message appears only when the file was saved and the page still lists the profile.
    if (saved && self && self->indexOf(id) >= 0) {
        c->globalState().showNotifier(appLocalizations().text(QStringLiteral("exportSuccess")));
    }
}

void ProfileListModel::copyLink(const QString& id) {
    const auto parsed = idFromText(id);
    AppController* c = controller("copyLink");
    // The link is copied as part of the condition, so the message follows only a copy that
    // reported success.
    if (parsed && c && c->copyProfileLink(*parsed)) {
        c->globalState().showNotifier(appLocalizations().text(QStringLiteral("copySuccess")));
    }
}

void ProfileListModel::remove(const QString& id) {
    const auto parsed = idFromText(id);
    AppController* c = controller("remove");
    if (!parsed || !c) {
        return;
    }
    // No row is removed here; it goes when the profiles container changes and rebuild() runs.
    runDetached(
        [](AppController& controller, qint64 profileId) -> QCoro::Task<void> {
            co_await controller.confirmDeleteProfile(profileId);
        }(*c, *parsed),
        QStringLiteral("[QML] delete"));
}

void ProfileListModel::preview(const QString& id) {
    if (const auto parsed = idFromText(id)) {
        runDetached(runPreview(*parsed), QStringLiteral("[QML] preview"));
    }
}

QCoro::Task<void> ProfileListModel::runPreview(qint64 id) {
    AppController* c = controller("preview");
    if (!c) {
        co_return;
    }
    QPointer<ProfileListModel> self(this);
    const Result<QString> text = co_await c->profilePreviewText(id);
    if (!self) {
        co_return;
    }
    // Looked up after the wait, because the row may have moved or gone while the text was built.
    const int i = indexOf(id);
    if (i >= 0) {
        // Without data the text is empty, and the message travels in the same signal.
        emit previewReady(m_rows[i].label, text.data.value_or(QString()), text.message);
    }
}

} // namespace varnel::ui
