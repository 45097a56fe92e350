#pragma once
// The live list of a container (requests, log entries) as a page takes it: the newest list the
// container announced, handed over at most once per window (Timings::throttleViews) so that a burst
// of entries makes one update, not one per entry. The first call after a quiet period opens a window
// and the list is taken at its end, so the shown list is never older than one window.
//
// Each page has its own window: two open pages never swallow each other's updates.

#include <QList>
#include <QTimer>

#include <functional>
#include <optional>

#include "common/fixed.h"
#include "common/timings.h"
#include "state/framework/container.h"
#include "state/qml/state_value.h"

namespace varnel::ui::connections {

template <typename Entry> class StreamFeed {
public:
    // Reads the container of the process root now and then follows it; onReady runs at the end of
    // each window. Without a root nothing is followed.
    void attach(QObject* context, const state::Provider<FixedList<Entry>>& provider,
                std::function<void()> onReady) {
        state::Root* root = state::processRoot();
        if (!root) {
            return;
        }
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, context, onReady);
        m_latest = root->read(provider);
        m_subscription = root->listen<FixedList<Entry>>(
            provider, [this](const FixedList<Entry>*, const FixedList<Entry>& next) {
                m_latest = next;
                if (!m_timer.isActive()) {
                    m_timer.start(timings().throttleViews);
                }
            });
    }

    // The latest list, unless it is the list taken last time (the same object).
    std::optional<QList<Entry>> take() {
        if (m_taken && *m_taken == m_latest) {
            return std::nullopt;
        }
        m_taken = m_latest;
        return m_latest.list();
    }

private:
    state::Subscription m_subscription;
    FixedList<Entry> m_latest;
    std::optional<FixedList<Entry>> m_taken;
    QTimer m_timer;
};

} // namespace varnel::ui::connections
