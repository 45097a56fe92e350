/*
 * Moves a value along a damped spring: start() attaches it to the shared clock, each tick()
 * evaluates the spring, and the tick that finds it settled detaches it again.
 */
#include "ui/components/spring_controller.h"

#include "ui/logic/curves.h"

namespace varnel::ui {

SpringController::SpringController(QObject* parent) : AnimationController(parent) {}

void SpringController::start() {
    AnimationController::stop();
    m_elapsedMs = 0;
    m_springRunning = true;
    // Running before the value moves, so that listeners see a movement starting from where it is.
    setStatus(Forward, true);
    applyValue(0);
    AnimationClock::attach(this);
}

void SpringController::jumpTo(double v) {
    m_springRunning = false;
    AnimationClock::detach(this);
    applyValue(v);
    // Any value below 1, such as 0.5, ends as Dismissed.
    setStatus(v >= 1 ? Completed : Dismissed, false);
}

void SpringController::tick(int ms) {
    if (!m_springRunning)
        return;
    m_elapsedMs += ms;
    const SpringSimulation sim(m_mass, m_stiffness, m_damping);
    const double t = m_elapsedMs / 1000.0;
    // Computed from the total elapsed time, not stepped, so ticks of 16 and 17 ms land on x(0.033)
    // just as one of 33 would.
    applyValue(sim.x(t));
    if (sim.isDone(t, m_distance, m_velocity)) {
        m_springRunning = false;
        AnimationClock::detach(this);
        setStatus(Completed, false);
        emit finished();
    }
}

} // namespace varnel::ui
