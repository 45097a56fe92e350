#pragma once
// A value that follows a damped spring from 0 to 1 on the shared animation clock. It may pass 1 while
// an under-damped spring overshoots; it is done at the first frame within the distance tolerance of 1
// and slower than the speed tolerance, and stays where that frame put it.

#include <QtQml/qqmlregistration.h>

#include "ui/components/animation_controller.h"

namespace varnel::ui {

class SpringController : public AnimationController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double mass MEMBER m_mass NOTIFY springChanged)
    Q_PROPERTY(double stiffness MEMBER m_stiffness NOTIFY springChanged)
    Q_PROPERTY(double damping MEMBER m_damping NOTIFY springChanged)
    Q_PROPERTY(double distanceTolerance MEMBER m_distance NOTIFY springChanged)
    Q_PROPERTY(double velocityTolerance MEMBER m_velocity NOTIFY springChanged)
public:
    explicit SpringController(QObject* parent = nullptr);

    // Restarts at 0 and follows the spring to 1.
    Q_INVOKABLE void start();
    // Jumps to a value and stops.
    Q_INVOKABLE void jumpTo(double v);
    void tick(int ms) override;

signals:
    void springChanged();
    void finished();

private:
    double m_mass = 1, m_stiffness = 503.551, m_damping = 44.8799;
    double m_distance = 0.001, m_velocity = 0.001;
    qint64 m_elapsedMs = 0;
    bool m_springRunning = false;
};

} // namespace varnel::ui
