#pragma once
// The two computations on the core's proxy groups that the screens, the state containers and the
// group worker share: the display order of every group's members, and the chain of group selections
// from a member to the proxy that traffic really goes through. Pure: they read only their arguments.

#include <QList>
#include <QString>

#include <vector>

#include "common/enums.h"
#include "models/record.h"
#include "models/reported.h"
#include "models/task_state.h"
#include "models/view_state.h"

namespace varnel {

// The same groups in the same order, each with its members ordered by `sortType`: none keeps the
// core's order, name sorts by UTF-16 code units, delay by the delay of the proxy each member really
// uses (measured first, then untested, then failed). Equal keys have no defined order.
QList<Group> computeSort(const QList<Group>& groups, ProxiesSortType sortType, const DelayMap& delayMap,
                         const TextMap& selectedMap, const QString& defaultTestUrl);

// Groups whose members are given as ids into a table of distinct proxies. The group worker knows
// which memberships are the same proxy (a large profile lists each proxy in many groups), so the sort
// keys are computed once per proxy instead of once per membership, and members are compared as
// numbers. The same order as computeSort; `groups` carry everything but their members, which the
// answer fills in from `members` and `proxies`.
struct IndexedGroups {
    QList<Group> groups;
    std::vector<std::vector<int>> members; // per group, member ids in the core's order
    std::vector<Proxy> proxies;            // id -> the proxy's record
    // id -> whether the core calls it a group (only those can lead on to another proxy); empty when
    // not known, and then every member is looked up among the groups.
    std::vector<bool> mayBeGroup;
    // id -> a number that orders as the names do (by UTF-16 code units), when the caller knows one;
    // empty when not, and then the names are sorted.
    std::vector<int> nameOrder;
};
QList<Group> computeSortIndexed(IndexedGroups input, ProxiesSortType sortType, const DelayMap& delayMap,
                                const TextMap& selectedMap, const QString& defaultTestUrl);

QList<Proxy> sortOfName(const QList<Proxy>& proxies);
QList<Proxy> sortOfDelay(const DelayMap& delayMap, const QList<Group>& groups, const QList<Proxy>& proxies,
                         const TextMap& selectedMap, const QString& testUrl);

// Follows the selections from `proxyName` to the proxy really used, carrying the test URL of the
// last group whose selection was followed. A chain that comes back to a group already passed stops
// at that group.
SelectedProxyState computeRealSelectedProxyState(const QString& proxyName, const QList<Group>& groups,
                                                 const TextMap& selectedMap);
SelectedProxyState getRealSelectedProxyState(const SelectedProxyState& state, const QList<Group>& groups,
                                             const TextMap& selectedMap);

// The delay sort key of one member: the delay stored for the proxy it really uses under the first
// non-blank of the resolved and the given test URL (0 when nothing is stored).
DelayState computeProxyDelayState(const DelayMap& delayMap, const QList<Group>& groups,
                                  const QString& proxyName, const TextMap& selectedMap,
                                  const QString& testUrl);

} // namespace varnel
