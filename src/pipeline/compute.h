#pragma once
// The two computations on the core's proxy groups that the screens, the state containers and the
// group worker share: the display order of every group's members, and the chain of group selections
// from a member to the proxy that traffic really goes through. Pure: they read only their arguments.

#include <QList>
#include <QString>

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
