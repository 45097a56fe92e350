#include "platform/process_wait.h"

#include <QFutureInterface>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroFuture>

#include <functional>

namespace varnel::platform {

namespace {

// Resumes once `reached` holds, checked now and whenever the process starts, changes state or fails,
// or once `limit` has passed; answers whether it held. Gone, the process reaches nothing.
QCoro::Task<bool> waitUntil(QPointer<QProcess> process, std::function<bool()> reached,
                            std::chrono::milliseconds limit) {
    if (!process) {
        co_return false;
    }
    const auto holds = [&] { return process && reached(); };
    if (holds()) {
        co_return true;
    }
    QFutureInterface<bool> outcome;
    outcome.reportStarted();
    const auto settle = [&outcome](bool held) {
        if (!outcome.isFinished()) {
            outcome.reportResult(held);
            outcome.reportFinished();
        }
    };
    const auto check = [&] {
        if (holds()) {
            settle(true);
        }
    };
    QObject context;
    QObject::connect(process, &QProcess::started, &context, check);
    QObject::connect(process, &QProcess::stateChanged, &context, check);
    QObject::connect(process, &QProcess::errorOccurred, &context, check);
    QObject::connect(process, &QObject::destroyed, &context, [&] { settle(false); });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &context, [&] { settle(holds()); });
    timer.start(limit);
    co_return co_await outcome.future();
}

} // namespace

QCoro::Task<bool> waitForProcessStart(QProcess* process, std::chrono::milliseconds limit) {
    QPointer<QProcess> guarded(process);
    // Running already (its start was told before this wait): nothing more will come.
    bool launched = process && process->state() == QProcess::Running;
    QObject context;
    if (process) {
        QObject::connect(process, &QProcess::started, &context, [&launched] { launched = true; });
    }
    const bool settled = co_await waitUntil(
        guarded, [&] { return launched || guarded->error() == QProcess::FailedToStart; }, limit);
    const bool started = settled && launched;
    co_return started;
}

QCoro::Task<bool> waitForProcessEnd(QProcess* process, std::chrono::milliseconds limit) {
    QPointer<QProcess> guarded(process);
    co_return co_await waitUntil(
        guarded, [&] { return guarded->state() == QProcess::NotRunning; }, limit);
}

} // namespace varnel::platform
