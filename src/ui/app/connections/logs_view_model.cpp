/*
 * Feeds the logs page: the newest list waits in m_taken until an update filters and compares it on
 * a worker, then the difference is applied to the model in paced stages.
 */
#include "ui/app/connections/logs_view_model.h"

#include <QPointer>

#include "common/worker.h"
#include "state/containers/runtime.h"

namespace varnel::ui {

using namespace connections;

LogsViewModel::LogsViewModel(QObject* parent)
    : SearchListViewModel(parent), m_model(new LogListModel(this)) {}

void LogsViewModel::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    auto takeLatest = [this] {
        if (auto list = m_feed.take()) {
            m_taken = std::move(list);
            requestUpdate();
        }
    };
    m_feed.attach(this, state::logsProvider, takeLatest);
    takeLatest();
}

QCoro::Task<void> LogsViewModel::runUpdate() {
    QPointer<LogsViewModel> self(this);
    // Everything is captured by value, so the worker reads no member. Taking m_taken leaves it
    // empty: a later update for a changed search alone passes no list and filters the previous
    // snapshot again.
    auto work = [previous = m_snapshot, list = std::exchange(m_taken, std::nullopt),
                 filter = LogFilter(keywords(), query())]() mutable {
        return updateLogs(previous, std::move(list), filter);
    };
    LogUpdate update = co_await runOnWorker(std::move(work));
    if (!self) {
        co_return;
    }
    // The former snapshot's rows and index are freed on a worker.
    releaseOnWorker(std::exchange(m_snapshot, update.snapshot));
    // The snapshot is stored even when nothing visible changed, since the next list must be lined
    // up with it.
    if (update.edit.isEmpty()) {
        co_return;
    }
    co_await applyPaced(m_model, std::move(update));
    if (!self) {
        co_return;
    }
    finishApplied();
}

} // namespace varnel::ui
