#pragma once
// What the dashboard computes without a scene: the column count, the tiles shown and addable, the
// height of each tile kind in cells, the flag of a country code and the speed chart's points.

#include <QList>
#include <QPointF>
#include <QString>

#include <vector>

#include "common/enums.h"
#include "common/fixed.h"
#include "models/reported.h"

namespace varnel::ui {

// max(4 × ⌈width / 280⌉, 8): a multiple of 4, never below 8.
int dashboardColumns(double contentWidth);

// The tile's height in grid cells (the argument of the height rule).
int dashboardWidgetCells(DashboardWidget widget);

// The stored tiles offered on this platform, in stored order.
QList<DashboardWidget> shownDashboardWidgets(const QList<DashboardWidget>& stored);

// The tiles offered on this platform that are not shown, in enumeration order.
QList<DashboardWidget> addableDashboardWidgets(const QList<DashboardWidget>& shown);

// Two letters become their regional-indicator pair (the country's flag, in either case); any other
// text is returned as it was given.
QString countryCodeToEmoji(const QString& countryCode);

// What the network-detection tile says when its last check found no address, in the interface
// language of `localeName` (the tile's own text, not a catalogue message).
QString detectionTimeoutText(const QString& localeName);

// (0, 0), (1, 0), then (i + 2, up + down) of the i-th sample from the oldest.
std::vector<QPointF> speedChartPoints(const FixedList<Traffic>& samples);

} // namespace varnel::ui
