#include "pipeline/compute.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

#include "common/text.h"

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
    GroupIndex index(groups, selectedMap);
    index.hashDelays = true;
    QList<Group> out;
    out.reserve(groups.size());
    for (const Group& group : groups) {
        Group sorted = group;
        if (sortType == ProxiesSortType::name) {
            sorted.all = sortOfName(group.all);
        } else {
            const QString base = takeFirstValid(group.testUrl, QStringList{defaultTestUrl});
            sorted.all = sortByDelay(delayMap, index, group.all, base);
        }
        out.append(std::move(sorted));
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
