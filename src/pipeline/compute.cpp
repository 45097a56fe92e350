#include "pipeline/compute.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/text.h"
#include "common/worker.h"

namespace varnel {

namespace {

// Group lookup by name: the first group of that name, as a walk of the list would find it. One
// lookup per link of a chain instead of one walk of the list.
class GroupIndex {
public:
    GroupIndex(const QList<Group>& groups, const TextMap& selectedMap) {
        m_byName.reserve(groups.size());
        for (const Group& group : groups) {
            if (!m_byName.contains(group.name)) {
                m_byName.insert(group.name, &group);
            }
        }
        m_selected.reserve(static_cast<qsizetype>(selectedMap.size()));
        for (const auto& [group, proxy] : selectedMap) {
            m_selected.insert(group, proxy);
        }
    }
    const Group* find(const QString& name) const {
        auto it = m_byName.constFind(name);
        return it == m_byName.constEnd() ? nullptr : *it;
    }
    // The stored selection of a group; "" when there is none.
    QString selected(const QString& group) const { return m_selected.value(group); }

    // Resolutions of member names already made while sorting; a name resolves the same way in every
    // group, and the index lives for one call only.
    mutable QHash<QString, SelectedProxyState> resolved;
    // While sorting many members, the delays of one test URL are hashed on first use; a single
    // look-up reads the map directly.
    bool hashDelays = false;
    mutable QHash<QString, QHash<QString, qint64>> delaysByUrl;

private:
    QHash<QString, const Group*> m_byName;
    QHash<QString, QString> m_selected;
};

SelectedProxyState resolve(const SelectedProxyState& start, const GroupIndex& index) {
    SelectedProxyState state = start;
    QSet<QString> passed;
    while (true) {
        if (state.proxyName.isEmpty()) {
            return state;
        }
        SelectedProxyState next = state;
        next.group = true;
        const Group* group = index.find(next.proxyName);
        if (!group) {
            return next;
        }
        // A selection that leads back to a group already passed would never end; stop there.
        if (passed.contains(group->name)) {
            return next;
        }
        passed.insert(group->name);
        const QString selected = group->getCurrentSelectedName(index.selected(group->name));
        if (selected.isEmpty()) {
            return next;
        }
        next.proxyName = selected;
        next.testUrl = group->testUrl;
        state = std::move(next);
    }
}

DelayState delayState(const DelayMap& delayMap, const GroupIndex& index, const QString& proxyName,
                      const QString& testUrl) {
    auto cached = index.resolved.constFind(proxyName);
    if (cached == index.resolved.constEnd()) {
        cached = index.resolved.insert(proxyName, resolve(SelectedProxyState{.proxyName = proxyName}, index));
    }
    const SelectedProxyState& real = *cached;
    // The first non-blank of the resolved and the given test URL, trimmed.
    const QString resolvedUrl = real.testUrl ? real.testUrl->trimmed() : QString();
    const QString url = resolvedUrl.isEmpty() ? testUrl.trimmed() : resolvedUrl;
    if (!index.hashDelays) {
        qint64 delay = 0;
        if (auto byUrl = delayMap.constFind(url); byUrl != delayMap.constEnd()) {
            if (auto byName = byUrl->constFind(real.proxyName);
                byName != byUrl->constEnd() && byName->has_value()) {
                delay = **byName;
            }
        }
        return DelayState{.delay = delay, .group = real.group};
    }
    auto delays = index.delaysByUrl.constFind(url);
    if (delays == index.delaysByUrl.constEnd()) {
        QHash<QString, qint64> hashed;
        if (auto byUrl = delayMap.constFind(url); byUrl != delayMap.constEnd()) {
            hashed.reserve(byUrl->size());
            for (auto it = byUrl->constBegin(); it != byUrl->constEnd(); ++it) {
                if (it->has_value()) {
                    hashed.insert(it.key(), **it);
                }
            }
        }
        delays = index.delaysByUrl.insert(url, std::move(hashed));
    }
    const qint64 delay = delays->value(real.proxyName, 0);
    return DelayState{.delay = delay, .group = real.group};
}

QList<Proxy> sortByDelay(const DelayMap& delayMap, const GroupIndex& index, const QList<Proxy>& proxies,
                         const QString& testUrl) {
    // Each key is computed once; being pure, that orders exactly as resolving at every comparison.
    std::vector<std::pair<DelayState, qsizetype>> keyed;
    keyed.reserve(static_cast<std::size_t>(proxies.size()));
    for (qsizetype i = 0; i < proxies.size(); ++i) {
        keyed.emplace_back(delayState(delayMap, index, proxies.at(i).name, testUrl), i);
    }
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first.compareTo(b.first) < 0; });
    QList<Proxy> out;
    out.reserve(proxies.size());
    for (const auto& entry : keyed) {
        out.append(proxies.at(entry.second));
    }
    return out;
}

} // namespace

QList<Proxy> sortOfName(const QList<Proxy>& proxies) {
    QList<Proxy> out = proxies;
    std::sort(out.begin(), out.end(), [](const Proxy& a, const Proxy& b) { return a.name < b.name; });
    return out;
}

QList<Proxy> sortOfDelay(const DelayMap& delayMap, const QList<Group>& groups, const QList<Proxy>& proxies,
                         const TextMap& selectedMap, const QString& testUrl) {
    GroupIndex index(groups, selectedMap);
    index.hashDelays = true;
    return sortByDelay(delayMap, index, proxies, testUrl);
}

QList<Group> computeSort(const QList<Group>& groups, ProxiesSortType sortType, const DelayMap& delayMap,
                         const TextMap& selectedMap, const QString& defaultTestUrl) {
    if (sortType == ProxiesSortType::none) {
        return groups;
    }
    // Members of the same name are the same proxy.
    IndexedGroups input;
    input.groups.reserve(groups.size());
    input.members.reserve(static_cast<std::size_t>(groups.size()));
    QHash<QString, int> ids;
    for (const Group& group : groups) {
        std::vector<int> members;
        members.reserve(static_cast<std::size_t>(group.all.size()));
        for (const Proxy& proxy : group.all) {
            auto it = ids.constFind(proxy.name);
            if (it == ids.constEnd()) {
                it = ids.insert(proxy.name, static_cast<int>(input.proxies.size()));
                input.proxies.push_back(proxy);
            }
            members.push_back(*it);
        }
        Group header = group;
        header.all.clear();
        input.groups.append(std::move(header));
        input.members.push_back(std::move(members));
    }
    return computeSortIndexed(std::move(input), sortType, delayMap, selectedMap, defaultTestUrl);
}

namespace {

// The rank of each proxy in name order (equal names share a rank).
std::vector<int> nameRanks(const std::vector<Proxy>& proxies) {
    std::vector<int> byName(proxies.size());
    for (std::size_t i = 0; i < byName.size(); ++i) {
        byName[i] = static_cast<int>(i);
    }
    std::sort(byName.begin(), byName.end(), [&](int a, int b) {
        return proxies[static_cast<std::size_t>(a)].name < proxies[static_cast<std::size_t>(b)].name;
    });
    std::vector<int> rank(proxies.size());
    int current = 0;
    for (std::size_t i = 0; i < byName.size(); ++i) {
        if (i > 0 && proxies[static_cast<std::size_t>(byName[i])].name !=
                         proxies[static_cast<std::size_t>(byName[i - 1])].name) {
            current = static_cast<int>(i);
        }
        rank[static_cast<std::size_t>(byName[i])] = current;
    }
    return rank;
}

// Delay sort keys per proxy id and fallback test URL ("slot"). computeAll works them all out before
// the groups are sorted, which then only read them.
class DelayKeys {
public:
    DelayKeys(const DelayMap& delayMap, const GroupIndex& index, const std::vector<Proxy>& proxies,
              const std::vector<bool>& mayBeGroup)
        : m_delayMap(delayMap)
        , m_index(index)
        , m_proxies(proxies)
        , m_mayBeGroup(mayBeGroup)
        , m_resolved(proxies.size()) {}

    // A small number for a group's fallback test URL (already trimmed).
    int slot(const QString& url) {
        auto it = m_slots.constFind(url);
        if (it == m_slots.constEnd()) {
            it = m_slots.insert(url, static_cast<int>(m_urls.size()));
            m_urls.push_back(url);
        }
        return *it;
    }

    // Works out every proxy's key for every slot. Proxies that may be groups resolve through others
    // and run here; the plain ones, and the reading of each slot's stored delays, run on several
    // workers, each writing only its own entries.
    void computeAll() {
        const std::size_t slotCount = m_urls.size();
        const std::size_t count = m_proxies.size();
        m_keys.assign(slotCount, std::vector<std::uint64_t>(count, 0));
        m_slotMaps.assign(slotCount, nullptr);
        m_ownDelays.assign(slotCount, std::vector<qint64>(count, 0));
        for (std::size_t s = 0; s < slotCount; ++s) {
            m_slotMaps[s] = storedFor(m_urls[s]);
        }
        forChunks(count, 1024, [&](std::size_t begin, std::size_t end) {
            for (std::size_t s = 0; s < slotCount; ++s) {
                if (const Stored* stored = m_slotMaps[s]) {
                    for (std::size_t id = begin; id < end; ++id) {
                        m_ownDelays[s][id] = lookup(stored, m_proxies[id].name);
                    }
                }
            }
        });
        const auto plain = [&](std::size_t id) {
            return !m_mayBeGroup.empty() && !m_mayBeGroup[id] && !m_proxies[id].name.isEmpty();
        };
        const auto fill = [&](std::size_t id) {
            for (std::size_t s = 0; s < slotCount; ++s) {
                m_keys[s][id] = orderKey(delayOf(id, s));
            }
        };
        for (std::size_t id = 0; id < count; ++id) {
            if (!plain(id)) {
                fill(id);
            }
        }
        forChunks(count, 1024, [&](std::size_t begin, std::size_t end) {
            for (std::size_t id = begin; id < end; ++id) {
                if (plain(id)) {
                    fill(id);
                }
            }
        });
    }

    // A number that orders as DelayState::compareTo: measured delays first (ascending), then
    // untested (0), then failed (negative, ascending). The rank takes the top two bits, the delay the
    // rest; a delay too large for that (never a real one) is clamped.
    std::uint64_t key(int id, int urlSlot) const {
        return m_keys[static_cast<std::size_t>(urlSlot)][static_cast<std::size_t>(id)];
    }

private:
    using Stored = QMap<QString, std::optional<qint64>>;

    static std::uint64_t orderKey(qint64 delay) {
        constexpr qint64 kLimit = qint64(1) << 61;
        delay = std::clamp(delay, -kLimit, kLimit);
        return delay > 0    ? std::uint64_t(delay)
               : delay == 0 ? std::uint64_t(1) << 62
                            : (std::uint64_t(2) << 62) | std::uint64_t(delay + kLimit);
    }

    const Stored* storedFor(const QString& url) const {
        const auto it = m_delayMap.constFind(url);
        return it == m_delayMap.constEnd() ? nullptr : &*it;
    }

    static qint64 lookup(const Stored* stored, const QString& name) {
        if (!stored) {
            return 0;
        }
        const auto it = stored->constFind(name);
        return it != stored->constEnd() && it->has_value() ? **it : 0;
    }

    qint64 delayOf(std::size_t id, std::size_t urlSlot) {
        auto& real = m_resolved[id];
        if (!real) {
            const QString& name = m_proxies[id].name;
            if (!m_mayBeGroup.empty() && !m_mayBeGroup[id] && !name.isEmpty()) {
                // What resolve answers for a name that is no group, without looking it up.
                real = SelectedProxyState{.proxyName = name, .group = true};
            } else {
                real = resolve(SelectedProxyState{.proxyName = name}, m_index);
            }
        }
        // The first non-blank of the resolved and the group's test URL; the proxy really used is
        // normally the member itself, whose delay under the slot's URL is already read.
        const QString resolvedUrl = real->testUrl ? real->testUrl->trimmed() : QString();
        if (!resolvedUrl.isEmpty()) {
            return lookup(storedFor(resolvedUrl), real->proxyName);
        }
        if (real->proxyName == m_proxies[id].name) {
            return m_ownDelays[urlSlot][id];
        }
        return lookup(m_slotMaps[urlSlot], real->proxyName);
    }

    const DelayMap& m_delayMap;
    const GroupIndex& m_index;
    const std::vector<Proxy>& m_proxies;
    const std::vector<bool>& m_mayBeGroup;
    std::vector<std::optional<SelectedProxyState>> m_resolved;
    QHash<QString, int> m_slots;
    std::vector<QString> m_urls;
    std::vector<const Stored*> m_slotMaps;
    std::vector<std::vector<qint64>> m_ownDelays; // per slot, each proxy's own delay
    std::vector<std::vector<std::uint64_t>> m_keys;
};

} // namespace

QList<Group> computeSortIndexed(IndexedGroups input, ProxiesSortType sortType, const DelayMap& delayMap,
                                const TextMap& selectedMap, const QString& defaultTestUrl) {
    const std::size_t groupCount = static_cast<std::size_t>(input.groups.size());
    std::vector<int> ranks;
    // Per group: the slot of its fallback test URL in delayKeys.
    std::vector<int> urlSlots;
    std::optional<GroupIndex> index;
    std::optional<DelayKeys> delayKeys;
    if (sortType == ProxiesSortType::name) {
        ranks = input.nameOrder.size() == input.proxies.size() ? std::move(input.nameOrder)
                                                               : nameRanks(input.proxies);
    } else if (sortType == ProxiesSortType::delay) {
        // The keys are worked out here, once per proxy and test URL; the sorting below only reads them.
        index.emplace(input.groups, selectedMap);
        delayKeys.emplace(delayMap, *index, input.proxies, input.mayBeGroup);
        const QString fallbackUrl = defaultTestUrl.trimmed();
        urlSlots.reserve(groupCount);
        for (std::size_t g = 0; g < groupCount; ++g) {
            const Group& group = input.groups.at(static_cast<qsizetype>(g));
            urlSlots.push_back(delayKeys->slot(takeFirstValid(group.testUrl, QStringList{fallbackUrl})));
        }
        delayKeys->computeAll();
    }
    // Each group is ordered and filled on its own, on several workers.
    std::vector<Group> sorted(groupCount);
    forChunks(groupCount, 16, [&](std::size_t begin, std::size_t end) {
        std::vector<std::pair<std::uint64_t, int>> keyed;
        for (std::size_t g = begin; g < end; ++g) {
            std::vector<int>& members = input.members[g];
            if (sortType == ProxiesSortType::name) {
                std::sort(members.begin(), members.end(), [&](int a, int b) {
                    return ranks[static_cast<std::size_t>(a)] < ranks[static_cast<std::size_t>(b)];
                });
            } else if (sortType == ProxiesSortType::delay) {
                keyed.clear();
                for (const int id : members) {
                    keyed.emplace_back(delayKeys->key(id, urlSlots[g]), id);
                }
                std::sort(keyed.begin(), keyed.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
                for (std::size_t i = 0; i < keyed.size(); ++i) {
                    members[i] = keyed[i].second;
                }
            }
            // A copy: the group index points into the input, which other workers still read.
            Group group = std::as_const(input.groups).at(static_cast<qsizetype>(g));
            group.all.clear();
            group.all.reserve(static_cast<qsizetype>(members.size()));
            for (const int id : members) {
                group.all.append(input.proxies[static_cast<std::size_t>(id)]);
            }
            sorted[g] = std::move(group);
        }
    });
    QList<Group> out;
    out.reserve(static_cast<qsizetype>(groupCount));
    for (Group& group : sorted) {
        out.append(std::move(group));
    }
    return out;
}

SelectedProxyState computeRealSelectedProxyState(const QString& proxyName, const QList<Group>& groups,
                                                 const TextMap& selectedMap) {
    return getRealSelectedProxyState(SelectedProxyState{.proxyName = proxyName}, groups, selectedMap);
}

SelectedProxyState getRealSelectedProxyState(const SelectedProxyState& state, const QList<Group>& groups,
                                             const TextMap& selectedMap) {
    return resolve(state, GroupIndex(groups, selectedMap));
}

DelayState computeProxyDelayState(const DelayMap& delayMap, const QList<Group>& groups,
                                  const QString& proxyName, const TextMap& selectedMap,
                                  const QString& testUrl) {
    return delayState(delayMap, GroupIndex(groups, selectedMap), proxyName, testUrl);
}

} // namespace varnel
