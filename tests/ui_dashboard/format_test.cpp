// What the dashboard computes without a scene: column counts, shown and addable tiles, flags, the
// speed chart's points, the tile list applied by difference, and the client's own memory figure.

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/process_memory.h"
#include "ui/app/dashboard/dashboard_format.h"
#include "ui/app/dashboard/tile_list_model.h"

using namespace varnel;
using namespace varnel::ui;

namespace {

using W = DashboardWidget;

// Reads the list back through the row and role interface, as a view would, so the tests can
// compare it with what widgets() returns. Every row's name must be one that enumFromName knows,
// since the result is dereferenced at once.
QList<W> widgetsOf(const TileListModel& model) {
    QList<W> out;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QString name = model.data(model.index(i), TileListModel::WidgetRole).toString();
        out.append(*enumFromName<W>(name));
    }
    return out;
}

} // namespace

TEST(DashboardFormat, ColumnsAreAMultipleOfFourAndNeverBelowEight) {
    // Four columns are added per 280 of width, rounded up: 560 is two steps and gives 8, while 561
    // starts a third and gives 12. Zero, negative and NaN widths fall to the floor of 8, and 1e300
    // stops at 4'000'000, so a huge width cannot overflow the int.
    const struct {
        double width;
        int columns;
    } cases[] = {{0, 8},     {-20, 8},   {std::nan(""), 8}, {280, 8},   {560, 8},
                 {561, 12},  {840, 12},  {841, 16},         {1120, 16}, {1121, 20},
                 {1400, 20}, {1401, 24}, {1e300, 4'000'000}};
    for (const auto& c : cases) {
        EXPECT_EQ(dashboardColumns(c.width), c.columns) << c.width;
    }
}

TEST(DashboardFormat, ShownTilesKeepStoredOrderWithoutTilesOfOtherPlatforms) {
    EXPECT_EQ(shownDashboardWidgets({W::memoryInfo, W::vpnButton, W::networkSpeed}),
              (QList<W>{W::memoryInfo, W::networkSpeed}));
    EXPECT_TRUE(shownDashboardWidgets({}).isEmpty());
}

TEST(DashboardFormat, AddableTilesFollowEnumerationOrder) {
    // An empty grid offers the nine tiles of this platform; VPN is not among them.
    const QList<W> all = addableDashboardWidgets({});
    EXPECT_EQ(all, (QList<W>{W::networkSpeed, W::outboundModeV2, W::outboundMode, W::trafficUsage,
                             W::networkDetection, W::tunButton, W::systemProxyButton, W::intranetIp,
                             W::memoryInfo}));
    // A grid that already holds the whole offer leaves nothing to add.
    EXPECT_TRUE(addableDashboardWidgets(all).isEmpty());
    // The tiles passed in are not in enumeration order; the two left over still come back in it.
    EXPECT_EQ(addableDashboardWidgets({W::networkSpeed, W::systemProxyButton, W::tunButton, W::outboundMode,
                                       W::networkDetection, W::trafficUsage, W::intranetIp}),
              (QList<W>{W::outboundModeV2, W::memoryInfo}));
}

TEST(DashboardFormat, CellsOfEachTile) {
    // Runs over the whole enumeration, the VPN tile included, so a new tile is expected to take
    // one cell until it is named here.
    for (W w : enumValues<W>()) {
        const bool two = w == W::networkSpeed || w == W::outboundMode || w == W::trafficUsage;
        EXPECT_EQ(dashboardWidgetCells(w), two ? 2 : 1) << enumName(w);
    }
}

// Letters map to regional indicators whatever their case: U is 20 after A, so it becomes U+1F1E6 +
// 20 = U+1F1FA. Text of another length comes back untouched, which is why "gbr" stays in lower
// case.
TEST(DashboardFormat, CountryCodesBecomeFlagsOnlyForTwoCharacters) {
    const QString us = QString::fromUtf8("\U0001F1FA\U0001F1F8");
    const struct {
        QString code;
        QString shown;
    } cases[] = {
        {QStringLiteral("us"), us},
        {QStringLiteral("US"), us},
        {QStringLiteral("jp"), QString::fromUtf8("\U0001F1EF\U0001F1F5")},
        {QStringLiteral("GBR"), QStringLiteral("GBR")},
        {QStringLiteral("gbr"), QStringLiteral("gbr")},
        {QString(), QString()},
        {QStringLiteral("a"), QStringLiteral("a")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countryCodeToEmoji(c.code), c.shown) << c.code.toStdString();
    }
}

TEST(DashboardFormat, SpeedChartStartsWithTwoZerosThenOnePointPerSample) {
    FixedList<Traffic> samples(30);
    EXPECT_EQ(speedChartPoints(samples), (std::vector<QPointF>{{0, 0}, {1, 0}}));
    // 35 samples go into a list that holds 30, so samples 0 to 4 drop out. The varying first
    // figure plus the constant 1000 tells which sample a point came from and shows that both
    // figures are summed.
    for (int i = 0; i < 35; ++i) {
        samples.add(Traffic{double(i), 1000});
    }
    const std::vector<QPointF> points = speedChartPoints(samples);
    // Two leading zeros plus the 30 kept samples.
    ASSERT_EQ(points.size(), 32u);
    // The oldest kept sample (the sixth added) is the third point.
    EXPECT_EQ(points[2], QPointF(2, 5 + 1000));
    EXPECT_EQ(points[31], QPointF(31, 34 + 1000));
}

TEST(TileList, NewListsAreAppliedByDifference) {
    const struct {
        QList<W> from;
        QList<W> to;
        // True where rowsMoved must fire; false leaves moves unchecked. Dropping the middle tile
        // counts as a move as well: intranetIp has to come forward before the surplus tail can go.
        bool moves;
    } cases[] = {
        {{}, {W::networkSpeed, W::tunButton}, false},
        {{W::networkSpeed, W::tunButton, W::intranetIp},
         {W::intranetIp, W::networkSpeed, W::tunButton},
         true},
        {{W::networkSpeed, W::tunButton, W::intranetIp},
         {W::tunButton, W::intranetIp, W::networkSpeed},
         true},
        {{W::networkSpeed, W::tunButton, W::intranetIp}, {W::networkSpeed, W::intranetIp}, true},
        {{W::networkSpeed, W::tunButton}, {W::networkSpeed, W::tunButton, W::memoryInfo}, false},
        {{W::networkSpeed, W::tunButton}, {}, false},
        {{W::memoryInfo, W::memoryInfo}, {W::tunButton, W::memoryInfo}, false},
        {{W::trafficUsage, W::outboundMode}, {W::trafficUsage, W::outboundMode}, false},
    };
    for (const auto& c : cases) {
        TileListModel model;
        // Attached before the first fill, so both updates are checked; a model signal that does
        // not match the rows aborts the run.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setWidgets(c.from);
        // The spies start after the first fill and so count the second update alone.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setWidgets(c.to);
        // Compared as vectors: Qt's list comparison hands two empty lists' null data to memcmp.
        const auto asVector = [](const QList<W>& list) { return std::vector<W>(list.begin(), list.end()); };
        EXPECT_EQ(asVector(widgetsOf(model)), asVector(c.to));
        EXPECT_EQ(asVector(model.widgets()), asVector(c.to));
        EXPECT_EQ(model.count(), c.to.size());
        // A reset would make a view rebuild its tiles, and dataChanged would mean a row turned
        // into another tile in place. The difference has to be expressed by inserting, moving and
        // removing rows.
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(changed.count(), 0);
        if (c.moves) {
            EXPECT_GT(moved.count(), 0);
        }
    }
}

TEST(TileList, RolesAndTheGridsPlainList) {
    TileListModel model;
    model.setWidgets({W::networkSpeed, W::memoryInfo});
    EXPECT_EQ(model.data(model.index(0), TileListModel::ColumnsRole).toInt(), 8);
    EXPECT_EQ(model.data(model.index(0), TileListModel::CellsRole).toInt(), 2);
    EXPECT_EQ(model.data(model.index(1), TileListModel::ColumnsRole).toInt(), 4);
    EXPECT_EQ(model.data(model.index(1), TileListModel::CellsRole).toInt(), 1);
    const QVariantList tiles = model.tiles();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0].toMap().value(QStringLiteral("widget")).toString(), QStringLiteral("networkSpeed"));
    // The plain list carries the same number as ColumnsRole, under the key crossAxisCellCount.
    EXPECT_EQ(tiles[0].toMap().value(QStringLiteral("crossAxisCellCount")).toInt(), 8);
    EXPECT_EQ(tiles[1].toMap().value(QStringLiteral("cells")).toInt(), 1);
}

TEST(ProcessMemory, StatmTextGivesTheResidentField) {
    // The second field counts pages, so 678 pages of 4096 bytes give 2,777,088. The first field is
    // not part of the result but must still parse: "abc 12" and a number too large for 64 bits
    // both give 0, as does a missing or non-numeric second field.
    const struct {
        const char* text;
        std::uint64_t bytes;
    } cases[] = {
        {"12345 678 90 1 0 2 0\n", 678u * 4096},
        {"1 0 0 0 0 0 0", 0},
        {"", 0},
        {"abc 12", 0},
        {"12", 0},
        {"12 x", 0},
        {"99999999999999999999999 5", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::residentBytesFromStatm(c.text, 4096), c.bytes) << c.text;
    }
    EXPECT_EQ(platform::residentBytesFromStatm(nullptr, 4096), 0u);
}

TEST(ProcessMemory, TheFigureFollowsMemoryTheProcessTouches) {
    const std::uint64_t before = platform::residentMemoryBytes();
    ASSERT_GT(before, 1u << 20);
    const std::size_t size = 64u << 20;
    std::vector<char> block(size);
    // Writing to the whole block makes its pages resident; reserved but untouched memory would not
    // have to show in the figure.
    std::memset(block.data(), 1, size);
    const std::uint64_t after = platform::residentMemoryBytes();
    // Half the block, 32 MiB, is enough to pass, which leaves room for other pages of the process
    // coming and going between the two readings.
    EXPECT_GE(after, before + size / 2) << before << " " << after;
    // Reading the block after the second measurement keeps its contents in use until then.
    EXPECT_EQ(block[size / 2], 1);
}
