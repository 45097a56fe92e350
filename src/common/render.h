#pragma once
// The frame-production switch: drawing stops 5 s after the first request to pause (the window was
// hidden or minimised) and starts again on resume. The toolkit side sits behind FrameScheduler so
// that this layer stays Qt-Core-only; the Quick implementation is installed by the app layer.

#include <memory>

namespace varnel {

// What Render needs of the toolkit's frame scheduler.
class FrameScheduler {
public:
    virtual ~FrameScheduler() = default;
    // Detaches the begin-frame and draw-frame callbacks, keeping them for reattachFrameCallbacks.
    virtual void detachFrameCallbacks() = 0;
    virtual void reattachFrameCallbacks() = 0;
    virtual void scheduleFrame() = 0;
};

class Render {
public:
    explicit Render(std::unique_ptr<FrameScheduler> scheduler);

    // A throttled request (tag renderPause, timings().throttleRenderPause): the window is measured
    // from the first request, later requests within it are dropped.
    void pause();
    // Cancels a pause still waiting; when paused, puts the callbacks back and schedules a frame.
    void resume();
    // resume followed by pause: drawing goes on and stops again after the window.
    void active();

    bool isPaused() const { return m_paused; }

private:
    void pauseNow();

    std::unique_ptr<FrameScheduler> m_scheduler;
    bool m_paused = false;
    // A waiting pause of a Render that is gone must not run.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Installs the process-wide Render once the UI exists (replacing an earlier one).
void installRender(std::unique_ptr<FrameScheduler> scheduler);
// The process-wide Render, or nullptr before the UI installed one.
Render* render();

} // namespace varnel
