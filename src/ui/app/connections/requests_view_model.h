#pragma once
// The requests page's list: the connection records the core announced, newest first, narrowed by the
// page's search; it starts from the records held when the page is made and then follows the
// container, taking its list at most once per throttle window.

#include "ui/app/connections/search_list_view_model.h"
#include "ui/app/connections/stream_feed.h"
#include "ui/app/connections/tracker_list_model.h"

namespace varnel::ui {

class RequestsViewModel : public SearchListViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(varnel::ui::TrackerListModel* model READ model CONSTANT)
public:
    explicit RequestsViewModel(QObject* parent = nullptr);

    TrackerListModel* model() const { return m_model; }
    void start() override;

protected:
    QCoro::Task<void> runUpdate() override;

private:
    TrackerListModel* m_model;
    bool m_started = false;
    connections::StreamFeed<TrackerInfo> m_feed;
    std::optional<QList<TrackerInfo>> m_taken; // the newest list not yet shown
    std::shared_ptr<const connections::TrackerSnapshot> m_snapshot;
};

} // namespace varnel::ui
