#include "ui/app/connections/connections_view_model.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <algorithm>
#include <chrono>

#include "app/app_controller.h"
#include "app/composition_root.h"
#include "app/detached.h"
#include "common/timings.h"
#include "common/worker.h"
#include "platform/process_memory.h"

namespace varnel::ui {

using namespace connections;

namespace {
QCoro::Task<std::optional<QList<TrackerInfo>>> fetchFromController() {
    CompositionRoot* root = CompositionRoot::current();
    if (!root) {
        co_return std::nullopt;
    }
    co_return co_await root->controller().getConnections();
}
} // namespace

ConnectionsViewModel::ConnectionsViewModel(QObject* parent)
    : SearchListViewModel(parent), m_model(new TrackerListModel(this)), m_fetch(&fetchFromController) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ConnectionsViewModel::cycle);
}

void ConnectionsViewModel::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    cycle();
}

void ConnectionsViewModel::cycle() {
    runDetached(
        [](QPointer<ConnectionsViewModel> self) -> QCoro::Task<void> {
            co_await self->nextFrame();
            if (!self) {
                co_return;
            }
            ConnectionsViewModel* vm = self;
            // The second is counted from the fetch's start: a fetch of tens of thousands of
            // connections takes a good part of it, and the list is to move on once a second.
            QElapsedTimer since;
            since.start();
            vm->fetch([vm, since] {
                const auto poll = std::chrono::milliseconds(timings().connectionsPoll).count();
                vm->m_timer.start(static_cast<int>(std::max<qint64>(0, poll - since.elapsed())));
            });
        }(QPointer<ConnectionsViewModel>(this)),
        QStringLiteral("connections cycle"));
}

void ConnectionsViewModel::refreshNow() {
    fetch({});
}

void ConnectionsViewModel::fetch(std::function<void()> then) {
    runDetached(
        [](QPointer<ConnectionsViewModel> self, Fetch fetch,
           std::function<void()> then) -> QCoro::Task<void> {
            std::optional<QList<TrackerInfo>> list;
            try {
                list = co_await fetch();
            } catch (...) {
                // Same as no list: the rows stay as they are.
            }
            if (!self) {
                // The page went while its fetch was under way: tens of thousands of records are freed
                // on a worker, not here.
                if (list) {
                    releaseOnWorker(std::move(*list));
                }
                co_return;
            }
            if (list) {
                // A list that no update took yet (one was still running) goes; tens of thousands of
                // records are freed on a worker, not here.
                if (self->m_fetched) {
                    releaseOnWorker(std::move(*self->m_fetched));
                }
                self->m_fetched = std::move(list);
                self->requestUpdate();
            }
            if (then) {
                then();
            }
        }(QPointer<ConnectionsViewModel>(this), m_fetch, std::move(then)),
        QStringLiteral("connections fetch"));
}

QCoro::Task<void> ConnectionsViewModel::runUpdate() {
    QPointer<ConnectionsViewModel> self(this);
    auto work = [previous = m_snapshot, list = std::exchange(m_fetched, std::nullopt),
                 filter = TrackerFilter(keywords(), query())]() mutable {
        return updateConnections(previous, std::move(list), filter);
    };
    TrackerUpdate update = co_await runOnWorker(std::move(work));
    if (!self) {
        co_return;
    }
    std::shared_ptr<const TrackerSnapshot> former = std::exchange(m_snapshot, update.snapshot);
    co_await applyPaced(m_model, std::move(update));
    if (!self) {
        releaseOnWorker(std::move(former));
        co_return;
    }
    // Every second the ages move on, changed rows or not.
    m_model->refreshTimes();
    finishApplied();
    // The former snapshot's rows and index are freed on a worker. A refresh of tens of thousands of
    // connections makes and drops megabytes in small pieces on the workers; what is free is then handed
    // back to the system, so the next refresh starts from what the rows hold rather than from the
    // largest heap any refresh left behind. One task for both: each hand-over to the pool costs the
    // UI thread a wake-up of a worker.
    QThreadPool::globalInstance()->start([former = std::move(former)]() mutable {
        former.reset();
        platform::releaseFreedMemory();
    });
}

} // namespace varnel::ui
