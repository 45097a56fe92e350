#include "common/ordered_file_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutexLocker>
#include <QPointer>
#include <QScopeGuard>

#include <utility>

#include "common/file.h"
#include "common/future.h"

namespace varnel {

namespace {
// One name per file, however the caller spelt it.
QString keyOf(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

OrderedFileWriter::OrderedFileWriter() {
    // Files of their own run side by side: the settings never wait behind a large download's sync.
    m_pool.setMaxThreadCount(4);
}

OrderedFileWriter::~OrderedFileWriter() {
    m_pool.waitForDone();
}

OrderedFileWriter::Waiter OrderedFileWriter::waiterHere(QObject* context, Done done) {
    if (!done) {
        return {};
    }
    // The notifier belongs to this thread and to the write alone: a worker can post to it safely
    // whatever becomes of the caller's context meanwhile, which is looked at only here, on its thread.
    auto* notifier = new QObject();
    if (context) {
        done = [guard = QPointer<QObject>(context), done = std::move(done)](std::exception_ptr error) {
            if (guard) {
                done(error);
            }
        };
    }
    return {notifier, std::move(done)};
}

void OrderedFileWriter::tell(const std::shared_ptr<State>& state, std::vector<Waiter> waiters,
                             std::exception_ptr error) {
    for (Waiter& waiter : waiters) {
        if (!waiter.notifier) {
            continue;
        }
        QObject* notifier = waiter.notifier;
        QMetaObject::invokeMethod(
            notifier,
            [state, notifier, done = std::move(waiter.done), error] {
                notifier->deleteLater();
                // Heard once its handler has run, whatever the handler did (an idle waiter, told
                // without the state, is no outcome anyone waits for).
                const auto heard = qScopeGuard([&state] {
                    if (state) {
                        delivered(state);
                    }
                });
                if (done) {
                    done(error);
                }
            },
            Qt::QueuedConnection);
    }
}

void OrderedFileWriter::delivered(const std::shared_ptr<State>& state) {
    std::vector<Waiter> idle;
    {
        QMutexLocker lock(&state->mutex);
        --state->undelivered;
        idle = takeIdleWaitersIfSettled(*state);
    }
    tell(nullptr, std::move(idle), nullptr);
}

bool OrderedFileWriter::settledLocked(const State& state) {
    return state.queues.empty() && state.undelivered == 0;
}

std::vector<OrderedFileWriter::Waiter> OrderedFileWriter::takeIdleWaitersIfSettled(State& state) {
    if (!settledLocked(state)) {
        return {};
    }
    return std::exchange(state.idleWaiters, {});
}

void OrderedFileWriter::enqueue(const QString& path, Commit commit, QObject* context, Done done) {
    const QString key = keyOf(path);
    Waiter waiter = waiterHere(context, std::move(done));
    QMutexLocker lock(&m_state->mutex);
    auto [it, fresh] = m_state->queues.try_emplace(key);
    Queue& queue = it->second;
    if (queue.waiting) {
        // Not begun yet: this content replaces it, and its waiters hear of this one's outcome.
        queue.waiting->commit = std::move(commit);
    } else {
        queue.waiting.emplace(Job{std::move(commit), {}});
    }
    if (waiter.notifier) {
        ++m_state->undelivered;
        queue.waiting->waiters.push_back(std::move(waiter));
    }
    if (fresh) {
        m_pool.start([this, key] { drain(key); });
    }
}

void OrderedFileWriter::drain(const QString& key) {
    for (;;) {
        Job job;
        {
            QMutexLocker lock(&m_state->mutex);
            auto it = m_state->queues.find(key);
            if (!it->second.waiting) {
                m_state->queues.erase(it);
                if (m_state->queues.empty()) {
                    m_state->idleNow.wakeAll();
                }
                std::vector<Waiter> idle = takeIdleWaitersIfSettled(*m_state);
                lock.unlock();
                tell(nullptr, std::move(idle), nullptr);
                return;
            }
            job = std::move(*it->second.waiting);
            it->second.waiting.reset();
        }
        std::exception_ptr error;
        try {
            job.commit();
        } catch (...) {
            error = std::current_exception();
        }
        // What the commit held (a replacement's file) goes here, on the worker.
        job.commit = nullptr;
        tell(m_state, std::move(job.waiters), error);
    }
}

QCoro::Task<void> OrderedFileWriter::write(QString path, Commit commit) {
    Completer<bool> outcome;
    enqueue(path, std::move(commit), nullptr, [outcome](std::exception_ptr error) mutable {
        if (error) {
            outcome.completeError(error);
        } else {
            outcome.complete(true);
        }
    });
    co_await outcome.future();
}

bool OrderedFileWriter::idle() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->queues.empty();
}

bool OrderedFileWriter::settled() const {
    QMutexLocker lock(&m_state->mutex);
    return settledLocked(*m_state);
}

QCoro::Task<void> OrderedFileWriter::whenIdle() {
    Completer<bool> outcome;
    {
        QMutexLocker lock(&m_state->mutex);
        if (settledLocked(*m_state)) {
            co_return;
        }
        m_state->idleWaiters.push_back(
            waiterHere(nullptr, [outcome](std::exception_ptr) mutable { outcome.complete(true); }));
    }
    co_await outcome.future();
}

bool OrderedFileWriter::waitUntilIdle(QDeadlineTimer deadline) {
    QMutexLocker lock(&m_state->mutex);
    while (!m_state->queues.empty()) {
        if (!m_state->idleNow.wait(&m_state->mutex, deadline)) {
            return m_state->queues.empty();
        }
    }
    return true;
}

void OrderedFileWriter::setExitDeadline(QDeadlineTimer deadline) {
    QMutexLocker lock(&m_state->mutex);
    m_state->exitDeadline = deadline;
}

bool OrderedFileWriter::waitBeforeExit(Millis limit) {
    QDeadlineTimer deadline(limit);
    {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->exitDeadline) {
            deadline = *m_state->exitDeadline;
        }
    }
    return waitUntilIdle(deadline);
}

OrderedFileWriter& fileWriter() {
    static auto* writer = new OrderedFileWriter();
    return *writer;
}

QCoro::Task<void> safeWriteInOrder(QString path, QByteArray bytes) {
    auto commit = [path, bytes] { safeWriteAsBytes(path, bytes); };
    // Named before the wait: g++ 12 may destroy a temporary of a co_await operand twice.
    QCoro::Task<void> writing = fileWriter().write(path, std::move(commit));
    co_await std::move(writing);
}

} // namespace varnel
