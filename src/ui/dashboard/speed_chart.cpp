#include "speed_chart.h"

namespace varnel::ui {

SpeedChart::SpeedChart(QQuickItem* parent) : LineChart(parent) {}

void SpeedChart::setTraffic(LiveTrafficModel* traffic) {
    if (traffic == m_traffic) {
        return;
    }
    disconnect(m_connection);
    m_traffic = traffic;
    if (m_traffic) {
        m_connection = connect(m_traffic, &LiveTrafficModel::samplesChanged, this, &SpeedChart::takeSeries);
    }
    takeSeries();
    emit trafficChanged();
}

void SpeedChart::takeSeries() {
    setSeries(m_traffic ? m_traffic->series() : std::vector<QPointF>{});
}

void SpeedChart::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    LineChart::geometryChange(newGeometry, oldGeometry);
    // The chart draws again only for new points: a tile made before its first layout would stay blank
    // until the next sample.
    if (newGeometry.size() != oldGeometry.size()) {
        update();
    }
}

} // namespace varnel::ui
