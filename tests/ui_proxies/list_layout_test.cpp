// The proxies page's geometry without any view: card and header heights, the list view's items and
// offsets, the pinned header and its push, the jumps of folding and of scrolling to a selection.

#include "test_support.h"
#include "ui/app/proxies/proxies_list_layout.h"

using namespace varnel;
using namespace varnel::ui;

namespace {
constexpr double H = 50;  // header height used by the tables
constexpr double h = 100; // card height
const TextHeights kTableHeights{.bodyMedium = 20, .bodySmall = 16, .labelSmall = 16, .titleMedium = 24};

std::vector<ListGroupShape> folded(int groups) {
    return std::vector<ListGroupShape>(std::size_t(groups), ListGroupShape{.members = 5, .unfolded = false});
}
} // namespace

TEST(ProxiesGeometry, CardAndHeaderHeights) {
    EXPECT_EQ(proxyCardHeight(ProxyCardType::expand, kTableHeights), 2 * 20 + 16 + 16 + 34);
    EXPECT_EQ(proxyCardHeight(ProxyCardType::shrink, kTableHeights), 2 * 20 + 16 + 28);
    EXPECT_EQ(proxyCardHeight(ProxyCardType::min, kTableHeights), 20 + 16 + 28);
    EXPECT_EQ(listHeaderHeight(kTableHeights), 24 + 20 + 26);
}

TEST(ProxiesGeometry, FindInterval) {
    const std::vector<double> offsets{0, 58, 116};
    const std::vector<std::pair<double, int>> cases{{-1, -1}, {0, 0},   {57.9, 0}, {58, 1},
                                                    {100, 1}, {116, 2}, {1e9, 2}};
    for (const auto& [x, index] : cases) {
        EXPECT_EQ(findInterval(offsets, x), index) << x;
    }
    EXPECT_EQ(findInterval({}, 5), -1);
}

TEST(ProxiesGeometry, FoldedGroupsAreHeaderAndGapEach) {
    const ProxiesListLayout layout(folded(4), 3, H, h);
    ASSERT_EQ(layout.items().size(), 8u);
    for (std::size_t i = 0; i < layout.items().size(); ++i) {
        EXPECT_EQ(layout.items()[i].kind, i % 2 == 0 ? ListItemKind::header : ListItemKind::gap) << i;
    }
    EXPECT_EQ(layout.headerOffsets(), (std::vector<double>{0, H + 8, 2 * (H + 8), 3 * (H + 8)}));
    EXPECT_EQ(layout.totalHeight(), 4 * (H + 8));
}

TEST(ProxiesGeometry, UnfoldedGroupsAddRowsAndGaps) {
    // 7 members in 3 columns: 3 rows (the last one has a single card); an empty unfolded group one gap.
    const ProxiesListLayout layout(
        {{.members = 7, .unfolded = true}, {.members = 0, .unfolded = true}, {.members = 2}}, 3, H, h);
    std::vector<ListItemKind> kinds;
    for (const ListItem& item : layout.items()) {
        kinds.push_back(item.kind);
    }
    using K = ListItemKind;
    EXPECT_EQ(kinds, (std::vector<K>{K::header, K::gap, K::row, K::gap, K::row, K::gap, K::row, K::gap, //
                                     K::header, K::gap, K::gap,                                         //
                                     K::header, K::gap}));
    EXPECT_EQ(layout.headerOffsets(),
              (std::vector<double>{0, H + 8 + 3 * (h + 8), H + 8 + 3 * (h + 8) + H + 16}));
    // Items in a range: those that reach into it, by their offsets alone.
    const auto [first, end] = layout.itemsIn(H + 8 + h + 4, H + 8 + h + 8 + 1);
    EXPECT_EQ(first, 3); // the gap after the first row
    EXPECT_EQ(end, 5);   // up to the second row
}

TEST(ProxiesGeometry, PinnedHeaderIsPushedByTheNextOne) {
    const ProxiesListLayout layout(folded(3), 2, H, h);
    const double next = H + 8;
    const double start = next - H - 8; // = 0 here: a folded group is exactly one header box
    struct Case {
        double p;
        int index;
        double push;
    };
    const ProxiesListLayout tall({{.members = 4, .unfolded = true}, {.members = 4}}, 2, H, h);
    const double second = tall.headerOffsets()[1];
    for (const Case& c : {Case{-5, -1, 0}, Case{0, 0, 0}, // at 0 the copy covers the first header
                          Case{second - H - 8, 0, 0},     // the second reaches the pinned box
                          Case{second - H - 8 + 10, 0, 10}, Case{second - 1, 0, H + 7}, Case{second, 1, 0},
                          Case{second + 500, 1, 0}}) { // the last header is never pushed
        EXPECT_EQ(tall.pinnedAt(c.p), (PinnedHeader{.index = c.index, .push = c.push})) << c.p;
    }
    EXPECT_EQ(layout.pinnedAt(start + 1), (PinnedHeader{.index = 0, .push = 1}));
}

TEST(ProxiesGeometry, FoldJumpsBringTheHeaderIntoView) {
    // Ten unfolded groups of four members in two columns: every group is H + 8 + 2 (h + 8) high.
    const std::vector<ListGroupShape> groups(10, ListGroupShape{.members = 4, .unfolded = true});
    const ProxiesListLayout layout(groups, 2, H, h);
    const double V = 400;
    const double maxExtent = layout.totalHeight() + 32 - V;
    const double g3 = layout.headerOffsets()[3];
    // Fully visible: no jump.
    EXPECT_EQ(layout.foldTarget(3, g3 - 10, V, maxExtent), std::nullopt);
    // Half hidden at the top: its top comes to the top.
    EXPECT_EQ(layout.foldTarget(3, g3 + H / 2, V, maxExtent), std::optional<double>(g3));
    // Half hidden at the bottom: its bottom lands 24 above the view's bottom.
    EXPECT_EQ(layout.foldTarget(3, g3 + H / 2 - V, V, maxExtent), std::optional<double>(g3 + H - V + 24));
    // Entirely above / below.
    EXPECT_EQ(layout.foldTarget(3, g3 + H + 200, V, maxExtent), std::optional<double>(g3));
    EXPECT_EQ(layout.foldTarget(3, 0, V, maxExtent), std::optional<double>(g3 + H - V + 24));
    // Limited to the scroll range.
    const int last = 9;
    EXPECT_EQ(layout.foldTarget(last, 0, V, 100), std::optional<double>(100));
    // A list that does not scroll keeps its position.
    const ProxiesListLayout small(folded(2), 2, H, h);
    EXPECT_EQ(small.foldTarget(1, 0, 1000, 0), std::nullopt);
}

TEST(ProxiesGeometry, ScrollToTheSelectedMember) {
    EXPECT_EQ(selectedRowOffset(0, 3, 100), -8);
    EXPECT_EQ(selectedRowOffset(-1, 3, 100), -8); // no selection: the first row
    EXPECT_EQ(selectedRowOffset(9, 3, 100), 3 * 100 + 2 * 8);
    // The tab grid adds 16 to it: a member in row 3 of cards 100 high goes to 332.
    EXPECT_EQ(selectedRowOffset(9, 3, 100) + 16, 332);

    const std::vector<ListGroupShape> groups(6, ListGroupShape{.members = 9, .unfolded = true});
    const ProxiesListLayout layout(groups, 3, H, h);
    const double big = 1e6;
    // A selection in the first row: the group's own offset.
    EXPECT_EQ(layout.selectedTarget(2, 1, big), layout.headerOffsets()[2]);
    EXPECT_EQ(layout.selectedTarget(2, 7, big), layout.headerOffsets()[2] + 8 + 2 * h + 8);
    EXPECT_EQ(layout.selectedTarget(5, 7, 300), 300);
    // A list that cannot scroll stays at 0.
    EXPECT_EQ(layout.selectedTarget(2, 7, 0), 0);
}
