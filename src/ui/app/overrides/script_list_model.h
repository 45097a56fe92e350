#pragma once
// `ScriptListModel` (QML, import Varnel.App): the override scripts. On the scripts page it keeps one
// selected script and runs the editor's save and leave; on the override page (`chosenFor` set to a
// profile id) it marks the script that profile runs and chooses another.
//
// Saving checks the name before anything is written, so a refused name leaves every file as it was
// and a new script that is never named leaves no file behind.

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

#include "models/profile.h"
#include "state/framework/container.h"
#include "ui/app/overrides/keyed_rows.h"

namespace varnel {
class AppController;
}

namespace varnel::ui {

struct ScriptRow {
    qint64 id = 0;
    QString label;
    bool selected = false;
    bool chosen = false;
    bool operator==(const ScriptRow&) const = default;
};

class ScriptListModel : public KeyedRowsModel<ScriptRow> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString chosenFor READ chosenFor WRITE setChosenFor NOTIFY chosenForChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectionChanged)
    Q_PROPERTY(QString chosenId READ chosenId NOTIFY chosenChanged)

public:
    enum Role { ScriptIdRole = Qt::UserRole + 1, LabelRole, SelectedRole, ChosenRole };

    // The text a new script starts with.
    static QString newScriptTemplate();

    explicit ScriptListModel(QObject* parent = nullptr);
    ~ScriptListModel() override;

    void attach(state::Root& root);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString chosenFor() const { return m_chosenFor; }
    void setChosenFor(const QString& id);
    int count() const { return int(m_rows.size()); }
    QString selectedId() const;
    // The chosen script of the profile when that script exists, else "".
    QString chosenId() const;

    Q_INVOKABLE void toggleSelected(const QString& scriptId);
    // Back: true when there was a selection to drop.
    Q_INVOKABLE bool clearSelection();
    // The override page: choosing the chosen script clears the choice.
    Q_INVOKABLE void choose(const QString& scriptId);
    // Opens the editor on the script ("" for a new one): openEditorRequested(title, text).
    Q_INVOKABLE void openEditor(const QString& scriptId);
    // The editor's save button. Without a name, nameRequested(text) asks for one first.
    Q_INVOKABLE void editorSave(const QString& title, const QString& text);
    // The name dialog's answer for a save that had none.
    Q_INVOKABLE void saveWithName(const QString& name, const QString& text);
    // The editor's back guard: true to leave now; else it asks and then saves or discards.
    Q_INVOKABLE bool editorLeave(const QString& title, const QString& text);
    // The name dialog's check while the user types: "" when the name can be taken.
    Q_INVOKABLE QString nameError(const QString& name) const;
    // Asks first; deletes the selected script and its file.
    Q_INVOKABLE void deleteSelected();
    Q_INVOKABLE QString idAt(int row) const;
    Q_INVOKABLE QString labelOf(const QString& scriptId) const;

    QCoro::Task<void> runSave(QString label, QString text);
    QCoro::Task<void> runLeave(QString title, QString text);
    QCoro::Task<void> runDelete();

signals:
    void chosenForChanged();
    void countChanged();
    void selectionChanged();
    void chosenChanged();
    void openEditorRequested(const QString& title, const QString& text);
    void nameRequested(const QString& text);
    void editorCloseRequested();
    void editorDiscardRequested();

private:
    void resubscribe();
    void rebuild();
    AppController* controller(const char* operation) const;

    QPointer<state::Root> m_root;
    std::vector<state::Subscription> m_subscriptions;
    QString m_chosenFor;
    std::optional<qint64> m_selected;
    std::optional<qint64> m_chosen;
    // The script in the editor (none for a new one) and the text it opened with.
    std::optional<Script> m_editing;
    QString m_openingText;
    bool m_saving = false;
};

} // namespace varnel::ui
