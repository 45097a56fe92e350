#include "common/function.h"

#include <QCoreApplication>
#include <QTimer>

namespace varnel {

namespace detail {

bool TagTimers::isBusy(FunctionTag tag) const {
    auto it = m_timers.find(tag);
    return it != m_timers.end() && it->second != nullptr;
}

void TagTimers::arm(FunctionTag tag, Millis duration, std::function<void()> onExpiry) {
    cancel(tag);
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    // Coarse timers may fire up to 5% early; a quiet period must really have passed.
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(duration);
    QObject::connect(timer, &QTimer::timeout, timer, [this, tag, timer, fn = std::move(onExpiry)]() mutable {
        auto it = m_timers.find(tag);
        if (it != m_timers.end() && it->second == timer) {
            m_timers.erase(it);
        }
        // Until its deferred deletion the timer would keep both connections: the handler, which
        // often captures its owner, and the watch below, which captures this object. Either may be
        // gone by then (a coalescer that is not the process-wide one), so both are dropped now;
        // the handler runs from a local copy.
        const std::function<void()> handler = std::move(fn);
        timer->disconnect();
        timer->deleteLater();
        handler();
    });
    // The application object owns the timer; if it goes first, forget the entry.
    QObject::connect(timer, &QObject::destroyed, [this, tag, timer]() {
        auto it = m_timers.find(tag);
        if (it != m_timers.end() && it->second == timer) {
            it->second = nullptr;
        }
    });
    m_timers[tag] = timer;
    timer->start();
}

void TagTimers::cancel(FunctionTag tag) {
    auto it = m_timers.find(tag);
    if (it == m_timers.end()) {
        return;
    }
    if (QTimer* timer = it->second) {
        it->second = nullptr;
        timer->stop();
        timer->disconnect();
        timer->deleteLater();
    }
}

TagTimers::~TagTimers() {
    for (auto& [tag, timer] : m_timers) {
        if (timer) {
            timer->disconnect();
            timer->deleteLater();
        }
    }
}

} // namespace detail

bool Throttler::call(FunctionTag tag, std::function<void()> fn, std::optional<Millis> duration, bool fire) {
    if (m_timers.isBusy(tag)) {
        return true;
    }
    const Millis window = duration.value_or(timings().throttleDefault);
    if (fire) {
        fn();
        m_timers.arm(tag, window, [] {});
    } else {
        m_timers.arm(tag, window, std::move(fn));
    }
    return false;
}

void Throttler::cancel(FunctionTag tag) {
    m_timers.cancel(tag);
}

void Debouncer::call(FunctionTag tag, std::function<void()> fn, std::optional<Millis> duration) {
    m_timers.arm(tag, duration.value_or(timings().debounceDefault), std::move(fn));
}

void Debouncer::cancel(FunctionTag tag) {
    m_timers.cancel(tag);
}

Millis functionTagPeriod(FunctionTag tag) {
    const Timings& t = timings();
    switch (tag) {
    case FunctionTag::updateConfig:
    case FunctionTag::updateGroups:
    case FunctionTag::applyProfile:
    case FunctionTag::savePreferences:
    case FunctionTag::changeProxy:
    case FunctionTag::autoLaunch:
        return t.debounceDefault;
    case FunctionTag::updateStatus:
    case FunctionTag::checkIp:
    case FunctionTag::handleWill:
        return t.debounceShort;
    case FunctionTag::updateDelay:
    case FunctionTag::loadedProvider:
        return t.debounceQuiet;
    case FunctionTag::renderPause:
        return t.throttleRenderPause;
    case FunctionTag::logs:
    case FunctionTag::requests:
        return t.throttleViews;
    }
    return t.debounceDefault;
}

Throttler& throttler() {
    static Throttler instance;
    return instance;
}

Debouncer& debouncer() {
    static Debouncer instance;
    return instance;
}

} // namespace varnel
