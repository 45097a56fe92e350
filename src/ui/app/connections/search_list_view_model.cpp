/*
 * Runs the list updates of a page one at a time and lets them wait for window frames. Changes to
 * the search set a pending flag, and pump starts the derived class's runUpdate when none is
 * running. Waiters collect in one list, released together by a frame, a timer or the destructor.
 */
#include "ui/app/connections/search_list_view_model.h"

#include <QPointer>
#include <QTimer>

#include "app/detached.h"

namespace varnel::ui {

SearchListViewModel::SearchListViewModel(QObject* parent) : QObject(parent) {}

SearchListViewModel::~SearchListViewModel() {
    disconnect(m_frameConnection);
    // Whoever waits for a frame resumes and finds this gone.
    releaseFrameWaiters();
}

void SearchListViewModel::setWindow(QQuickWindow* window) {
    if (window == m_window) {
        return;
    }
    disconnect(m_frameConnection);
    m_frameConnection = {};
    m_window = window;
    emit windowChanged();
    // Waiters left from the former window move on to the new one, or to the timer if there is
    // none.
    if (!m_frameWaiters.isEmpty()) {
        armFrame();
    }
}

void SearchListViewModel::setShown(bool shown) {
    if (shown == m_shown) {
        return;
    }
    m_shown = shown;
    emit shownChanged();
    if (!shown) {
        // A frame asked for while shown no longer counts: the waiters wait until the page is back.
        disconnect(m_frameConnection);
        m_frameConnection = {};
    } else if (!m_frameWaiters.isEmpty()) {
        armFrame();
    }
}

QCoro::Task<void> SearchListViewModel::nextFrame() {
    QFutureInterface<void> waiter;
    waiter.reportStarted();
    m_frameWaiters.append(waiter);
    armFrame();
    co_await waiter.future();
}

void SearchListViewModel::armFrame() {
    // One connection serves all waiters. While the page is hidden they stay listed, and setShown
    // arms the frame later.
    if (m_frameConnection || !m_shown) {
        return;
    }
    if (!m_window) {
        QTimer::singleShot(0, this, &SearchListViewModel::releaseFrameWaiters);
        return;
    }
    // afterAnimating comes on this thread in every frame once the items are laid out; queued, the
    // waiters run when that frame is done.
    m_frameConnection = connect(
        m_window, &QQuickWindow::afterAnimating, this,
        [this] {
            disconnect(m_frameConnection);
            m_frameConnection = {};
            releaseFrameWaiters();
        },
        Qt::QueuedConnection);
    // An idle window draws nothing by itself, so a frame has to be requested.
    m_window->update();
}

void SearchListViewModel::releaseFrameWaiters() {
    // The list is emptied first, so a waiter that asks for another frame on resuming joins the
    // next round.
    const QList<QFutureInterface<void>> waiters = std::exchange(m_frameWaiters, {});
    for (QFutureInterface<void> w : waiters) {
        w.reportFinished();
    }
}

void SearchListViewModel::setQuery(const QString& query) {
    if (query == m_query) {
        return;
    }
    m_query = query;
    emit queryChanged();
    requestUpdate();
}

void SearchListViewModel::setKeywords(const QStringList& keywords) {
    if (keywords == m_keywords) {
        return;
    }
    m_keywords = keywords;
    emit keywordsChanged();
    requestUpdate();
}

void SearchListViewModel::setAutoScrollToEnd(bool on) {
    if (on == m_autoScrollToEnd) {
        return;
    }
    m_autoScrollToEnd = on;
    emit autoScrollToEndChanged();
}

void SearchListViewModel::requestUpdate() {
    m_pending = true;
    pump();
}

void SearchListViewModel::finishApplied() {
    ++m_revision;
    emit revisionChanged();
    emit updated();
}

void SearchListViewModel::pump() {
    if (m_busy || !m_pending) {
        return;
    }
    m_busy = true;
    // Cleared before the run, so requests made during it set it again: three query changes
    // meanwhile cause one further run, with the last query.
    m_pending = false;
    // The pointer is a parameter, not a capture, because the coroutine outlives the lambda object
    // and keeps only its parameters.
    runDetached(
        [](QPointer<SearchListViewModel> self) -> QCoro::Task<void> {
            // A failure must not escape, or m_busy would stay set and no later update would start.
            try {
                co_await self->runUpdate();
            } catch (const std::exception& e) {
                commonPrint().log(QStringLiteral("list update failed: ") + QString::fromUtf8(e.what()),
                                  LogLevel::warning);
            }
            if (!self) {
                co_return;
            }
            self->m_busy = false;
            self->pump();
        }(QPointer<SearchListViewModel>(this)),
        QStringLiteral("list update"));
}

} // namespace varnel::ui
