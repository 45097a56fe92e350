#pragma once
// Easing curves as cubic Béziers through (0, 0) and (1, 1), and the spring the interactive parts
// settle with.

namespace varnel::ui::curves {

// y of the cubic with control points (x1, y1), (x2, y2) at x = t (t clamped to [0, 1]).
double cubic(double x1, double y1, double x2, double y2, double t);

inline double ease(double t) {
    return cubic(0.25, 0.1, 0.25, 1.0, t);
}
inline double easeIn(double t) {
    return cubic(0.42, 0.0, 1.0, 1.0, t);
}
inline double easeInOut(double t) {
    return cubic(0.42, 0.0, 0.58, 1.0, t);
}
inline double emphasizedAccelerate(double t) {
    return cubic(0.3, 0.0, 0.8, 0.15, t);
}

} // namespace varnel::ui::curves

namespace varnel::ui {

// A damped spring from `start` to `end` with starting speed `velocity` (mass, stiffness, damping).
class SpringSimulation {
public:
    SpringSimulation(double mass, double stiffness, double damping, double start = 0, double end = 1,
                     double velocity = 0);
    double x(double seconds) const;
    double dx(double seconds) const;
    // At rest: within `distance` of the end and slower than `speed` per second.
    bool isDone(double seconds, double distance, double speed) const;
    double end() const { return m_end; }

private:
    enum class Kind { critical, over, under };
    Kind m_kind;
    double m_end;
    double m_r1 = 0, m_r2 = 0, m_c1 = 0, m_c2 = 0, m_w = 0;
};

} // namespace varnel::ui
