#pragma once
// The geometry of the proxies page, computed without laying anything out: card heights by card type,
// the items of the list view (a header and a gap per group, then, for an unfolded group, rows of
// cards each followed by a gap) with their offsets, the header that stays pinned at a scroll
// position and how far the next header pushes it, and the scroll targets of folding and of
// scrolling to a group's selected member. Offsets count from the top of the first item (the list's
// padding not included); everything is pure and tested in tables.

#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "common/enums.h"

namespace varnel::ui {

// One-line heights of the text styles a card is made of.
struct TextHeights {
    double bodyMedium = 0;  // M
    double bodySmall = 0;   // S
    double labelSmall = 0;  // L
    double titleMedium = 0; // T
};

// The height of a proxy card: expand 2M + S + L + 34, shrink 2M + S + 28, min M + S + 28.
double proxyCardHeight(ProxyCardType type, const TextHeights& h);
// The height of a group header of the list view: T + M + 26.
double listHeaderHeight(const TextHeights& h);

// The last index i with list[i] <= x (ascending list); -1 when the list is empty or x lies below the
// first; the last index when x is at or above the last.
int findInterval(const std::vector<double>& list, double x);

// The offset of the row holding the member at `memberIndex` in a grid of `columns` cards `cardHeight`
// high with gaps of 8: row * h + (row - 1) * 8 (so -8 for the first row).
double selectedRowOffset(int memberIndex, int columns, double cardHeight);

// Where a group's header must be for it to be in view with some room: none when it is fully visible
// at scroll offset `p`, else the offset to jump to (not yet limited to the scroll range).
std::optional<double> scrollToMakeVisible(double top, double bottom, double p, double viewHeight);

struct ListGroupShape {
    int members = 0;
    bool unfolded = false;
};

enum class ListItemKind { header, gap, row };

struct ListItem {
    ListItemKind kind = ListItemKind::header;
    int group = 0; // index among the shown groups
    int row = 0;   // for rows: index of the row within its group
    double offset = 0;
    double height = 0;
    bool operator==(const ListItem&) const = default;
};

struct PinnedHeader {
    int index = -1;  // the group whose header is pinned; -1: none
    double push = 0; // how far the next header has pushed it up (never negative)
    bool operator==(const PinnedHeader&) const = default;
};

class ProxiesListLayout {
public:
    ProxiesListLayout() = default;
    ProxiesListLayout(const std::vector<ListGroupShape>& groups, int columns, double headerHeight,
                      double cardHeight);

    const std::vector<ListItem>& items() const { return m_items; }
    const std::vector<double>& headerOffsets() const { return m_headerOffsets; }
    double totalHeight() const { return m_total; }
    int columns() const { return m_columns; }
    double headerHeight() const { return m_headerHeight; }
    double cardHeight() const { return m_cardHeight; }
    int groupCount() const { return int(m_headerOffsets.size()); }

    // The items that reach into [top, bottom), as a half-open index range.
    std::pair<int, int> itemsIn(double top, double bottom) const;

    // The pinned header at scroll offset p.
    PinnedHeader pinnedAt(double p) const;

    // The group's header offset; 0 when the list cannot scroll (maxExtent 0), the first header's
    // offset for a group index that is not shown.
    double groupOffset(int group, double maxExtent) const;

    // Folding or unfolding a group first brings its header into view: the offset to jump to,
    // limited to [0, maxExtent]; none when the header is fully visible already.
    std::optional<double> foldTarget(int group, double p, double viewHeight, double maxExtent) const;

    // Scrolling to the group's selected member (at `memberIndex` among its shown members, -1 when
    // none): its row lands just under the pinned header; limited to [0, maxExtent].
    double selectedTarget(int group, int memberIndex, double maxExtent) const;

private:
    std::vector<ListItem> m_items;
    std::vector<double> m_itemOffsets;
    std::vector<double> m_headerOffsets;
    double m_total = 0;
    int m_columns = 1;
    double m_headerHeight = 0;
    double m_cardHeight = 0;
};

} // namespace varnel::ui
