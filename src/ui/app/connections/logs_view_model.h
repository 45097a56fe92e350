#pragma once
// The logs page's list: the core's log lines and the client's own, newest first, narrowed by the
// page's search (level keywords and a text); it starts from the entries held when the page is made
// and then follows the container, taking its list at most once per throttle window. The export
// writes the whole list, whatever the search shows (App.connections.exportLogs).

#include "ui/app/connections/log_list_model.h"
#include "ui/app/connections/search_list_view_model.h"
#include "ui/app/connections/stream_feed.h"

namespace varnel::ui {

class LogsViewModel : public SearchListViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(varnel::ui::LogListModel* model READ model CONSTANT)
public:
    explicit LogsViewModel(QObject* parent = nullptr);

    LogListModel* model() const { return m_model; }
    void start() override;

protected:
    QCoro::Task<void> runUpdate() override;

private:
    LogListModel* m_model;
    bool m_started = false;
    connections::StreamFeed<Log> m_feed;
    std::optional<QList<Log>> m_taken; // the newest list not yet shown
    std::shared_ptr<const connections::LogSnapshot> m_snapshot;
};

} // namespace varnel::ui
