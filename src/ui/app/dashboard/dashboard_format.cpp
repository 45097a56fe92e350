/*
 * Pure calculations for the dashboard, free of any scene or shared state: grid size, tile choice,
 * flag text and chart points. The tile functions work as a pair: the result of
 * shownDashboardWidgets() is what addableDashboardWidgets() subtracts from the supported tiles.
 */
#include "ui/app/dashboard/dashboard_format.h"

#include <algorithm>
#include <cmath>

namespace varnel::ui {

// The negated comparison also catches NaN, which a test for "<= 0" would let through.
int dashboardColumns(double contentWidth) {
    // A negative or unknown width (no window yet) is the narrowest grid.
    if (!(contentWidth > 0)) {
        return 8;
    }
    const double steps = std::ceil(contentWidth / 280.0);
    // Wider than any screen: keep the count in range of an int.
    const int count = steps > 1e6 ? 4'000'000 : 4 * static_cast<int>(steps);
    // A width of 1000 gives 4 steps and 16 columns; a width of 200 gives 1 step and 4 columns,
    // raised to 8 here.
    return std::max(count, 8);
}

int dashboardWidgetCells(DashboardWidget widget) {
    switch (widget) {
    case DashboardWidget::networkSpeed:
    case DashboardWidget::outboundMode:
    case DashboardWidget::trafficUsage:
        return 2;
    case DashboardWidget::outboundModeV2:
    case DashboardWidget::networkDetection:
    case DashboardWidget::tunButton:
    case DashboardWidget::vpnButton:
    case DashboardWidget::systemProxyButton:
    case DashboardWidget::intranetIp:
    case DashboardWidget::memoryInfo:
        return 1;
    }
    return 1;
}

QList<DashboardWidget> shownDashboardWidgets(const QList<DashboardWidget>& stored) {
    QList<DashboardWidget> out;
    out.reserve(stored.size());
    for (DashboardWidget w : stored) {
        if (isDashboardWidgetSupported(w)) {
            out.append(w);
        }
    }
    return out;
}

QList<DashboardWidget> addableDashboardWidgets(const QList<DashboardWidget>& shown) {
    QList<DashboardWidget> out;
    for (DashboardWidget w : enumValues<DashboardWidget>()) {
        if (isDashboardWidgetSupported(w) && !shown.contains(w)) {
            out.append(w);
        }
    }
    return out;
}

QString countryCodeToEmoji(const QString& countryCode) {
    const QString upper = countryCode.toUpper();
    if (upper.size() != 2) {
        return countryCode;
    }
    QString out;
    for (QChar c : upper) {
        // The offset moves 'A' (65) to 127462, which is U+1F1E6, the first regional indicator.
        // These code points need two UTF-16 units, hence fromUcs4 instead of a QChar.
        const char32_t point = char32_t(c.unicode()) + 127397;
        out += QString::fromUcs4(&point, 1);
    }
    return out;
}

std::vector<QPointF> speedChartPoints(const FixedList<Traffic>& samples) {
    std::vector<QPointF> out;
    out.reserve(std::size_t(samples.length()) + 2);
    // Two zero points come first, so the chart has a line even without samples. Samples with sums
    // 5 and 7 then become (2, 5) and (3, 7).
    out.emplace_back(0, 0);
    out.emplace_back(1, 0);
    for (int i = 0; i < samples.length(); ++i) {
        out.emplace_back(i + 2, samples[i].up + samples[i].down);
    }
    return out;
}

QString detectionTimeoutText(const QString& localeName) {
    // Testing the prefix covers every regional form, such as zh_CN and zh_TW.
    return localeName.startsWith(QLatin1String("zh")) ? QStringLiteral("超时") : QStringLiteral("timeout");
}

} // namespace varnel::ui
