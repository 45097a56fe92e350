/*
 * Keeps the graph of container nodes: finds them, links watchers to what they watch, recomputes
 * them and drops them. A changed value only marks its dependents dirty; when the outermost
 * Root::Entry ends, flush recomputes them by rising depth and then runs the queued listener calls.
 * A node that loses its last watcher becomes a candidate for disposal, which is checked again
 * later from the event loop. Edges, queue and candidates hold plain node pointers, so a node must
 * leave all of them before it is freed.
 */
#include "state/framework/container.h"

#include <QTimer>

#include <algorithm>
#include <typeinfo>

#include "common/print.h"

namespace varnel::state {

QString errorText(const std::exception_ptr& error) {
    if (!error) {
        return {};
    }
    try {
        // An exception_ptr cannot be inspected directly; rethrowing it is how its type and text
        // are reached.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString DescriptorBase::toString() const {
    if (!family()) {
        return name;
    }
    if (m_recordKey) {
        return name + keyText();
    }
    return name + u'(' + keyText() + u')';
}

// The alive flag must be tested first: it is cleared before a node is freed, so a Ref that
// outlived its node never reaches the node pointer.
bool Ref::isCurrent() const {
    return m_s->alive && m_s->node->m_generation == m_s->generation;
}

// A stale build throws here; otherwise its clean-up would be attached to the newer build.
void Ref::onDispose(std::function<void()> fn) const {
    check();
    m_s->node->m_disposers.push_back(std::move(fn));
}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    // On self-assignment close() would end the very registration that is to be kept.
    if (this != &other) {
        close();
        m_root = std::move(other.m_root);
        m_node = std::exchange(other.m_node, nullptr);
        m_alive = std::move(other.m_alive);
    }
    return *this;
}

// Clearing the shared flag also silences listener calls already queued, and makes a second close
// do nothing, so the listener count drops once.
void Subscription::close() {
    if (m_alive && *m_alive) {
        *m_alive = false;
        if (m_root) {
            m_root->removeListener(m_node);
        }
    }
    m_alive.reset();
}

Root::Root(std::vector<Override> overrides, QObject* parent)
    : QObject(parent), m_overrides(std::move(overrides)) {}

Root::~Root() {
    // Set first, so that subscriptions closed by the disposers below no longer touch nodes or
    // schedule checks.
    m_destroying = true;
    for (auto& [hash, bucket] : m_nodes) {
        for (auto& node : bucket) {
            if (node->m_build) {
                node->m_build->alive = false;
            }
            auto disposers = std::exchange(node->m_disposers, {});
            for (auto& fn : disposers) {
                fn();
            }
        }
    }
    m_calls.clear();
    // Edges point between nodes; drop them all before the nodes go.
    for (auto& [hash, bucket] : m_nodes) {
        for (auto& node : bucket) {
            node->m_dependents.clear();
            node->m_dependencies.clear();
        }
    }
    m_nodes.clear();
}

// The hash only selects the bucket; sameAs decides, so containers with colliding hashes stay
// separate.
NodeBase* Root::findNode(const DescriptorBase& d) const {
    auto it = m_nodes.find(d.identityHash());
    if (it == m_nodes.end()) {
        return nullptr;
    }
    for (const auto& node : it->second) {
        if (node->m_descriptor->sameAs(d)) {
            return node.get();
        }
    }
    return nullptr;
}

int Root::nodeCount() const {
    int n = 0;
    for (const auto& [hash, bucket] : m_nodes) {
        n += static_cast<int>(bucket.size());
    }
    return n;
}

// The watcher owns the edge and the watched node holds a bare pointer to it. The watcher ends up
// at least one level deeper than what it watches.
void Root::addEdge(NodeBase* from, NodeBase* to, std::function<bool()> selectionChanged) {
    auto edge = std::make_unique<Edge>(Edge{from, to, std::move(selectionChanged)});
    from->m_dependents.push_back(edge.get());
    to->m_dependencies.push_back(std::move(edge));
    raiseDepth(to, from->m_depth + 1);
}

// Depths only rise. With b at 1 and its watcher c at 2, b starting to watch a node at depth 4
// moves b to 5 and c to 6.
void Root::raiseDepth(NodeBase* node, int depth) {
    if (node->m_depth >= depth) {
        return;
    }
    node->m_depth = depth;
    for (Edge* e : node->m_dependents) {
        raiseDepth(e->to, depth + 1);
    }
}

// Unhooks the edges before they are freed on return. A watched node left alone is only scheduled
// for a check, so a rebuild that watches it again finds its value intact.
void Root::clearDependencies(NodeBase* node) {
    auto edges = std::exchange(node->m_dependencies, {});
    for (auto& edge : edges) {
        auto& list = edge->from->m_dependents;
        list.erase(std::remove(list.begin(), list.end(), edge.get()), list.end());
        if (!edge->from->hasWatchers()) {
            scheduleDisposeCheck(edge->from);
        }
    }
}

// Dirty means out of date, queued means present in m_dirtyQueue; the second flag prevents double
// entries, and a node may stay dirty after leaving the queue.
void Root::markDirty(NodeBase* node) {
    node->m_dirty = true;
    if (!node->m_queued) {
        node->m_queued = true;
        m_dirtyQueue.emplace(node->m_depth, node);
    }
}

// selectionChanged also remembers the new selection, so it must be called just once per change and
// edge.
void Root::notifyDependents(NodeBase* node) {
    const auto edges = node->m_dependents;
    for (Edge* e : edges) {
        if (!e->selectionChanged || e->selectionChanged()) {
            markDirty(e->to);
        }
    }
}

void Root::removeListener(NodeBase* node) {
    if (m_destroying || !node) {
        return;
    }
    --node->m_listenerCount;
    if (!node->hasWatchers()) {
        scheduleDisposeCheck(node);
    }
}

// Outside any entry or flush the call runs at once; otherwise it waits its turn in the queue.
void Root::enqueueCall(std::function<void()> fn) {
    m_calls.push_back(std::move(fn));
    if (m_entries == 0 && !m_flushing) {
        flush();
    }
}

// A node read during its own build is not entered again; Node::value then returns the earlier
// value or throws CycleError if there is none.
void Root::ensureFresh(NodeBase* node) {
    if ((!node->m_initialized || node->m_dirty) && !node->m_building) {
        recompute(node);
    }
}

// The old build is declared dead before its disposers run, so late results from it are ignored.
// The new BuildState must exist before rebuild, which makes its Ref from it.
void Root::recompute(NodeBase* node) {
    if (node->m_build) {
        node->m_build->alive = false;
    }
    auto disposers = std::exchange(node->m_disposers, {});
    for (auto& fn : disposers) {
        fn();
    }
    clearDependencies(node);
    ++node->m_generation;
    node->m_build = std::make_shared<BuildState>(BuildState{this, node, node->m_generation, true});
    node->rebuild();
}

void Root::flush() {
    // Changes made by a listener end up here again; the outer loop picks up their work.
    if (m_flushing || m_destroying) {
        return;
    }
    m_flushing = true;
    for (;;) {
        if (!m_dirtyQueue.empty()) {
            auto it = m_dirtyQueue.begin();
            const int depth = it->first;
            NodeBase* node = it->second;
            m_dirtyQueue.erase(it);
            node->m_queued = false;
            // The depth rose after queueing: an entry filed at 1 whose node is now at 3 goes back
            // behind those at 2, so its inputs are computed first.
            if (depth != node->m_depth) {
                node->m_queued = true;
                m_dirtyQueue.emplace(node->m_depth, node);
                continue;
            }
            // Nodes nobody watches stay dirty and are computed when read.
            if (!node->m_dirty || !node->hasWatchers()) {
                continue;
            }
            try {
                recompute(node);
            } catch (const std::exception& e) {
                commonPrint().log(QStringLiteral("state: %1 failed to compute: %2")
                                      .arg(node->descriptor().toString(), QString::fromUtf8(e.what())),
                                  LogLevel::warning);
            }
            continue;
        }
        // One call per round, so whatever a listener changes is recomputed before the next
        // listener runs.
        if (!m_calls.empty()) {
            auto fn = std::move(m_calls.front());
            m_calls.pop_front();
            try {
                fn();
            } catch (const std::exception& e) {
                commonPrint().log(
                    QStringLiteral("state: a listener failed: %1").arg(QString::fromUtf8(e.what())),
                    LogLevel::warning);
            }
            continue;
        }
        break;
    }
    m_flushing = false;
}

// Waiting for the event loop lets a container that is read now and watched a moment later keep its
// node. One timer serves all candidates.
void Root::scheduleDisposeCheck(NodeBase* node) {
    if (m_destroying || !node->m_descriptor->autoDispose) {
        return;
    }
    m_disposeCandidates.insert(node);
    if (!m_disposePosted) {
        m_disposePosted = true;
        QTimer::singleShot(0, this, [this]() {
            m_disposePosted = false;
            disposeUnwatched();
        });
    }
}

void Root::disposeUnwatched() {
    if (m_flushing || m_entries > 0) {
        // Never drop nodes in the middle of a propagation; try again from the event loop.
        if (!m_disposePosted && !m_disposeCandidates.empty()) {
            m_disposePosted = true;
            QTimer::singleShot(0, this, [this]() {
                m_disposePosted = false;
                disposeUnwatched();
            });
        }
        return;
    }
    // Taken from the front each time because dispose can add candidates: dropping c may free b,
    // and then a, in the same pass.
    while (!m_disposeCandidates.empty()) {
        NodeBase* node = *m_disposeCandidates.begin();
        m_disposeCandidates.erase(m_disposeCandidates.begin());
        // Watchers may have arrived since the node was scheduled.
        if (node->m_descriptor->autoDispose && !node->hasWatchers() && !node->m_building) {
            dispose(node);
        }
    }
}

void Root::dispose(NodeBase* node) {
    m_disposeCandidates.erase(node);
    if (node->m_build) {
        node->m_build->alive = false;
    }
    auto disposers = std::exchange(node->m_disposers, {});
    for (auto& fn : disposers) {
        fn();
    }
    // Coroutines still waiting for a value get StaleBuildError instead of hanging on a freed node.
    node->failWaiters(std::make_exception_ptr(StaleBuildError()));
    clearDependencies(node);
    if (node->m_queued) {
        // Searched by pointer, since the entry's key is the depth at queueing and may no longer
        // match the node's.
        for (auto it = m_dirtyQueue.begin(); it != m_dirtyQueue.end();) {
            it = it->second == node ? m_dirtyQueue.erase(it) : std::next(it);
        }
    }
    auto bucket = m_nodes.find(node->m_descriptor->identityHash());
    if (bucket != m_nodes.end()) {
        auto& list = bucket->second;
        // Erasing the owning pointer frees the node; nothing may use it afterwards.
        list.erase(
            std::remove_if(list.begin(), list.end(), [node](const auto& n) { return n.get() == node; }),
            list.end());
        if (list.empty()) {
            m_nodes.erase(bucket);
        }
    }
}

} // namespace varnel::state
