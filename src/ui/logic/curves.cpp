/*
 * Evaluates easing curves and a damped spring directly for a given time. The easing curve is found
 * by a numeric search, while the spring's constructor solves the equation of motion once and x, dx
 * and isDone just read the stored coefficients. No state is stepped forward, so times may be asked
 * for in any order.
 */
#include "ui/logic/curves.h"

#include <algorithm>
#include <cmath>

namespace varnel::ui::curves {

// A Bézier gives x and y by a parameter s, not y by x, so s is searched first by halving the
// interval 48 times. The search relies on x rising with s, which holds for x1 and x2 within [0,
// 1]. For easeInOut at t = 0.5 it settles on s = 0.5 and returns 0.5.
double cubic(double x1, double y1, double x2, double y2, double t) {
    t = std::clamp(t, 0.0, 1.0);
    if (t <= 0.0)
        return 0.0;
    if (t >= 1.0)
        return 1.0;
    auto bez = [](double a, double b, double s) {
        const double m = 1.0 - s;
        return 3.0 * m * m * s * a + 3.0 * m * s * s * b + s * s * s;
    };
    double lo = 0.0, hi = 1.0, s = t;
    for (int i = 0; i < 48; ++i) {
        s = (lo + hi) / 2.0;
        if (bez(x1, x2, s) < t)
            lo = s;
        else
            hi = s;
    }
    return bez(y1, y2, s);
}

} // namespace varnel::ui::curves

namespace varnel::ui {

SpringSimulation::SpringSimulation(double mass, double stiffness, double damping, double start, double end,
                                   double velocity)
    : m_end(end) {
    // The motion of x - end: m x'' + c x' + k x = 0 with x(0) = start - end, x'(0) = velocity.
    const double x0 = start - end;
    // The sign picks the form of the solution, and each branch sets its constants so that x(0) is
    // `start` and dx(0) is `velocity`. Mass 1, stiffness 100 and damping 20 give 0, hence critical
    // with m_r1 = -10; from 0 to 1 at rest, m_c1 is -1 and m_c2 is -10. The mass must not be zero.
    const double cmk = damping * damping - 4 * mass * stiffness;
    if (cmk == 0) {
        m_kind = Kind::critical;
        m_r1 = -damping / (2 * mass);
        m_c1 = x0;
        m_c2 = velocity - m_r1 * x0;
    } else if (cmk > 0) {
        m_kind = Kind::over;
        m_r1 = (-damping - std::sqrt(cmk)) / (2 * mass);
        m_r2 = (-damping + std::sqrt(cmk)) / (2 * mass);
        m_c2 = (velocity - m_r1 * x0) / (m_r2 - m_r1);
        m_c1 = x0 - m_c2;
    } else {
        m_kind = Kind::under;
        m_w = std::sqrt(4 * mass * stiffness - damping * damping) / (2 * mass);
        m_r1 = -damping / (2 * mass);
        m_c1 = x0;
        m_c2 = (velocity - m_r1 * x0) / m_w;
    }
}

double SpringSimulation::x(double t) const {
    switch (m_kind) {
    case Kind::critical:
        return m_end + (m_c1 + m_c2 * t) * std::exp(m_r1 * t);
    case Kind::over:
        return m_end + m_c1 * std::exp(m_r1 * t) + m_c2 * std::exp(m_r2 * t);
    case Kind::under:
        return m_end + std::exp(m_r1 * t) * (m_c1 * std::cos(m_w * t) + m_c2 * std::sin(m_w * t));
    }
    return m_end;
}

// The exact derivative of x for each kind; a change to a formula there has to be made here as
// well.
double SpringSimulation::dx(double t) const {
    switch (m_kind) {
    case Kind::critical: {
        const double e = std::exp(m_r1 * t);
        return m_r1 * (m_c1 + m_c2 * t) * e + m_c2 * e;
    }
    case Kind::over:
        return m_c1 * m_r1 * std::exp(m_r1 * t) + m_c2 * m_r2 * std::exp(m_r2 * t);
    case Kind::under: {
        const double e = std::exp(m_r1 * t);
        const double c = std::cos(m_w * t), s = std::sin(m_w * t);
        return e * (m_r1 * (m_c1 * c + m_c2 * s) + m_w * (m_c2 * c - m_c1 * s));
    }
    }
    return 0;
}

// Both tests are needed: a swinging spring passes its end at full speed and stands still for an
// instant at each turning point.
bool SpringSimulation::isDone(double seconds, double distance, double speed) const {
    return std::abs(x(seconds) - m_end) < distance && std::abs(dx(seconds)) < speed;
}

} // namespace varnel::ui
