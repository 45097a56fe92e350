#pragma once
// The speed tile's chart: the library's line chart fed straight from the traffic view model, so the
// samples of each second reach it without a JavaScript list being made and dropped every second.

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "ui/app/dashboard/dashboard_view_models.h"
#include "ui/components/chart_items.h"

namespace varnel::ui {

class SpeedChart : public LineChart {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(varnel::ui::LiveTrafficModel* traffic READ traffic WRITE setTraffic NOTIFY trafficChanged)
public:
    explicit SpeedChart(QQuickItem* parent = nullptr);

    LiveTrafficModel* traffic() const { return m_traffic; }
    void setTraffic(LiveTrafficModel* traffic);

signals:
    void trafficChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void takeSeries();
    QPointer<LiveTrafficModel> m_traffic;
    QMetaObject::Connection m_connection;
};

} // namespace varnel::ui
