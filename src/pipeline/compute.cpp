#include "pipeline/compute.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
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

// The ids of the distinct proxies by name: open addressing over one flat array with a cheap hash of
// the UTF-16 code units, for the one lookup per stored delay.
class IdTable {
public:
    explicit IdTable(const std::vector<Proxy>& proxies) : m_proxies(proxies) {
        std::size_t capacity = 16;
        while (capacity < proxies.size() * 2) {
            capacity *= 2;
        }
        m_mask = capacity - 1;
        m_slots.assign(capacity, Slot{});
        for (std::size_t id = 0; id < proxies.size(); ++id) {
            const QString& name = proxies[id].name;
            const std::size_t hash = hashOf(name);
            std::size_t i = hash & m_mask;
            while (m_slots[i].id >= 0) {
                if (m_slots[i].hash == hash &&
                    proxies[static_cast<std::size_t>(m_slots[i].id)].name == name) {
                    m_duplicates = true; // the same name again: the first id stands for it
                    break;
                }
                i = (i + 1) & m_mask;
            }
            if (m_slots[i].id < 0) {
                m_slots[i] = Slot{hash, static_cast<int>(id)};
            }
        }
    }

    // Whether two proxies have the same name (only the first one is found by it).
    bool hasDuplicates() const { return m_duplicates; }

    // The id of the first proxy of that name, or -1.
    int find(QStringView name) const {
        const std::size_t hash = hashOf(name);
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.id < 0) {
                return -1;
            }
            if (slot.hash == hash && m_proxies[static_cast<std::size_t>(slot.id)].name == name) {
                return slot.id;
            }
        }
    }

private:
    struct Slot {
        std::size_t hash = 0;
        int id = -1;
    };

    static std::size_t hashOf(QStringView name) {
        std::uint64_t h = 14695981039346656037ULL;
        for (const QChar c : name) {
            h = (h ^ c.unicode()) * 1099511628211ULL;
        }
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

    const std::vector<Proxy>& m_proxies;
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    bool m_duplicates = false;
};

// Delay sort keys per proxy id, computed on first use for each test URL a group falls back to.
class DelayKeys {
public:
    DelayKeys(const DelayMap& delayMap, const GroupIndex& index, const std::vector<Proxy>& proxies,
              const std::vector<bool>& mayBeGroup)
        : m_delayMap(delayMap)
        , m_index(index)
        , m_proxies(proxies)
        , m_mayBeGroup(mayBeGroup)
        , m_ids(proxies)
        , m_resolved(proxies.size()) {}

    // A number that orders as DelayState::compareTo: measured delays first (ascending), then
    // untested (0), then failed (negative, ascending). The rank takes the top two bits, the delay the
    // rest; a delay too large for that (never a real one) is clamped.
    std::uint64_t key(int id, int urlSlot) {
        auto& keys = m_keys[static_cast<std::size_t>(urlSlot)];
        std::uint64_t& known = keys[static_cast<std::size_t>(id)];
        if (known == kUnknown) {
            constexpr qint64 kLimit = qint64(1) << 61;
            const qint64 delay = std::clamp(delayOf(id, urlSlot), -kLimit, kLimit);
            known = delay > 0    ? std::uint64_t(delay)
                    : delay == 0 ? std::uint64_t(1) << 62
                                 : (std::uint64_t(2) << 62) | std::uint64_t(delay + kLimit);
        }
        return known;
    }

    // Works out every proxy's key for every slot. What reads or fills shared tables (the delays of
    // each test URL, proxies that may be groups and resolve through others) runs here; the plain
    // proxies, which only read those tables and write their own entries, run on several workers.
    void computeAll() {
        const std::size_t slotCount = m_urls.size();
        for (std::size_t s = 0; s < slotCount; ++s) {
            if (!m_slotDelays[s]) {
                m_slotDelays[s] = &delaysOf(m_urls[s]);
            }
        }
        const auto plain = [&](std::size_t id) {
            return !m_mayBeGroup.empty() && !m_mayBeGroup[id] && !m_proxies[id].name.isEmpty();
        };
        for (std::size_t id = 0; id < m_proxies.size(); ++id) {
            if (!plain(id)) {
                for (std::size_t s = 0; s < slotCount; ++s) {
                    key(static_cast<int>(id), static_cast<int>(s));
                }
            }
        }
        forChunks(m_proxies.size(), 1024, [&](std::size_t begin, std::size_t end) {
            for (std::size_t id = begin; id < end; ++id) {
                if (plain(id)) {
                    for (std::size_t s = 0; s < slotCount; ++s) {
                        key(static_cast<int>(id), static_cast<int>(s));
                    }
                }
            }
        });
    }

    // The key worked out by key() before; read only, so workers may read at the same time.
    std::uint64_t knownKey(int id, int urlSlot) const {
        return m_keys[static_cast<std::size_t>(urlSlot)][static_cast<std::size_t>(id)];
    }

    // A small number for a group's fallback test URL (already trimmed).
    int slot(const QString& url) {
        auto it = m_slots.constFind(url);
        if (it == m_slots.constEnd()) {
            it = m_slots.insert(url, static_cast<int>(m_urls.size()));
            m_urls.push_back(url);
            m_keys.emplace_back(m_proxies.size(), kUnknown);
            m_slotDelays.push_back(nullptr);
        }
        return *it;
    }

private:
    qint64 delayOf(int id, int urlSlot) {
        auto& real = m_resolved[static_cast<std::size_t>(id)];
        if (!real) {
            const QString& name = m_proxies[static_cast<std::size_t>(id)].name;
            if (!m_mayBeGroup.empty() && !m_mayBeGroup[static_cast<std::size_t>(id)] && !name.isEmpty()) {
                // What resolve answers for a name that is no group, without looking it up.
                real = SelectedProxyState{.proxyName = name, .group = true};
            } else {
                real = resolve(SelectedProxyState{.proxyName = name}, m_index);
            }
        }
        // The first non-blank of the resolved and the group's test URL.
        const QString resolvedUrl = real->testUrl ? real->testUrl->trimmed() : QString();
        const Delays* slotDelays = m_slotDelays[static_cast<std::size_t>(urlSlot)];
        const Delays& delays = !resolvedUrl.isEmpty() ? delaysOf(resolvedUrl)
                               : slotDelays           ? *slotDelays
                                                      : delaysOf(m_urls[static_cast<std::size_t>(urlSlot)]);
        // The proxy really used is normally the member itself, else another known proxy; a name
        // none of the groups lists is read from the map itself.
        const int realId =
            !m_ids.hasDuplicates() && real->proxyName == m_proxies[static_cast<std::size_t>(id)].name
                ? id
                : m_ids.find(real->proxyName);
        if (realId >= 0) {
            return delays.byId[static_cast<std::size_t>(realId)];
        }
        if (!delays.map) {
            return 0;
        }
        const auto stored = delays.map->constFind(real->proxyName);
        return stored != delays.map->constEnd() && stored->has_value() ? **stored : 0;
    }

    struct Delays {
        std::vector<qint64> byId; // 0 where nothing is stored
        const QMap<QString, std::optional<qint64>>* map = nullptr;
    };

    // The stored delays of one test URL by proxy id, read on first use: one pass over the stored
    // names instead of one lookup per proxy.
    const Delays& delaysOf(const QString& url) {
        auto found = m_byUrl.find(url);
        if (found == m_byUrl.end()) {
            auto delays = std::make_unique<Delays>();
            delays->byId.assign(m_proxies.size(), 0);
            if (auto byUrl = m_delayMap.constFind(url); byUrl != m_delayMap.constEnd()) {
                delays->map = &*byUrl;
                for (auto it = byUrl->constBegin(); it != byUrl->constEnd(); ++it) {
                    if (it->has_value()) {
                        if (const int id = m_ids.find(it.key()); id >= 0) {
                            delays->byId[static_cast<std::size_t>(id)] = **it;
                        }
                    }
                }
            }
            found = m_byUrl.emplace(url, std::move(delays)).first;
        }
        return *found->second;
    }

    const DelayMap& m_delayMap;
    const GroupIndex& m_index;
    const std::vector<Proxy>& m_proxies;
    const std::vector<bool>& m_mayBeGroup;
    IdTable m_ids;
    std::vector<std::optional<SelectedProxyState>> m_resolved;
    QHash<QString, int> m_slots;
    std::vector<QString> m_urls;
    static constexpr std::uint64_t kUnknown = ~std::uint64_t(0);
    std::vector<std::vector<std::uint64_t>> m_keys;
    // Node-based, so that the tables stay where they are while more are added.
    std::map<QString, std::unique_ptr<Delays>> m_byUrl;
    // Per slot, its URL's table once computeAll has looked it up.
    std::vector<const Delays*> m_slotDelays;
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
                    keyed.emplace_back(delayKeys->knownKey(id, urlSlots[g]), id);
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
