/*
 * Switches frame production off after a throttled delay and on again at once, through one
 * process-wide object. A pause request waits in the shared throttler under a single tag, and its
 * callback does the actual detaching; a resume withdraws that request before it looks at the
 * state.
 */
#include "common/render.h"

#include "common/function.h"
#include "common/print.h"
#include "common/timings.h"

namespace varnel {

Render::Render(std::unique_ptr<FrameScheduler> scheduler) : m_scheduler(std::move(scheduler)) {}

void Render::pause() {
    throttler().call(
        FunctionTag::renderPause,
        [this, alive = std::weak_ptr<bool>(m_alive)] {
            if (alive.lock()) {
                pauseNow();
            }
        },
        timings().throttleRenderPause);
}

void Render::pauseNow() {
    if (m_paused) {
        return;
    }
    m_paused = true;
    m_scheduler->detachFrameCallbacks();
    commonPrint().log(QStringLiteral("pause"));
}

void Render::resume() {
    throttler().cancel(FunctionTag::renderPause);
    // A pause that is still waiting leaves m_paused false, so the cancel has to come before this
    // return.
    if (!m_paused) {
        return;
    }
    m_paused = false;
    m_scheduler->reattachFrameCallbacks();
    m_scheduler->scheduleFrame();
    commonPrint().log(QStringLiteral("resume"));
}

void Render::active() {
    // The order matters: resume drops the waiting request, so pause opens a full new window from
    // now.
    resume();
    pause();
}

namespace {
std::unique_ptr<Render>& instance() {
    static std::unique_ptr<Render> render;
    return render;
}
} // namespace

void installRender(std::unique_ptr<FrameScheduler> scheduler) {
    // A pause still waiting belongs to the old instance.
    throttler().cancel(FunctionTag::renderPause);
    instance() = std::make_unique<Render>(std::move(scheduler));
}

Render* render() {
    return instance().get();
}

} // namespace varnel
