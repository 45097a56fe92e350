/*
 * Moves animation values between 0 and 1 from one process-wide clock, and evaluates easing curves.
 * A controller joins the clock's active list when it starts and leaves it when it ends, stops or
 * is destroyed; in between, the clock passes it the elapsed milliseconds through tick(). A 16 ms
 * timer supplies them while something is active, or advance() does so by hand. Controllers hold
 * linear progress only: easing is a separate call to Curves::transform().
 */
#include "ui/components/animation_controller.h"

#include <QEasingCurve>
#include <QHash>
#include <QPointF>

#include <algorithm>
#include <cmath>

namespace varnel::ui {

namespace {

struct ClockState {
    bool manual = false;
    QList<AnimationController*> active;
    QTimer timer;
    QElapsedTimer elapsed;

    ClockState() {
        timer.setInterval(16);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 ms = elapsed.restart();
            // Real elapsed time is passed on, so late timer events do not slow a run; the cap
            // makes a stall of 500 ms count as 100 instead of a long jump.
            deliver(int(std::clamp<qint64>(ms, 0, 100)));
        });
    }

    void deliver(int ms) {
        const auto copy = active;
        for (AnimationController* c : copy) {
            // A tick can run handlers that detach or destroy controllers. The copy keeps the loop
            // valid, and this test skips pointers that have left the list since it was made.
            if (active.contains(c))
                c->tick(ms);
        }
        syncTimer();
    }

    void syncTimer() {
        const bool want = !manual && !active.isEmpty();
        if (want && !timer.isActive()) {
            elapsed.start();
            timer.start();
        } else if (!want && timer.isActive()) {
            timer.stop();
        }
    }
};

ClockState& clock() {
    // Never deleted, so a controller destroyed late at exit can still detach itself.
    static ClockState* s = new ClockState();
    return *s;
}

} // namespace

AnimationClock::AnimationClock(QObject* parent) : QObject(parent) {}
bool AnimationClock::manual() const {
    return clock().manual;
}

void AnimationClock::setManual(bool manual) {
    if (clock().manual == manual)
        return;
    clock().manual = manual;
    clock().syncTimer();
    emit manualChanged();
}

void AnimationClock::advance(int ms) {
    // Small steps, so that controllers finishing mid-way and repeating ones see each boundary.
    while (ms > 0) {
        // advance(40) delivers 16, 16 and 8 ms; zero or less delivers nothing.
        const int step = std::min(ms, 16);
        clock().deliver(step);
        ms -= step;
    }
}

int AnimationClock::runningCount() const {
    return int(clock().active.size());
}

int AnimationClock::endingCount() {
    const auto& active = clock().active;
    return int(std::count_if(active.cbegin(), active.cend(),
                             [](const AnimationController* c) { return !c->repeating(); }));
}

void AnimationClock::attach(AnimationController* c) {
    if (!clock().active.contains(c))
        clock().active.append(c);
    clock().syncTimer();
}

void AnimationClock::detach(AnimationController* c) {
    clock().active.removeAll(c);
    clock().syncTimer();
}

AnimationController::AnimationController(QObject* parent) : QObject(parent) {}
AnimationController::~AnimationController() {
    AnimationClock::detach(this);
}

void AnimationController::setValue(double v) {
    stop();
    applyValue(std::clamp(v, 0.0, 1.0));
    // Between the ends the status keeps the last direction with running false: setValue(0.5) after
    // forward() gives Forward, not running.
    setStatus(m_value >= 1.0 ? Completed
                             : (m_value <= 0.0 ? Dismissed : (m_direction > 0 ? Forward : Reverse)),
              false);
}

void AnimationController::setDuration(int ms) {
    ms = std::max(0, ms);
    if (ms == m_duration)
        return;
    m_duration = ms;
    emit durationChanged();
}

void AnimationController::applyValue(double v) {
    if (v == m_value)
        return;
    m_value = v;
    emit valueChanged();
}

void AnimationController::setStatus(Status s, bool running) {
    if (s == m_status && running == m_running)
        return;
    m_status = s;
    m_running = running;
    emit statusChanged();
}

void AnimationController::forward() {
    m_repeat = false;
    m_direction = 1;
    // Already at the end or without a duration, the run completes at once with no tick. Leaving
    // the clock comes before the status signal, so a handler that starts a new run there is not
    // detached afterwards.
    if (m_value >= 1.0 || m_duration == 0) {
        applyValue(1.0);
        AnimationClock::detach(this);
        setStatus(Completed, false);
        return;
    }
    setStatus(Forward, true);
    AnimationClock::attach(this);
}

void AnimationController::reverse() {
    m_repeat = false;
    m_direction = -1;
    if (m_value <= 0.0 || m_duration == 0) {
        applyValue(0.0);
        AnimationClock::detach(this);
        setStatus(Dismissed, false);
        return;
    }
    setStatus(Reverse, true);
    AnimationClock::attach(this);
}

void AnimationController::repeat(bool pingPong) {
    m_repeat = true;
    m_pingPong = pingPong;
    if (m_direction == 0)
        m_direction = 1;
    setStatus(m_direction > 0 ? Forward : Reverse, true);
    AnimationClock::attach(this);
}

void AnimationController::stop() {
    m_repeat = false;
    AnimationClock::detach(this);
    if (m_running)
        setStatus(m_status, false);
}

void AnimationController::tick(int ms) {
    if (!m_running)
        return;
    // With a duration of 200, 16 ms is a step of 0.08. The duration is read at each tick, so a
    // change takes effect in the middle of a run.
    const double step = m_duration <= 0 ? 1.0 : double(ms) / m_duration;
    double v = m_value + m_direction * step;
    if (m_repeat) {
        if (m_pingPong) {
            // The overshoot is reflected, not lost: 1.04 becomes 0.96 on the way down. Without
            // ping-pong it wraps to 0.04 instead.
            if (v >= 1.0) {
                v = 2.0 - v;
                m_direction = -1;
                setStatus(Reverse, true);
            } else if (v <= 0.0) {
                v = -v;
                m_direction = 1;
                setStatus(Forward, true);
            }
        } else if (v >= 1.0) {
            v -= std::floor(v);
        }
        applyValue(std::clamp(v, 0.0, 1.0));
        return;
    }
    if (m_direction > 0 && v >= 1.0) {
        applyValue(1.0);
        AnimationClock::detach(this);
        setStatus(Completed, false);
    } else if (m_direction < 0 && v <= 0.0) {
        applyValue(0.0);
        AnimationClock::detach(this);
        setStatus(Dismissed, false);
    } else {
        applyValue(v);
    }
}

double Curves::transform(const QString& name, double t) {
    static const QHash<QString, QList<double>> beziers = {
        {QStringLiteral("ease"), {0.25, 0.1, 0.25, 1.0}},
        {QStringLiteral("easeIn"), {0.42, 0.0, 1.0, 1.0}},
        {QStringLiteral("easeOut"), {0.0, 0.0, 0.58, 1.0}},
        {QStringLiteral("easeInOut"), {0.42, 0.0, 0.58, 1.0}},
        {QStringLiteral("easeOutBack"), {0.175, 0.885, 0.32, 1.275}},
        {QStringLiteral("easeInBack"), {0.6, -0.28, 0.735, 0.045}},
        {QStringLiteral("legacy"), {0.4, 0.0, 0.2, 1.0}},
        {QStringLiteral("legacyDecelerate"), {0.0, 0.0, 0.2, 1.0}},
        {QStringLiteral("standardDecelerate"), {0.0, 0.0, 0.0, 1.0}},
        {QStringLiteral("emphasizedAccelerate"), {0.3, 0.0, 0.8, 0.15}},
    };
    t = std::clamp(t, 0.0, 1.0);
    const auto it = beziers.find(name);
    if (it == beziers.end())
        return t; // linear
    if (t <= 0.0)
        return 0.0;
    if (t >= 1.0)
        return 1.0;
    const QList<double>& p = *it;
    // Solve x(s) = t for the curve parameter by bisection, then answer y(s).
    auto bez = [](double a, double b, double s) {
        const double m = 1.0 - s;
        return 3.0 * m * m * s * a + 3.0 * m * s * s * b + s * s * s;
    };
    double lo = 0.0, hi = 1.0, s = t;
    // Bisection needs x(s) to rise with s, which holds because both x control values of every
    // curve in the table lie within 0 to 1. Forty halvings narrow the interval to 2^-40. For
    // easeInOut at t = 0.5, s settles at 0.5, where y is 0.375 + 0.125 = 0.5.
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2.0;
        if (bez(p[0], p[2], s) < t)
            lo = s;
        else
            hi = s;
    }
    // The two Back curves pass beyond 0 or 1 on the way, so a caller must not take the result as
    // bounded.
    return bez(p[1], p[3], s);
}

} // namespace varnel::ui
