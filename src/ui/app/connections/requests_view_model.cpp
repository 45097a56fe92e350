/*
 * Feeds the requests page: a newly taken list or a changed search leads to a worker computation,
 * whose result becomes the next snapshot and is then applied to the model in stages.
 */
#include "ui/app/connections/requests_view_model.h"

#include <QPointer>

#include "common/worker.h"
#include "state/containers/runtime.h"

namespace varnel::ui {

using namespace connections;

RequestsViewModel::RequestsViewModel(QObject* parent)
    : SearchListViewModel(parent), m_model(new TrackerListModel(this)) {}

void RequestsViewModel::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    auto takeLatest = [this] {
        // A list not yet used is simply replaced by the newer one, as each holds the full set of
        // records.
        if (auto list = m_feed.take()) {
            m_taken = std::move(list);
            requestUpdate();
        }
    };
    m_feed.attach(this, state::requestsProvider, takeLatest);
    takeLatest();
}

QCoro::Task<void> RequestsViewModel::runUpdate() {
    QPointer<RequestsViewModel> self(this);
    auto work = [previous = m_snapshot, list = std::exchange(m_taken, std::nullopt),
                 filter = TrackerFilter(keywords(), query())]() mutable {
        return updateRequests(previous, std::move(list), filter);
    };
    TrackerUpdate update = co_await runOnWorker(std::move(work));
    // The page may have been closed during the wait, so no member may be touched before this
    // check, here and after applyPaced.
    if (!self) {
        co_return;
    }
    // The former snapshot's rows and index are freed on a worker.
    releaseOnWorker(std::exchange(m_snapshot, update.snapshot));
    // With no visible difference the revision stays as it is, but the new snapshot is already kept
    // for the next comparison.
    if (update.edit.isEmpty()) {
        co_return;
    }
    co_await applyPaced(m_model, std::move(update));
    if (!self) {
        co_return;
    }
    m_model->refreshTimes();
    finishApplied();
}

} // namespace varnel::ui
