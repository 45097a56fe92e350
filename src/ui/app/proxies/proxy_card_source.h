#pragma once
// What a proxy card shows besides its member's name and type, computed from the containers for any
// member of any group: the delay stored for the proxy the member really uses, the description line,
// whether the member is its group's current selection and whether the user pinned it. One source per
// root is shared by every card model of the proxies page, so thousands of cards cost one set of
// subscriptions, and a card asks only when a view shows it.
//
// The rules are those of the containers getDelayProvider, getProxyDescProvider,
// getSelectedProxyNameProvider and getProxyNameProvider, and of computeRealSelectedProxyState for the
// chain of selections; the tests hold them side by side.

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "models/reported.h"
#include "models/task_state.h"
#include "models/view_state.h"
#include "state/framework/container.h"

namespace varnel::ui {

// How a stored delay is shown.
enum class DelayKind {
    untested, // no entry: a bolt button that starts a test
    testing,  // 0: a spinner
    failed,   // below 0: "Timeout"
    fast,     // 1 to 599
    slow,     // 600 and above
};
struct DelayView {
    DelayKind kind = DelayKind::untested;
    QString text; // "123 ms", "Timeout" ("超时" in a Chinese interface) or empty
    QColor color; // of the text; invalid when there is none
    bool operator==(const DelayView&) const = default;
};
DelayView delayView(std::optional<qint64> delay);
QString delayKindName(DelayKind kind);

class ProxyCardSource : public QObject {
    Q_OBJECT
public:
    explicit ProxyCardSource(state::Root& root, QObject* parent = nullptr);
    ~ProxyCardSource() override;

    // The source of a root, made when first asked for and gone once no holder is left.
    static std::shared_ptr<ProxyCardSource> of(state::Root& root);

    // The delay stored for the proxy the member really uses, under the first non-blank of that
    // proxy's group test URL, the card's test URL and the settings' test URL; none when untested.
    std::optional<qint64> delayOf(const QString& memberName, const std::optional<QString>& testUrl) const;
    // The member's type, or for a member that is a group of the core: its type and "(the proxy it
    // really uses)", "*" when it uses none.
    QString descOf(const Proxy& member) const;
    // The group's current selection: none when the core has no such group.
    std::optional<QString> selectedNameOf(const QString& groupName) const;
    // The selection stored in the current profile (the user's pin in computed groups).
    std::optional<QString> storedNameOf(const QString& groupName) const;

    state::Root& root() const { return m_root; }

signals:
    // Delays, selections or the core's groups changed; told once per turn of the event loop.
    void changed();

private:
    void scheduleChanged();
    SelectedProxyState resolve(const QString& name) const;

    state::Root& m_root;
    QList<Group> m_groups;
    QHash<QString, qsizetype> m_groupIndex;
    TextMap m_selected;
    DelayMap m_delays;
    QString m_defaultTestUrl;
    mutable QHash<QString, SelectedProxyState> m_resolved;
    std::vector<state::Subscription> m_subscriptions;
    bool m_pending = false;
};

} // namespace varnel::ui
