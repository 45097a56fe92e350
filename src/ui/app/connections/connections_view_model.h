#pragma once
// The connections page's list: the core's live connections, fetched once a second while the page
// exists, narrowed by the page's search. A cycle waits for the next frame of the page's window (the
// `window` property), then
// fetches, then waits out the rest of the second counted from the fetch's start (at once when the
// fetch took longer); so it pauses while the window draws nothing (hidden), and a fetch never
// overlaps the next one of the cycle. Rows are matched by connection id: a connection keeps
// its row (and its place) from one second to the next.
//
// A fetch that gives no list (no core connected, an unreadable reply) leaves the list as it was.

#include <QTimer>

#include <functional>
#include <optional>

#include "ui/app/connections/search_list_view_model.h"
#include "ui/app/connections/tracker_list_model.h"

namespace varnel::ui {

class ConnectionsViewModel : public SearchListViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(varnel::ui::TrackerListModel* model READ model CONSTANT)
public:
    using Fetch = std::function<QCoro::Task<std::optional<QList<TrackerInfo>>>()>;

    explicit ConnectionsViewModel(QObject* parent = nullptr);

    TrackerListModel* model() const { return m_model; }

    // Starts the refresh cycle (once).
    void start() override;
    // A fetch now, outside the cycle: after closing connections the list shows the core's answer at once.
    Q_INVOKABLE void refreshNow();

    // Where the connections come from; the controller's by default.
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }

protected:
    QCoro::Task<void> runUpdate() override;

private:
    void cycle();
    // One fetch; `then` runs afterwards unless the view model has gone.
    void fetch(std::function<void()> then);

    TrackerListModel* m_model;
    QTimer m_timer;
    Fetch m_fetch;
    bool m_started = false;
    std::optional<QList<TrackerInfo>> m_fetched; // the newest list not yet shown
    std::shared_ptr<const connections::TrackerSnapshot> m_snapshot;
};

} // namespace varnel::ui
