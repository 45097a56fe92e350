#pragma once
// The root view's life around the controller: the attach after the first frame (retried once per
// frame while the root navigator is missing, at most 30 times), then the profile auto-update timer
// (armed again only after each pass has ended, so passes never overlap) and incoming links, and the
// teardown that leads into the exit path.

#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace varnel {

class AppController;

class ApplicationState : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxAttachAttempts = 30;

    struct Options {
        // Whether the root navigator (the place dialogs and pages go) exists yet.
        std::function<bool()> navigatorReady;
        // Runs the callback once the current frame has been drawn; default: the controller's
        // AppUi::afterNextFrame.
        std::function<void(std::function<void()>)> afterFrame;
        // Whether the root view is still shown; default: always.
        std::function<bool()> mounted;
    };

    ApplicationState(AppController& controller, Options options, QObject* parent = nullptr);
    ~ApplicationState() override;

    // The creation hook of the root view's state: schedules the attach.
    void initState();
    void scheduleAttach();
    int attachAttempts() const { return m_attachAttempts; }
    // Arms the profile auto-update timer; when it fires, one pass runs and then the next is armed.
    void autoUpdateProfilesTask();
    bool autoUpdateArmed() const { return m_autoUpdateTimer != nullptr; }
    // Link listening stops, the timer is cancelled, the core connection destroyed, then the exit.
    QCoro::Task<void> dispose();

signals:
    // The attach has ended: succeeded, or failed at a step (already logged and reported).
    void attachFinished(bool succeeded);

private:
    void onFrame();
    QCoro::Task<void> runAttach();

    AppController& m_controller;
    Options m_options;
    int m_attachAttempts = 0;
    QTimer* m_autoUpdateTimer = nullptr;
    bool m_disposed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnel
