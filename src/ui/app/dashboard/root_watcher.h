#pragma once
// The base of the dashboard's view models: it subscribes to containers of the process root (the one
// the composition root publishes) and subscribes again when another root is published, e.g. by the
// next test. Each view model keeps one value per property and tells QML only of a value that differs.

#include <QObject>
#include <QPointer>

#include <vector>

#include "state/framework/container.h"

namespace varnel::ui {

class RootWatcher : public QObject {
    Q_OBJECT
public:
    explicit RootWatcher(QObject* parent = nullptr);

    // Subscribes to the current process root when it is not the one already watched. Getters call it,
    // so a root published after the view model was made is picked up by the first read; the values
    // read then are announced on the next turn of the event loop, never inside the getter.
    void ensureBound() const { bindTo(true); }
    state::Root* root() const { return m_root.data(); }

protected:
    // Reads the first values (without announcing them) and subscribes to their changes.
    virtual void bind(state::Root& root, std::vector<state::Subscription>& subscriptions) = 0;
    // Announces every property (after a rebind).
    virtual void announceAll() = 0;
    // For the constructor of a subclass (bind is virtual): the first binding.
    void bindNow();

private:
    // announce: tell QML of the values read (a late or repeated binding; not in the constructor, where
    // nobody has read the defaults yet).
    void bindTo(bool announce) const;
    mutable QPointer<state::Root> m_root;
    mutable bool m_bound = false;
    mutable std::vector<state::Subscription> m_subscriptions;
};

} // namespace varnel::ui
