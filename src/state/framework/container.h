#pragma once
// The state-container framework: named, watchable values held by one root per process.
//
//   inline const auto countProvider = valueProvider<int>("countProvider", [](Ref&) { return 0; });
//   inline const auto doubledProvider = provider<int>("doubledProvider", [](Ref& ref) {
//       return ref.watch(countProvider) * 2;          // dependency recorded while computing
//   });
//   Root root;                                        // or Root(overrides) to seed builds
//   root.set(countProvider, 2);
//   auto sub = root.listen(doubledProvider, [](const int* prev, const int& next) { ... });
//
// Model, all on the UI thread:
// - A container is described once by a Provider (name, auto-dispose flag, build, change rule) and
//   lives in a root as a node, created on its first read. A family makes one provider per key; keys
//   compare by value, so equal keys reach the same node.
// - A build reads other containers through Ref::watch (optionally through a selection); those reads
//   are its dependencies. When a dependency's value (or the selected part) changes, the node is
//   recomputed. Recomputation runs in dependency-depth order, so a node whose inputs change together
//   computes once, from consistent inputs.
// - A node tells its watchers and listeners only when its change rule says the value changed (by
//   default: not equal under ==). Listeners get the previous and the new value, after the recomputed
//   graph has settled; a listener may change other containers.
// - Asynchronous builds (asyncProvider) and stream builds (streamProvider) hold an AsyncValue that
//   starts loading (keeping earlier data) and settles when the task finishes or the stream delivers.
// - An auto-dispose node is dropped, shortly after (on the event loop), when nothing watches or
//   listens to it; read again it is built again. Other nodes live as long as the root.
// - Overrides replace a provider's build in one root (start-up seeding, tests).

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <any>
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "models/record_impl.h"
#include "state/framework/async_value.h"

namespace varnel::state {

class Root;
class NodeBase;
template <typename V> class Node;
class Ref;

// A build that is no longer current (its node was recomputed or dropped) touched its Ref.
class StaleBuildError : public std::runtime_error {
public:
    StaleBuildError() : std::runtime_error("the container was rebuilt or disposed") {}
};

// A container that depends on itself.
class CycleError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The untyped family entry was given a key of the wrong type.
class KeyTypeError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// ---- descriptors --------------------------------------------------------------------------------

namespace detail {
template <typename K> std::size_t keyHash(const K& key) {
    return record_detail::hashOf(key, 0x51);
}
template <typename K> QString keyText(const K& key) {
    QString out;
    record_detail::appendText(out, key);
    return out;
}
} // namespace detail

class DescriptorBase {
public:
    virtual ~DescriptorBase() = default;

    QString name;
    bool autoDispose = true;

    // The member's family (null for a plain container) and its key.
    virtual const void* family() const { return nullptr; }
    virtual bool sameKey(const DescriptorBase&) const { return false; }
    virtual std::size_t keyHash() const { return 0; }
    virtual QString keyText() const { return {}; }

    bool sameAs(const DescriptorBase& other) const {
        if (this == &other) {
            return true;
        }
        return family() != nullptr && family() == other.family() && sameKey(other);
    }
    std::size_t identityHash() const {
        return family() ? keyHash() ^ std::hash<const void*>{}(family()) : std::hash<const void*>{}(this);
    }
    // "name", or "name(key)" for a family member (records bring their own parentheses).
    QString toString() const;

    virtual std::unique_ptr<NodeBase> createNode(Root& root, std::shared_ptr<const DescriptorBase> self,
                                                 const std::any* overrideBuild) const = 0;

protected:
    bool m_recordKey = false;
};

template <typename V> using BuildFn = std::function<V(Ref&)>;
// True when watchers are told of the change from prev to next.
template <typename V> using NotifyRule = std::function<bool(const V& prev, const V& next)>;

template <typename V> NotifyRule<V> notifyWhenUnequal() {
    if constexpr (std::equality_comparable<V>) {
        return [](const V& a, const V& b) { return !(a == b); };
    } else {
        // Values without equality (functions): every new value is a change.
        return [](const V&, const V&) { return true; };
    }
}
// Every new value counts as a change (lists and maps whose holders always set a new object).
template <typename V> NotifyRule<V> notifyAlways() {
    return [](const V&, const V&) { return true; };
}

template <typename V> class Descriptor : public DescriptorBase {
public:
    BuildFn<V> build;
    NotifyRule<V> shouldNotify;

    std::unique_ptr<NodeBase> createNode(Root& root, std::shared_ptr<const DescriptorBase> self,
                                         const std::any* overrideBuild) const override;
};

template <typename K, typename V> class MemberDescriptor : public Descriptor<V> {
public:
    const void* familyId = nullptr;
    K key;

    const void* family() const override { return familyId; }
    bool sameKey(const DescriptorBase& other) const override {
        auto* o = dynamic_cast<const MemberDescriptor<K, V>*>(&other);
        return o && o->key == key;
    }
    std::size_t keyHash() const override { return detail::keyHash(key); }
    QString keyText() const override { return detail::keyText(key); }
    void setRecordKey(bool v) { this->m_recordKey = v; }
};

// One replaced build, for one root.
struct Override {
    std::shared_ptr<const DescriptorBase> target;
    std::any build; // a BuildFn<V> of the target's value type
};

// A handle on a container: copyable, compared by container identity.
template <typename V> class Provider {
public:
    using Value = V;

    Provider() = default;
    explicit Provider(std::shared_ptr<const Descriptor<V>> d) : m_d(std::move(d)) {}

    const Descriptor<V>& descriptor() const { return *m_d; }
    std::shared_ptr<const Descriptor<V>> shared() const { return m_d; }
    QString name() const { return m_d->name; }
    QString toString() const { return m_d->toString(); }
    bool autoDispose() const { return m_d->autoDispose; }

    Override overrideWithValue(V value) const {
        return Override{m_d, BuildFn<V>([value = std::move(value)](Ref&) { return value; })};
    }
    Override overrideWith(BuildFn<V> build) const { return Override{m_d, std::move(build)}; }

    bool operator==(const Provider& other) const { return m_d->sameAs(*other.m_d); }

private:
    std::shared_ptr<const Descriptor<V>> m_d;
};

template <typename V>
Provider<V> provider(QString name, BuildFn<V> build, bool autoDispose = true,
                     NotifyRule<V> rule = notifyWhenUnequal<V>()) {
    auto d = std::make_shared<Descriptor<V>>();
    d->name = std::move(name);
    d->autoDispose = autoDispose;
    d->build = std::move(build);
    d->shouldNotify = std::move(rule);
    return Provider<V>(std::move(d));
}

// A family: one container per key value.
template <typename K, typename V> class Family {
public:
    using Build = std::function<V(Ref&, const K&)>;

    Family(QString name, Build build, bool autoDispose = true, NotifyRule<V> rule = notifyWhenUnequal<V>(),
           bool recordKey = false)
        : m_info(std::make_shared<Info>(
              Info{std::move(name), std::move(build), autoDispose, std::move(rule), recordKey})) {}

    Provider<V> operator()(K key) const {
        auto d = std::make_shared<MemberDescriptor<K, V>>();
        d->name = m_info->name;
        d->autoDispose = m_info->autoDispose;
        d->familyId = m_info.get();
        d->key = key;
        d->setRecordKey(m_info->recordKey);
        d->shouldNotify = m_info->rule;
        d->build = [info = m_info, key](Ref& ref) { return info->build(ref, key); };
        return Provider<V>(std::move(d));
    }

    // The untyped entry: the key's type is checked first.
    Provider<V> call(const std::any& key) const {
        if (const K* k = std::any_cast<K>(&key)) {
            return (*this)(*k);
        }
        throw KeyTypeError("wrong key type for " + m_info->name.toStdString());
    }

    QString name() const { return m_info->name; }
    QString toString() const { return m_info->name; }

private:
    struct Info {
        QString name;
        Build build;
        bool autoDispose;
        NotifyRule<V> rule;
        bool recordKey;
    };
    std::shared_ptr<Info> m_info;
};

// ---- nodes --------------------------------------------------------------------------------------

struct BuildState {
    Root* root = nullptr;
    NodeBase* node = nullptr;
    std::uint64_t generation = 0;
    bool alive = true;
};

struct Edge {
    NodeBase* from = nullptr; // the watched node
    NodeBase* to = nullptr;   // the watcher
    // Evaluates the selection on the watched value; true when it differs from the last one. Null:
    // every change counts.
    std::function<bool()> selectionChanged;
};

class NodeBase {
public:
    NodeBase(Root& root, std::shared_ptr<const DescriptorBase> descriptor)
        : m_root(root), m_descriptor(std::move(descriptor)) {}
    virtual ~NodeBase() = default;

    const DescriptorBase& descriptor() const { return *m_descriptor; }
    bool hasWatchers() const { return !m_dependents.empty() || m_listenerCount > 0; }
    int watcherCount() const { return static_cast<int>(m_dependents.size()) + m_listenerCount; }
    bool isInitialized() const { return m_initialized; }
    std::uint64_t generation() const { return m_generation; }

protected:
    friend class Root;
    friend class Ref;
    template <typename V> friend class Node;

    virtual void rebuild() = 0;
    virtual void disposeValue() = 0;
    virtual void failWaiters(std::exception_ptr) {}

    Root& m_root;
    std::shared_ptr<const DescriptorBase> m_descriptor;
    std::shared_ptr<BuildState> m_build;
    std::vector<std::unique_ptr<Edge>> m_dependencies; // edges where this node watches
    std::vector<Edge*> m_dependents;                   // edges that watch this node
    std::vector<std::function<void()>> m_disposers;
    int m_listenerCount = 0;
    int m_depth = 0;
    std::uint64_t m_generation = 0;
    bool m_dirty = false;
    bool m_building = false;
    bool m_initialized = false;
    bool m_queued = false;
    std::exception_ptr m_buildError;
};

// A handle on a running build: what a build function reads through. Copies share the build; a
// coroutine may keep one across suspensions (watching after a wait still records a dependency, as
// long as the build is current).
class Ref {
public:
    explicit Ref(std::shared_ptr<BuildState> s) : m_s(std::move(s)) {}

    bool isCurrent() const;
    Root& root() const { return *m_s->root; }

    template <typename V> V watch(const Provider<V>& p) const;
    // Watches only the selected part: the build is recomputed when the selection changes by ==.
    template <typename V, typename F>
    auto watch(const Provider<V>& p, F select) const -> std::decay_t<std::invoke_result_t<F, const V&>>;
    template <typename V> V read(const Provider<V>& p) const;
    // Watches an asynchronous container and waits for its settled value (rethrows its error).
    template <typename T> QCoro::Task<T> future(Provider<AsyncValue<T>> p) const;

    // The node's value before this build (none on the first build).
    template <typename V> std::optional<V> previous() const;
    // Replaces the node's value from inside its own (possibly asynchronous) build.
    template <typename V> void setSelf(V value) const;
    // Runs when this build is replaced by a new one or the node is dropped.
    void onDispose(std::function<void()> fn) const;

private:
    void check() const {
        if (!isCurrent()) {
            throw StaleBuildError();
        }
    }
    std::shared_ptr<BuildState> m_s;
};

// A listener registration; closing (or destroying) it removes the listener.
class Subscription {
public:
    Subscription() = default;
    Subscription(QPointer<Root> root, NodeBase* node, std::shared_ptr<bool> alive)
        : m_root(std::move(root)), m_node(node), m_alive(std::move(alive)) {}
    Subscription(Subscription&& other) noexcept { *this = std::move(other); }
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { close(); }

    void close();
    bool isActive() const { return m_alive && *m_alive; }

private:
    QPointer<Root> m_root;
    NodeBase* m_node = nullptr;
    std::shared_ptr<bool> m_alive;
};

template <typename V> class Node : public NodeBase {
public:
    using Listener = std::function<void(const V* prev, const V& next)>;

    Node(Root& root, std::shared_ptr<const DescriptorBase> descriptor, BuildFn<V> build, NotifyRule<V> rule)
        : NodeBase(root, std::move(descriptor)), m_buildFn(std::move(build)), m_rule(std::move(rule)) {}

    const V& value();
    const std::optional<V>& rawValue() const { return m_value; }
    // Stores the value and, when the change rule says so, tells watchers and listeners.
    void setValue(V next);

    std::shared_ptr<bool> addListener(Listener fn);

    // Coroutines waiting for a settled asynchronous value.
    struct Waiter {
        std::coroutine_handle<> handle;
        bool ready = false;
        std::exception_ptr error;
    };
    std::vector<std::shared_ptr<Waiter>> waiters;

protected:
    void rebuild() override;
    void disposeValue() override { m_value.reset(); }
    void failWaiters(std::exception_ptr error) override;

private:
    struct ListenerEntry {
        std::shared_ptr<bool> alive;
        Listener fn;
    };
    void settleWaitersIfSettled();

    BuildFn<V> m_buildFn;
    NotifyRule<V> m_rule;
    std::optional<V> m_value;
    std::optional<V> m_stashed; // set from inside the running build
    std::vector<ListenerEntry> m_listeners;
};

// ---- the root -----------------------------------------------------------------------------------

class Root : public QObject {
    Q_OBJECT
public:
    explicit Root(std::vector<Override> overrides = {}, QObject* parent = nullptr);
    ~Root() override;

    template <typename V> V read(const Provider<V>& p) {
        Entry guard(*this);
        auto& node = nodeFor(p);
        if (!node.hasWatchers()) {
            scheduleDisposeCheck(&node);
        }
        return node.value();
    }

    // Replaces the value (the change rule decides whether anybody is told).
    template <typename V> void set(const Provider<V>& p, V value) {
        Entry guard(*this);
        auto& node = nodeFor(p);
        node.value();
        node.setValue(std::move(value));
        if (!node.hasWatchers()) {
            scheduleDisposeCheck(&node);
        }
    }

    // Calls the builder with the current value; none leaves the value as it is.
    template <typename V>
    void update(const Provider<V>& p, const std::function<std::optional<V>(const V&)>& fn) {
        Entry guard(*this);
        auto& node = nodeFor(p);
        std::optional<V> next = fn(node.value());
        if (next) {
            node.setValue(std::move(*next));
        }
        if (!node.hasWatchers()) {
            scheduleDisposeCheck(&node);
        }
    }

    template <typename V>
    Subscription listen(const Provider<V>& p, std::function<void(const V* prev, const V& next)> fn,
                        bool fireImmediately = false) {
        Entry guard(*this);
        auto& node = nodeFor(p);
        const V& current = node.value();
        auto alive = node.addListener(fn);
        if (fireImmediately) {
            enqueueCall([alive, fn, current]() {
                if (*alive) {
                    fn(nullptr, current);
                }
            });
        }
        return Subscription(QPointer<Root>(this), &node, alive);
    }

    // Listens to a selection of the value: told with the previous and the new selection, only when
    // the selection changes by ==.
    template <typename V, typename F, typename S = std::decay_t<std::invoke_result_t<F, const V&>>>
    Subscription listenSelect(const Provider<V>& p, F select,
                              std::function<void(const S* prev, const S& next)> fn,
                              bool fireImmediately = false) {
        auto last = std::make_shared<std::optional<S>>();
        Entry guard(*this);
        auto& node = nodeFor(p);
        *last = select(node.value());
        auto alive = node.addListener([select, fn, last](const V*, const V& next) {
            S selected = select(next);
            if (*last && **last == selected) {
                return;
            }
            std::optional<S> prev = std::exchange(*last, selected);
            fn(prev ? &*prev : nullptr, selected);
        });
        if (fireImmediately) {
            S first = **last;
            enqueueCall([alive, fn, first]() {
                if (*alive) {
                    fn(nullptr, first);
                }
            });
        }
        return Subscription(QPointer<Root>(this), &node, alive);
    }

    // Waits, outside any build, until the asynchronous container has settled and answers its data
    // (rethrows its error). The container is watched while waiting, so it is not dropped meanwhile;
    // a rebuild that starts before the wake-up is waited for too.
    template <typename T> QCoro::Task<T> settled(Provider<AsyncValue<T>> p);

    // Whether the container currently has a node in this root.
    template <typename V> bool exists(const Provider<V>& p) const {
        return findNode(p.descriptor()) != nullptr;
    }
    // Watchers (dependents and listeners) of the container's node; 0 when it has none.
    template <typename V> int watcherCount(const Provider<V>& p) const {
        NodeBase* n = findNode(p.descriptor());
        return n ? n->watcherCount() : 0;
    }
    // Drops the node's value and computes it again.
    template <typename V> void invalidate(const Provider<V>& p) {
        Entry guard(*this);
        if (NodeBase* n = findNode(p.descriptor())) {
            markDirty(n);
        }
    }

    // Drops every auto-dispose node that nothing watches (normally done on the event loop).
    void disposeUnwatched();
    int nodeCount() const;

    // Runs fn after the current propagation, in order with listener calls.
    void enqueueCall(std::function<void()> fn);

signals:
    // A change a container showed at once could not be stored (its write failed: a full disk); the
    // container shows what is stored again. `notStored`: the catalogue key of the sentence that says
    // what was not stored; `profile`: the label of the profile that sentence names, empty for a
    // sentence that names none; `error`: the failure's words (for the log, and to tell why).
    void storeFailed(const QString& notStored, const QString& profile, const QString& error);

private:
    friend class NodeBase;
    friend class Ref;
    friend class Subscription;
    template <typename V> friend class Node;

    // Marks a public entry: the propagation runs when the outermost entry ends.
    struct Entry {
        explicit Entry(Root& r) : root(r) { ++root.m_entries; }
        ~Entry() {
            if (--root.m_entries == 0) {
                root.flush();
            }
        }
        Root& root;
    };

    template <typename V> Node<V>& nodeFor(const Provider<V>& p) {
        if (NodeBase* existing = findNode(p.descriptor())) {
            return static_cast<Node<V>&>(*existing);
        }
        const std::any* over = nullptr;
        for (const auto& o : m_overrides) {
            if (o.target->sameAs(p.descriptor())) {
                over = &o.build;
                break;
            }
        }
        auto node = p.descriptor().createNode(*this, p.shared(), over);
        NodeBase* raw = node.get();
        m_nodes[p.descriptor().identityHash()].push_back(std::move(node));
        return static_cast<Node<V>&>(*raw);
    }

    NodeBase* findNode(const DescriptorBase& d) const;
    void addEdge(NodeBase* from, NodeBase* to, std::function<bool()> selectionChanged);
    void clearDependencies(NodeBase* node);
    void raiseDepth(NodeBase* node, int depth);
    void markDirty(NodeBase* node);
    void notifyDependents(NodeBase* node);
    void removeListener(NodeBase* node);
    void scheduleDisposeCheck(NodeBase* node);
    void dispose(NodeBase* node);
    void flush();
    void ensureFresh(NodeBase* node);
    void recompute(NodeBase* node);

    std::vector<Override> m_overrides;
    std::unordered_map<std::size_t, std::vector<std::unique_ptr<NodeBase>>> m_nodes;
    std::multimap<int, NodeBase*> m_dirtyQueue;
    std::deque<std::function<void()>> m_calls;
    std::unordered_set<NodeBase*> m_disposeCandidates;
    bool m_disposePosted = false;
    bool m_flushing = false;
    bool m_destroying = false;
    int m_entries = 0;
};

// ---- templates ----------------------------------------------------------------------------------

template <typename V>
std::unique_ptr<NodeBase> Descriptor<V>::createNode(Root& root, std::shared_ptr<const DescriptorBase> self,
                                                    const std::any* overrideBuild) const {
    BuildFn<V> fn = build;
    if (overrideBuild) {
        fn = std::any_cast<BuildFn<V>>(*overrideBuild);
    }
    return std::make_unique<Node<V>>(root, std::move(self), std::move(fn), shouldNotify);
}

template <typename V> const V& Node<V>::value() {
    m_root.ensureFresh(this);
    if (!m_value) {
        if (m_buildError) {
            std::rethrow_exception(m_buildError);
        }
        throw CycleError("container read while it computes: " + m_descriptor->toString().toStdString());
    }
    return *m_value;
}

template <typename V> void Node<V>::rebuild() {
    m_building = true;
    m_stashed.reset();
    auto state = m_build;
    Ref ref(state);
    std::optional<V> result;
    std::exception_ptr error;
    try {
        result.emplace(m_buildFn(ref));
    } catch (...) {
        error = std::current_exception();
    }
    m_building = false;
    m_dirty = false;
    if (m_stashed) {
        result = std::exchange(m_stashed, std::nullopt);
    }
    if (!result) {
        // A failed computation keeps the last value; a first one leaves the node without a value and
        // readers get the error.
        m_buildError = error;
        m_initialized = true;
        return;
    }
    m_buildError = nullptr;
    const bool first = !m_initialized;
    m_initialized = true;
    if (first) {
        m_value = std::move(result);
        settleWaitersIfSettled();
    } else {
        setValue(std::move(*result));
    }
}

namespace detail {
template <typename V> struct IsAsync : std::false_type {};
template <typename T> struct IsAsync<AsyncValue<T>> : std::true_type {};
} // namespace detail

template <typename V> void Node<V>::setValue(V next) {
    if (m_building) {
        m_stashed = std::move(next);
        return;
    }
    if (!m_value) {
        m_value = std::move(next);
        settleWaitersIfSettled();
        return;
    }
    if (!m_rule(*m_value, next)) {
        m_value = std::move(next);
        settleWaitersIfSettled();
        return;
    }
    V prev = std::exchange(*m_value, std::move(next));
    settleWaitersIfSettled();
    m_root.notifyDependents(this);
    for (const auto& l : m_listeners) {
        if (!*l.alive) {
            continue;
        }
        m_root.enqueueCall([alive = l.alive, fn = l.fn, prev, cur = *m_value]() {
            if (*alive) {
                fn(&prev, cur);
            }
        });
    }
}

template <typename V> std::shared_ptr<bool> Node<V>::addListener(Listener fn) {
    auto alive = std::make_shared<bool>(true);
    // Closed entries are pruned here rather than on close, which may run during a notification.
    std::erase_if(m_listeners, [](const ListenerEntry& e) { return !*e.alive; });
    m_listeners.push_back(ListenerEntry{alive, std::move(fn)});
    ++m_listenerCount;
    return alive;
}

template <typename V> void Node<V>::settleWaitersIfSettled() {
    if constexpr (detail::IsAsync<V>::value) {
        if (!m_value || m_value->isLoading() || waiters.empty()) {
            return;
        }
        auto ready = std::exchange(waiters, {});
        for (auto& w : ready) {
            m_root.enqueueCall([w]() {
                w->ready = true;
                if (auto h = std::exchange(w->handle, {})) {
                    h.resume();
                }
            });
        }
    }
}

template <typename V> void Node<V>::failWaiters(std::exception_ptr error) {
    auto pending = std::exchange(waiters, {});
    for (auto& w : pending) {
        w->error = error;
        w->ready = true;
        if (auto h = std::exchange(w->handle, {})) {
            // Resumed from the event loop: the root may be in the middle of dropping nodes.
            QMetaObject::invokeMethod(
                &m_root, [h]() { h.resume(); }, Qt::QueuedConnection);
        }
    }
}

template <typename V> V Ref::watch(const Provider<V>& p) const {
    check();
    Root& root = *m_s->root;
    auto& node = root.nodeFor(p);
    if (&node == m_s->node) {
        throw CycleError("container watches itself: " + p.toString().toStdString());
    }
    const V& v = node.value();
    root.addEdge(&node, m_s->node, nullptr);
    return v;
}

template <typename V, typename F>
auto Ref::watch(const Provider<V>& p, F select) const -> std::decay_t<std::invoke_result_t<F, const V&>> {
    using S = std::decay_t<std::invoke_result_t<F, const V&>>;
    check();
    Root& root = *m_s->root;
    auto& node = root.nodeFor(p);
    if (&node == m_s->node) {
        throw CycleError("container watches itself: " + p.toString().toStdString());
    }
    auto last = std::make_shared<S>(select(node.value()));
    Node<V>* watched = &node;
    root.addEdge(&node, m_s->node, [watched, select, last]() {
        const auto& raw = watched->rawValue();
        if (!raw) {
            return true;
        }
        S next = select(*raw);
        if (next == *last) {
            return false;
        }
        *last = std::move(next);
        return true;
    });
    return *last;
}

template <typename V> V Ref::read(const Provider<V>& p) const {
    check();
    Root& root = *m_s->root;
    auto& node = root.nodeFor(p);
    if (!node.hasWatchers()) {
        root.scheduleDisposeCheck(&node);
    }
    return node.value();
}

template <typename V> std::optional<V> Ref::previous() const {
    auto* node = static_cast<Node<V>*>(m_s->node);
    return node->rawValue();
}

template <typename V> void Ref::setSelf(V value) const {
    check();
    Root& root = *m_s->root;
    Root::Entry guard(root);
    static_cast<Node<V>*>(m_s->node)->setValue(std::move(value));
}

namespace detail {
// Suspends until the node's asynchronous value settles; rethrows the error the node was dropped with.
// The awaiter holds a plain pointer: g++ 12 may destroy a co_await temporary twice, which a shared
// pointer inside it would not survive. The frame's own copy keeps the waiter alive.
template <typename V> QCoro::Task<void> untilSettled(Node<V>* node) {
    auto waiter = std::make_shared<typename Node<V>::Waiter>();
    node->waiters.push_back(waiter);
    struct Awaiter {
        typename Node<V>::Waiter* w;
        bool await_ready() const noexcept { return w->ready; }
        void await_suspend(std::coroutine_handle<> h) noexcept { w->handle = h; }
        void await_resume() const noexcept {}
    };
    Awaiter awaiter{waiter.get()};
    co_await awaiter;
    if (waiter->error) {
        std::rethrow_exception(waiter->error);
    }
}
} // namespace detail

template <typename T> QCoro::Task<T> Ref::future(Provider<AsyncValue<T>> p) const {
    check();
    Ref self = *this;
    Root& root = *m_s->root;
    Node<AsyncValue<T>>* node = nullptr;
    {
        Root::Entry guard(root);
        self.watch(p);
        node = &root.nodeFor(p);
    }
    if (node->rawValue() && node->rawValue()->isLoading()) {
        QCoro::Task<void> wait = detail::untilSettled(node);
        co_await wait;
        self.check();
        node = &root.nodeFor(p);
    }
    const auto& v = node->rawValue();
    if (!v) {
        throw StaleBuildError();
    }
    co_return v->requireValue();
}

template <typename T> QCoro::Task<T> Root::settled(Provider<AsyncValue<T>> p) {
    QPointer<Root> self(this);
    Subscription keep = listen<AsyncValue<T>>(p, [](const AsyncValue<T>*, const AsyncValue<T>&) {});
    for (;;) {
        Node<AsyncValue<T>>* node = nullptr;
        {
            Entry guard(*this);
            node = &nodeFor(p);
            node->value();
        }
        if (!node->rawValue()->isLoading()) {
            co_return node->rawValue()->requireValue();
        }
        QCoro::Task<void> wait = detail::untilSettled(node);
        co_await wait;
        if (!self) {
            throw StaleBuildError();
        }
    }
}

// ---- asynchronous and stream containers ----------------------------------------------------------

namespace detail {
template <typename T> QCoro::Task<void> driveAsync(std::function<QCoro::Task<T>(Ref)> fn, Ref ref) {
    std::optional<T> value;
    std::exception_ptr error;
    try {
        value.emplace(co_await fn(ref));
    } catch (const StaleBuildError&) {
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    if (!ref.isCurrent()) {
        co_return; // a newer build owns the node now
    }
    if (value) {
        ref.setSelf(AsyncValue<T>::data(std::move(*value)));
    } else {
        auto prev = ref.previous<AsyncValue<T>>();
        ref.setSelf(AsyncValue<T>::failure(error, prev ? prev->valueOrPrevious() : std::nullopt));
    }
}
} // namespace detail

// The build of an asynchronous container: starts loading (keeping earlier data) and runs the task
// after the current propagation; its result or failure becomes the value.
template <typename T> BuildFn<AsyncValue<T>> asyncBuild(std::function<QCoro::Task<T>(Ref)> fn) {
    return [fn](Ref& ref) {
        auto prev = ref.previous<AsyncValue<T>>();
        Ref copy = ref;
        ref.root().enqueueCall([fn, copy]() {
            if (copy.isCurrent()) {
                detail::driveAsync<T>(fn, copy);
            }
        });
        return AsyncValue<T>::loading(prev ? prev->valueOrPrevious() : std::nullopt);
    };
}

template <typename T>
Provider<AsyncValue<T>> asyncProvider(QString name, std::function<QCoro::Task<T>(Ref)> fn,
                                      bool autoDispose = true,
                                      NotifyRule<AsyncValue<T>> rule = notifyWhenUnequal<AsyncValue<T>>()) {
    return provider<AsyncValue<T>>(std::move(name), asyncBuild<T>(std::move(fn)), autoDispose,
                                   std::move(rule));
}

// A stream is opened with a sink for values and errors and answers a handle that keeps it open; the
// handle is released when the build is replaced or the node dropped.
template <typename T> struct StreamSink {
    std::function<void(T)> value;
    std::function<void(std::exception_ptr)> error;
};
template <typename T> using StreamOpen = std::function<std::shared_ptr<void>(Ref&, StreamSink<T>)>;

template <typename T> BuildFn<AsyncValue<T>> streamBuild(StreamOpen<T> open) {
    return [open](Ref& ref) {
        auto prev = ref.previous<AsyncValue<T>>();
        Ref copy = ref;
        StreamSink<T> sink{[copy](T v) {
                               if (copy.isCurrent()) {
                                   copy.setSelf(AsyncValue<T>::data(std::move(v)));
                               }
                           },
                           [copy](std::exception_ptr e) {
                               if (copy.isCurrent()) {
                                   auto p = copy.previous<AsyncValue<T>>();
                                   copy.setSelf(
                                       AsyncValue<T>::failure(e, p ? p->valueOrPrevious() : std::nullopt));
                               }
                           }};
        std::shared_ptr<void> handle = open(ref, sink);
        ref.onDispose([handle]() mutable { handle.reset(); });
        return AsyncValue<T>::loading(prev ? prev->valueOrPrevious() : std::nullopt);
    };
}

} // namespace varnel::state
