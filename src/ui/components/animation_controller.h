#pragma once
// A value that runs between 0 and 1 over a duration, driven by a shared clock. Components build their
// motion on it (turns, slides, fades), and tests drive the clock by hand so that every frame is
// deterministic.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace varnel::ui {

class AnimationController;

// The clock every controller listens to. Normally it ticks with a frame timer; in manual mode it moves
// only when advance() is called.
class AnimationClock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool manual READ manual WRITE setManual NOTIFY manualChanged)
public:
    explicit AnimationClock(QObject* parent = nullptr);

    bool manual() const;
    void setManual(bool manual);
    // Moves every running controller forward by ms (manual mode; in automatic mode it adds to the tick).
    Q_INVOKABLE void advance(int ms);
    Q_INVOKABLE int runningCount() const;
    // The running controllers that come to an end on their own (repeating ones never do): a screen
    // on which this is 0 has stopped moving, as far as the component library moves it.
    static int endingCount();

    static void attach(AnimationController* c);
    static void detach(AnimationController* c);

signals:
    void manualChanged();
};

class AnimationController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool running READ running NOTIFY statusChanged)
public:
    enum Status { Dismissed, Forward, Reverse, Completed };
    Q_ENUM(Status)

    explicit AnimationController(QObject* parent = nullptr);
    ~AnimationController() override;

    double value() const { return m_value; }
    void setValue(double v); // jumps there and stops
    int duration() const { return m_duration; }
    void setDuration(int ms);
    Status status() const { return m_status; }
    bool running() const { return m_running; }
    bool repeating() const { return m_repeat; }

    // Runs to 1 (forward) or to 0 (reverse) from the current value, over the matching share of duration.
    Q_INVOKABLE void forward();
    Q_INVOKABLE void reverse();
    // Runs from 0 to 1 again and again; with `pingPong` back and forth.
    Q_INVOKABLE void repeat(bool pingPong = false);
    Q_INVOKABLE void stop();

    virtual void tick(int ms);

signals:
    void valueChanged();
    void durationChanged();
    void statusChanged();

protected:
    void setStatus(Status s, bool running);
    void applyValue(double v);

private:
    double m_value = 0;
    int m_duration = 200;
    Status m_status = Dismissed;
    bool m_running = false;
    int m_direction = 1;
    bool m_repeat = false, m_pingPong = false;
};

// The named easing curves of the design system, as cubic Béziers.
class Curves : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Curves(QObject* parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE static double transform(const QString& name, double t);
};

} // namespace varnel::ui
