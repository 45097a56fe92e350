/*
 * Keeps the rows of one rule list in step with the state container. Attaching a root or changing
 * the source leads to resubscribe(), which listens to the matching providers, and rebuild() then
 * reads them afresh and merges in the selection. The methods that edit rules hand the work to
 * AppController and leave the rows alone; these follow when a listener calls rebuild(). The
 * selection is kept as ids in m_selection, so a change to it needs its own rebuild() to reach the
 * rows.
 */
#include "ui/app/overrides/rule_list_model.h"

#include <QQmlInfo>

#include "app/app_controller.h"
#include "app/composition_root.h"
#include "app/detached.h"
#include "common/text.h"
#include "state/containers/database.h"

namespace varnel::ui {

RuleListModel::RuleListModel(QObject* parent) : KeyedRowsModel<RuleRow>(parent) {
    // With no composition root yet, the model stays empty until attach() is called.
    if (CompositionRoot* root = CompositionRoot::current()) {
        attach(root->stateRoot());
    }
}

RuleListModel::~RuleListModel() = default;

void RuleListModel::attach(state::Root& root) {
    m_root = &root;
    resubscribe();
}

void RuleListModel::setProfileId(const QString& id) {
    if (id != m_profileId) {
        m_profileId = id;
        // Cleared outright, because rebuild() would keep an id that also occurs in the new list.
        m_selection.clear();
        emit sourceChanged();
        emit selectionChanged();
        resubscribe();
    }
}

void RuleListModel::setSwitchesFor(const QString& id) {
    if (id != m_switchesFor) {
        m_switchesFor = id;
        emit sourceChanged();
        resubscribe();
    }
}

// nullopt stands for the global rules. switchesFor wins over profileId, so the switches page lists
// global rules even when both are set.
std::optional<qint64> RuleListModel::listProfile() const {
    if (!m_switchesFor.isEmpty()) {
        return std::nullopt;
    }
    return idFromText(m_profileId);
}

void RuleListModel::resubscribe() {
    m_subscriptions.clear();
    if (!m_root) {
        return;
    }
    // For an id that idFromText() cannot read, listProfile() would give nullopt, which means the
    // global rules. Such a source is shown as an empty list instead.
    if (!m_profileId.isEmpty() && !idFromText(m_profileId)) {
        rebuild();
        return;
    }
    const state::RuleList list{*m_root, listProfile()};
    m_subscriptions.push_back(m_root->listen<state::AsyncRules>(
        list.provider(), [this](const state::AsyncRules*, const state::AsyncRules&) { rebuild(); }));
    if (const auto owner = idFromText(m_switchesFor)) {
        m_subscriptions.push_back(m_root->listen<state::AsyncRuleIds>(
            state::profileDisabledRuleIdsProvider(*owner),
            [this](const state::AsyncRuleIds*, const state::AsyncRuleIds&) { rebuild(); }));
    }
    // The listeners report later changes; this call fills the rows for the new source at once.
    rebuild();
}

void RuleListModel::rebuild() {
    QList<RuleRow> next;
    if (m_root && (m_profileId.isEmpty() || idFromText(m_profileId))) {
        const state::RuleList list{*m_root, listProfile()};
        const QList<Rule> rules = state::listValue(m_root->read(list.provider()));
        // Stays empty without switchesFor, so every row is then on. With rules 1, 2, 3 and the
        // disabled id 2, the rows come out on, off, on.
        QSet<qint64> disabled;
        if (const auto owner = idFromText(m_switchesFor)) {
            for (qint64 id : state::listValue(m_root->read(state::profileDisabledRuleIdsProvider(*owner)))) {
                disabled.insert(id);
            }
        }
        QSet<qint64> present;
        for (const Rule& rule : rules) {
            present.insert(rule.id);
            next.append(RuleRow{rule.id, rule.value, rule.order, m_selection.contains(rule.id),
                                !disabled.contains(rule.id)});
        }
        // A rule that went (deleted elsewhere) leaves the selection too.
        const QSet<qint64> kept = m_selection & present;
        // kept is a subset of m_selection, so comparing sizes is enough to see a loss: selection
        // {4, 7} with rules 4 and 5 present gives {4}, one fewer. The rows built above are already
        // right, as a vanished rule has none.
        if (kept.size() != m_selection.size()) {
            m_selection = kept;
            emit selectionChanged();
        }
    }
    if (applyRows(next)) {
        emit countChanged();
    }
}

QVariant RuleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const RuleRow& row = m_rows[index.row()];
    switch (role) {
    case RuleIdRole:
        // A number in QML is a double, exact for integers only up to 2^53, so the id goes out as
        // text.
        return QString::number(row.id);
    case LineRole:
    case Qt::DisplayRole:
        return row.line;
    case SelectedRole:
        return row.selected;
    case OnRole:
        return row.on;
    default:
        return {};
    }
}

QHash<int, QByteArray> RuleListModel::roleNames() const {
    return {{RuleIdRole, "ruleId"}, {LineRole, "line"}, {SelectedRole, "isSelected"}, {OnRole, "active"}};
}

// Looked up anew for each operation instead of being stored. Callers must handle nullptr, which
// comes with a warning naming the operation.
AppController* RuleListModel::controller(const char* operation) const {
    CompositionRoot* root = CompositionRoot::current();
    if (!root) {
        qmlWarning(this) << operation << ": the controller layer is not built";
        return nullptr;
    }
    return &root->controller();
}

void RuleListModel::toggleSelected(const QString& ruleId) {
    const auto id = idFromText(ruleId);
    if (!id || indexOfId(*id) < 0) {
        return;
    }
    // remove() returns false when the id was not in the set, which is the case where it has to be
    // added.
    if (!m_selection.remove(*id)) {
        m_selection.insert(*id);
    }
    emit selectionChanged();
    rebuild();
}

void RuleListModel::selectAll() {
    QSet<qint64> all;
    for (const RuleRow& row : m_rows) {
        all.insert(row.id);
    }
    // With rows 1, 2, 3 and 1 selected, the first call selects all three and the second clears
    // them.
    m_selection = (m_selection == all) ? QSet<qint64>() : all;
    emit selectionChanged();
    rebuild();
}

bool RuleListModel::clearSelection() {
    if (m_selection.isEmpty()) {
        return false;
    }
    m_selection.clear();
    emit selectionChanged();
    rebuild();
    return true;
}

void RuleListModel::put(const QString& ruleId, const QString& line) {
    AppController* c = controller("put");
    if (!c || line.isEmpty()) {
        return;
    }
    Rule rule = Rule::create(line);
    if (const auto id = idFromText(ruleId)) {
        const int i = indexOfId(*id);
        if (i < 0) {
            return; // deleted while its dialog was open
        }
        rule.id = *id;
        // Rule::create() gets only the line, so the position has to be carried over from the row.
        // That is why RuleRow holds order although no role exposes it.
        rule.order = m_rows[i].order;
    }
    c->putRule(listProfile(), rule);
}

void RuleListModel::deleteSelected() {
    runDetached(runDelete(), QStringLiteral("[QML] delete rules"));
}

// The model can be destroyed while the confirmation is open, so self is checked before a member is
// touched again. The ids are copied first: what gets deleted is the selection as it was when the
// question was asked, whatever is toggled meanwhile.
QCoro::Task<void> RuleListModel::runDelete() {
    AppController* c = controller("deleteSelected");
    if (!c || m_selection.isEmpty()) {
        co_return;
    }
    QPointer<RuleListModel> self(this);
    const QSet<qint64> ids = m_selection;
    const bool deleted = co_await c->confirmDeleteRules(listProfile(), ids);
    if (self && deleted) {
        m_selection.clear();
        emit selectionChanged();
        rebuild();
    }
}

// With rows A B C D, moving B from 1 to 3 passes 4, the place after D while B is still counted;
// once B is out, that is index 3. Moving D from 3 to 1 passes 1 unchanged, as no earlier row
// shifts.
void RuleListModel::move(int from, int to) {
    AppController* c = controller("move");
    if (!c || from == to || from < 0 || to < 0 || from >= m_rows.size() || to >= m_rows.size()) {
        return;
    }
    // The container counts the drop position before the row is taken out.
    c->orderRule(listProfile(), from, to > from ? to + 1 : to);
}

// Does nothing without switchesFor. The row keeps its old state until the listener on the
// profile's disabled ids rebuilds the list.
void RuleListModel::setOn(const QString& ruleId, bool on) {
    AppController* c = controller("setOn");
    const auto owner = idFromText(m_switchesFor);
    const auto id = idFromText(ruleId);
    if (c && owner && id) {
        c->setGlobalRuleEnabled(*owner, *id, on);
    }
}

QString RuleListModel::lineOf(const QString& ruleId) const {
    const auto id = idFromText(ruleId);
    const int i = id ? indexOfId(*id) : -1;
    return i >= 0 ? m_rows[i].line : QString();
}

QString RuleListModel::idAt(int row) const {
    return row >= 0 && row < m_rows.size() ? QString::number(m_rows[row].id) : QString();
}

} // namespace varnel::ui
