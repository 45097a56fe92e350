/*
 * Computes where the items of the grouped proxy list lie and which scroll offsets show them. The
 * constructor walks the groups once and records items, item offsets and header offsets with one
 * running sum, so the offset lists ascend and can be searched by bisection. itemsIn() and
 * pinnedAt() search those lists for a scroll position. foldTarget() and selectedTarget() start
 * from groupOffset(), add the free helper functions' results and clamp to the scroll range.
 */
#include "ui/app/proxies/proxies_list_layout.h"

#include <algorithm>
#include <cmath>

namespace varnel::ui {

namespace {
constexpr double kGap = 8;
constexpr double kBottomRoom = 24;
} // namespace

// With bodyMedium 20, bodySmall 16 and labelSmall 14, expand gives 40 + 16 + 14 + 34 = 104, shrink
// 40 + 16 + 28 = 84 and min 20 + 16 + 28 = 64.
double proxyCardHeight(ProxyCardType type, const TextHeights& h) {
    switch (type) {
    case ProxyCardType::expand:
        return 2 * h.bodyMedium + h.bodySmall + h.labelSmall + 34;
    case ProxyCardType::shrink:
        return 2 * h.bodyMedium + h.bodySmall + 28;
    case ProxyCardType::min:
        return h.bodyMedium + h.bodySmall + 28;
    }
    return 0;
}

double listHeaderHeight(const TextHeights& h) {
    return h.titleMedium + h.bodyMedium + 26;
}

int findInterval(const std::vector<double>& list, double x) {
    if (list.empty() || x < list.front()) {
        return -1;
    }
    // The first offset above x, one step back.
    const auto it = std::upper_bound(list.begin(), list.end(), x);
    // For offsets 0, 100, 250 and x = 100, the first offset above is at index 2, so the result is
    // 1: an exact hit belongs to the item that starts there.
    return int(it - list.begin()) - 1;
}

double selectedRowOffset(int memberIndex, int columns, double cardHeight) {
    // A member index of -1 counts as the first row, and a column count below 1 as one column.
    // Index 5 in 2 columns is row 2, so cards 64 high give 128 + 8 = 136.
    const int row = std::max(0, memberIndex) / std::max(1, columns);
    return row * cardHeight + (row - 1) * kGap;
}

std::optional<double> scrollToMakeVisible(double top, double bottom, double p, double viewHeight) {
    if (top >= p && bottom <= p + viewHeight) {
        return std::nullopt;
    }
    // Wholly above the view, the header goes to the top edge. Wholly below, it goes to the bottom
    // edge with extra room: bottom 460 in a view of 300 gives 460 - 300 + 24 = 184.
    if (bottom <= p) {
        return top;
    }
    if (top >= p + viewHeight) {
        return bottom - viewHeight + kBottomRoom;
    }
    // Partly visible: towards the nearer edge.
    return std::abs(bottom - p) >= std::abs(p + viewHeight - top) ? bottom - viewHeight + kBottomRoom : top;
}

ProxiesListLayout::ProxiesListLayout(const std::vector<ListGroupShape>& groups, int columns,
                                     double headerHeight, double cardHeight)
    : m_columns(std::max(1, columns)), m_headerHeight(headerHeight), m_cardHeight(cardHeight) {
    double sum = 0;
    // Appends to both lists together, so an index found in m_itemOffsets is valid in m_items too.
    auto add = [&](ListItemKind kind, int group, int row, double height) {
        m_items.push_back(
            ListItem{.kind = kind, .group = group, .row = row, .offset = sum, .height = height});
        m_itemOffsets.push_back(sum);
        sum += height;
    };
    m_headerOffsets.reserve(groups.size());
    for (int g = 0; g < int(groups.size()); ++g) {
        m_headerOffsets.push_back(sum);
        add(ListItemKind::header, g, 0, headerHeight);
        add(ListItemKind::gap, g, 0, kGap);
        // A folded group ends after its header and one gap.
        if (!groups[std::size_t(g)].unfolded) {
            continue;
        }
        const int members = std::max(0, groups[std::size_t(g)].members);
        // An unfolded group without members gets a second gap in place of rows.
        if (members == 0) {
            add(ListItemKind::gap, g, 0, kGap);
            continue;
        }
        // Rounds up so that a part-filled last row counts: 5 members in 2 columns make 3 rows.
        // With a header of 60 and cards of 64 the group takes 60 + 8 + 3 * 72 = 284.
        const int rows = (members + m_columns - 1) / m_columns;
        for (int r = 0; r < rows; ++r) {
            add(ListItemKind::row, g, r, cardHeight);
            add(ListItemKind::gap, g, r, kGap);
        }
    }
    m_total = sum;
}

std::pair<int, int> ProxiesListLayout::itemsIn(double top, double bottom) const {
    if (m_items.empty() || bottom <= top) {
        return {0, 0};
    }
    // A top above the first item gives -1, raised to 0 here. A top at or past the end of the list
    // moves on to the item count below, which gives an empty range.
    int first = std::max(0, findInterval(m_itemOffsets, top));
    // An item that ends exactly at `top` does not reach into the range.
    while (first < int(m_items.size()) &&
           m_items[std::size_t(first)].offset + m_items[std::size_t(first)].height <= top) {
        ++first;
    }
    // An item that starts exactly at bottom is left out, as the range is half-open.
    const auto end = std::lower_bound(m_itemOffsets.begin(), m_itemOffsets.end(), bottom);
    return {first, std::max(first, int(end - m_itemOffsets.begin()))};
}

PinnedHeader ProxiesListLayout::pinnedAt(double p) const {
    const int index = findInterval(m_headerOffsets, p);
    if (index < 0) {
        return PinnedHeader{.index = -1, .push = 0};
    }
    double push = 0;
    if (index + 1 < int(m_headerOffsets.size())) {
        const double next = m_headerOffsets[std::size_t(index) + 1];
        // Pushing begins when the next header is one header height and one gap away. With headers
        // at 0 and 284 and a height of 60, start is 216, so p = 250 gives a push of 34. At p = 284
        // the next header is itself the pinned one, with push 0.
        const double start = next - m_headerHeight - kGap;
        if (start < p && p < next) {
            push = p - start;
        }
    }
    return PinnedHeader{.index = index, .push = std::max(0.0, push)};
}

double ProxiesListLayout::groupOffset(int group, double maxExtent) const {
    if (maxExtent <= 0 || m_headerOffsets.empty()) {
        return 0;
    }
    if (group < 0 || group >= int(m_headerOffsets.size())) {
        return m_headerOffsets.front();
    }
    return m_headerOffsets[std::size_t(group)];
}

std::optional<double> ProxiesListLayout::foldTarget(int group, double p, double viewHeight,
                                                    double maxExtent) const {
    const double top = groupOffset(group, maxExtent);
    const std::optional<double> target = scrollToMakeVisible(top, top + m_headerHeight, p, viewHeight);
    if (!target) {
        return std::nullopt;
    }
    // The wanted offset can lie outside the scroll range, for example through the added bottom
    // room. The inner max keeps the upper bound from falling below 0, which std::clamp does not
    // allow.
    return std::clamp(*target, 0.0, std::max(0.0, maxExtent));
}

double ProxiesListLayout::selectedTarget(int group, int memberIndex, double maxExtent) const {
    // The header height is left out on purpose of the sum, which leaves that space for the pinned
    // header. With the group at 200, a header of 60, cards of 64 and member 5 in 2 columns, the
    // target is 200 + 8 + 136 = 344. The row lies at 412, so it shows 68 below the top: header
    // plus gap.
    const double target =
        groupOffset(group, maxExtent) + kGap + selectedRowOffset(memberIndex, m_columns, m_cardHeight);
    return std::clamp(target, 0.0, std::max(0.0, maxExtent));
}

} // namespace varnel::ui
