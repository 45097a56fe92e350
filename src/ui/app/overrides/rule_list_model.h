#pragma once
// `RuleListModel` (QML, import Varnel.App): one rule list of the override screens with its own
// selection (dropped with the list). With `profileId` empty the rows are the global rules, else the
// rules added to that profile. With `switchesFor` set to a profile id the rows are the global rules,
// each on unless that profile switched it off (the global-rule switches page).
//
// Rule ids are 64-bit and reach QML as decimal texts.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

#include "models/rule.h"
#include "state/framework/container.h"
#include "ui/app/overrides/keyed_rows.h"

namespace varnel {
class AppController;
}

namespace varnel::ui {

struct RuleRow {
    qint64 id = 0;
    QString line;
    std::optional<QString> order;
    bool selected = false;
    bool on = true;
    bool operator==(const RuleRow&) const = default;
};

class RuleListModel : public KeyedRowsModel<RuleRow> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY sourceChanged)
    Q_PROPERTY(QString switchesFor READ switchesFor WRITE setSwitchesFor NOTIFY sourceChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)

public:
    enum Role { RuleIdRole = Qt::UserRole + 1, LineRole, SelectedRole, OnRole };

    explicit RuleListModel(QObject* parent = nullptr);
    ~RuleListModel() override;

    void attach(state::Root& root);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString profileId() const { return m_profileId; }
    void setProfileId(const QString& id);
    QString switchesFor() const { return m_switchesFor; }
    void setSwitchesFor(const QString& id);
    int count() const { return int(m_rows.size()); }
    int selectedCount() const { return int(m_selection.size()); }

    Q_INVOKABLE void toggleSelected(const QString& ruleId);
    // Everything selected → nothing; else every rule.
    Q_INVOKABLE void selectAll();
    // Back: true when there was a selection to drop (the page stays).
    Q_INVOKABLE bool clearSelection();
    // The dialog's line for a new rule (ruleId "") or for the rule with that id (keeps id and order).
    Q_INVOKABLE void put(const QString& ruleId, const QString& line);
    // Asks first, then deletes the selected rules and drops the selection.
    Q_INVOKABLE void deleteSelected();
    // A row dragged from one index to another (the index it has after the move).
    Q_INVOKABLE void move(int from, int to);
    // Switches page: the global rule on or off for the profile.
    Q_INVOKABLE void setOn(const QString& ruleId, bool on);
    Q_INVOKABLE QString lineOf(const QString& ruleId) const;
    Q_INVOKABLE QString idAt(int row) const;

    QCoro::Task<void> runDelete();

signals:
    void sourceChanged();
    void countChanged();
    void selectionChanged();

private:
    void resubscribe();
    void rebuild();
    std::optional<qint64> listProfile() const;
    AppController* controller(const char* operation) const;

    QPointer<state::Root> m_root;
    std::vector<state::Subscription> m_subscriptions;
    QString m_profileId;
    QString m_switchesFor;
    QSet<qint64> m_selection;
};

} // namespace varnel::ui
