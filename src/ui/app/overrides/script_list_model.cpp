/*
 * Lists the scripts with their selected and chosen marks, and runs the editor's open, save, leave
 * and delete steps. rebuild() derives the rows from the scripts provider and, with chosenFor set,
 * from that profile. openEditor() comes first in an editing session: it sets m_editing and
 * m_openingText, against which nameError(), runSave() and editorLeave() judge the name and the
 * text. Saving, leaving and deleting are coroutines started detached, so each holds a QPointer to
 * the model and checks it after a wait before using members. The editor learns the outcome through
 * signals.
 */
#include "ui/app/overrides/script_list_model.h"

#include <QQmlInfo>

#include "app/app_controller.h"
#include "app/composition_root.h"
#include "app/detached.h"
#include "common/text.h"
#include "l10n/app_localizations.h"
#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "ui/app/overrides/rule_list_model.h"

namespace varnel::ui {

// openEditor() also falls back to this text when the controller returns none for an existing
// script.
QString ScriptListModel::newScriptTemplate() {
    return QStringLiteral("const main = (config) => {\n  return config;\n}");
}

ScriptListModel::ScriptListModel(QObject* parent) : KeyedRowsModel<ScriptRow>(parent) {
    if (CompositionRoot* root = CompositionRoot::current()) {
        attach(root->stateRoot());
    }
}

ScriptListModel::~ScriptListModel() = default;

void ScriptListModel::attach(state::Root& root) {
    m_root = &root;
    resubscribe();
}

void ScriptListModel::setChosenFor(const QString& id) {
    if (id != m_chosenFor) {
        m_chosenFor = id;
        emit chosenForChanged();
        resubscribe();
    }
}

void ScriptListModel::resubscribe() {
    m_subscriptions.clear();
    if (!m_root) {
        return;
    }
    m_subscriptions.push_back(m_root->listen<state::AsyncScripts>(
        state::scriptsProvider,
        [this](const state::AsyncScripts*, const state::AsyncScripts&) { rebuild(); }));
    // choose() changes the profile and not the script list, so the chosen mark needs a listener of
    // its own to follow.
    if (const auto owner = idFromText(m_chosenFor)) {
        m_subscriptions.push_back(m_root->listen<std::optional<Profile>>(
            state::profileProvider(std::optional<qint64>(*owner)),
            [this](const std::optional<Profile>*, const std::optional<Profile>&) { rebuild(); }));
    }
    rebuild();
}

void ScriptListModel::rebuild() {
    QList<ScriptRow> next;
    std::optional<qint64> chosen;
    if (m_root) {
        const QList<Script> scripts = state::listValue(m_root->read(state::scriptsProvider));
        // wanted is the script the profile names, chosen the one that is also in the list. If the
        // profile names 9 and only 3 and 5 exist, no row is marked and chosen stays empty.
        std::optional<qint64> wanted;
        if (const auto owner = idFromText(m_chosenFor)) {
            const std::optional<Profile> profile =
                m_root->read(state::profileProvider(std::optional<qint64>(*owner)));
            wanted = profile ? profile->scriptId : std::nullopt;
        }
        bool selectedPresent = false;
        for (const Script& s : scripts) {
            // An empty optional never equals a filled one, so without a profile or a script set on
            // it no row matches.
            const bool isChosen = wanted == std::optional<qint64>(s.id);
            if (isChosen) {
                chosen = s.id;
            }
            const bool selected = m_selected == std::optional<qint64>(s.id);
            selectedPresent = selectedPresent || selected;
            next.append(ScriptRow{s.id, s.label, selected, isChosen});
        }
        // The selected script is gone from the list, so the selection goes with it; otherwise
        // selectedId would name a script that has no row.
        if (m_selected && !selectedPresent) {
            m_selected.reset();
            emit selectionChanged();
        }
    }
    if (applyRows(next)) {
        emit countChanged();
    }
    // Sent after applyRows(), so a handler that looks at the rows finds them already matching the
    // new chosen id.
    if (chosen != m_chosen) {
        m_chosen = chosen;
        emit chosenChanged();
    }
}

QVariant ScriptListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const ScriptRow& row = m_rows[index.row()];
    switch (role) {
    case ScriptIdRole:
        return QString::number(row.id);
    case LabelRole:
    case Qt::DisplayRole:
        return row.label;
    case SelectedRole:
        return row.selected;
    case ChosenRole:
        return row.chosen;
    default:
        return {};
    }
}

QHash<int, QByteArray> ScriptListModel::roleNames() const {
    return {{ScriptIdRole, "scriptId"},
            {LabelRole, "label"},
            {SelectedRole, "isSelected"},
            {ChosenRole, "chosen"}};
}

QString ScriptListModel::selectedId() const {
    return m_selected ? QString::number(*m_selected) : QString();
}

QString ScriptListModel::chosenId() const {
    return m_chosen ? QString::number(*m_chosen) : QString();
}

AppController* ScriptListModel::controller(const char* operation) const {
    CompositionRoot* root = CompositionRoot::current();
    if (!root) {
        qmlWarning(this) << operation << ": the controller layer is not built";
        return nullptr;
    }
    return &root->controller();
}

void ScriptListModel::toggleSelected(const QString& scriptId) {
    const auto id = idFromText(scriptId);
    if (!id || indexOfId(*id) < 0) {
        return;
    }
    // One script at most is selected. With 3 selected, toggling 5 moves the selection to 5, and
    // toggling 5 again leaves none.
    m_selected = m_selected == id ? std::nullopt : id;
    emit selectionChanged();
    rebuild();
}

bool ScriptListModel::clearSelection() {
    if (!m_selected) {
        return false;
    }
    m_selected.reset();
    emit selectionChanged();
    rebuild();
    return true;
}

// Only passes the request on; the mark moves when the profile listener calls rebuild().
void ScriptListModel::choose(const QString& scriptId) {
    AppController* c = controller("choose");
    const auto owner = idFromText(m_chosenFor);
    const auto id = idFromText(scriptId);
    if (c && owner && id) {
        c->toggleProfileScript(*owner, *id);
    }
}

void ScriptListModel::openEditor(const QString& scriptId) {
    AppController* c = controller("openEditor");
    if (!c || !m_root) {
        return;
    }
    // Reset before the lookup, so an empty or unknown id opens as a new script and a later save
    // cannot land on the script edited before.
    m_editing.reset();
    if (const auto id = idFromText(scriptId)) {
        m_editing = findScript(state::listValue(m_root->read(state::scriptsProvider)), id);
    }
    std::optional<QString> text;
    if (m_editing) {
        text = c->scriptText(m_editing->id);
    }
    // Kept exactly as handed to the editor, because editorLeave() compares with it to tell whether
    // anything was typed.
    m_openingText = text.value_or(newScriptTemplate());
    emit openEditorRequested(m_editing ? m_editing->label : QString(), m_openingText);
}

QString ScriptListModel::nameError(const QString& name) const {
    const AppLocalizations& l = appLocalizations();
    const QString field = l.text(QStringLiteral("name"));
    if (name.trimmed().isEmpty()) {
        return l.emptyTip(field);
    }
    // A script may keep its own label: while editing "a", the name "a" skips the lookup and "b" is
    // checked against the existing labels. For a new script each name counts as renamed.
    const bool renamed = !m_editing || m_editing->label != name;
    CompositionRoot* root = CompositionRoot::current();
    if (renamed && root && root->controller().scriptLabelExists(name)) {
        return l.existsTip(field);
    }
    return QString();
}

void ScriptListModel::editorSave(const QString& title, const QString& text) {
    if (title.trimmed().isEmpty()) {
        // The model stores no draft. The text travels with the signal and has to come back through
        // saveWithName().
        emit nameRequested(text);
        return;
    }
    runDetached(runSave(title, text), QStringLiteral("[QML] save script"));
}

void ScriptListModel::saveWithName(const QString& name, const QString& text) {
    if (name.trimmed().isEmpty()) {
        return;
    }
    runDetached(runSave(name, text), QStringLiteral("[QML] save script"));
}

// The parameters are taken by value because the coroutine goes on after its caller has returned;
// references to the caller's strings could dangle after the first wait.
QCoro::Task<void> ScriptListModel::runSave(QString label, QString text) {
    AppController* c = controller("editorSave");
    // A second save that arrives while one is being written is dropped. For a new script it would
    // otherwise start from another Script::create(), as m_editing is set only after the first
    // succeeds.
    if (!c || m_saving) {
        co_return;
    }
    QPointer<ScriptListModel> self(this);
    // Every check comes before the write: a refused name writes nothing.
    const QString refusal = nameError(label);
    if (!refusal.isEmpty()) {
        co_await c->globalState().showMessage(refusal, appLocalizations().text(QStringLiteral("tip")));
        co_return;
    }
    // An existing script keeps its identity and gets the new label. m_editing itself is left alone
    // until the write succeeds, so after a failed save the name is still checked against the
    // stored label.
    const Script record = m_editing ? m_editing->copyWith({.label = label}) : Script::create(label);
    m_saving = true;
    const bool saved = co_await c->saveScript(record, text);
    // Checked before m_saving is reset, since that would write into a destroyed model.
    if (!self) {
        co_return;
    }
    m_saving = false;
    if (saved) {
        // From here the saved state is the one to compare with: saving again updates this script,
        // and editorLeave() with the same text returns true. Both are set before the signal, whose
        // handler may call straight back into the model.
        m_editing = record;
        m_openingText = text;
        emit editorCloseRequested();
    }
}

// False means not yet. The answer follows as editorCloseRequested after a save,
// editorDiscardRequested, or nameRequested when the title is blank; a refused name sends none of
// them and the editor stays open.
bool ScriptListModel::editorLeave(const QString& title, const QString& text) {
    if (text == m_openingText) {
        return true;
    }
    runDetached(runLeave(title, text), QStringLiteral("[QML] leave script"));
    return false;
}

QCoro::Task<void> ScriptListModel::runLeave(QString title, QString text) {
    AppController* c = controller("editorLeave");
    if (!c) {
        co_return;
    }
    QPointer<ScriptListModel> self(this);
    const AppLocalizations& l = appLocalizations();
    const std::optional<bool> answer = co_await c->globalState().showMessage(
        l.text(QStringLiteral("saveChanges")), l.text(QStringLiteral("tip")));
    if (!self) {
        co_return;
    }
    // Only an explicit yes saves. A no and an empty answer both take the discard path.
    if (answer != std::optional<bool>(true)) {
        emit editorDiscardRequested();
        co_return;
    }
    if (title.trimmed().isEmpty()) {
        emit nameRequested(text);
        co_return;
    }
    // Runs the same name check and m_saving guard as the save button, and closes the editor only
    // if the write succeeds.
    co_await runSave(title, text);
}

void ScriptListModel::deleteSelected() {
    runDetached(runDelete(), QStringLiteral("[QML] delete script"));
}

QCoro::Task<void> ScriptListModel::runDelete() {
    AppController* c = controller("deleteSelected");
    if (!c || !m_selected) {
        co_return;
    }
    QPointer<ScriptListModel> self(this);
    const qint64 id = *m_selected;
    const bool deleted = co_await c->confirmDeleteScript(id);
    // The selection may have changed during the question. If 4 is deleted while 6 has become
    // selected, 6 stays; if a rebuild already dropped 4, there is nothing left to clear and no
    // second signal.
    if (self && deleted && m_selected == std::optional<qint64>(id)) {
        m_selected.reset();
        emit selectionChanged();
        rebuild();
    }
}

QString ScriptListModel::idAt(int row) const {
    return row >= 0 && row < m_rows.size() ? QString::number(m_rows[row].id) : QString();
}

// An unreadable id and one without a row both end at index -1 and give "".
QString ScriptListModel::labelOf(const QString& scriptId) const {
    const auto id = idFromText(scriptId);
    const int i = id ? indexOfId(*id) : -1;
    return i >= 0 ? m_rows[i].label : QString();
}

} // namespace varnel::ui
