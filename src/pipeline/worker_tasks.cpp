#include "pipeline/worker_tasks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/worker.h"
#include "common/yaml.h"
#include "pipeline/compute.h"

namespace varnel {

namespace {

bool isGroupTypeName(const Json& type) {
    if (!type.is_string()) {
        return false;
    }
    const auto& text = type.get_ref<const std::string&>();
    for (GroupType value : enumValues<GroupType>()) {
        if (enumName(value) == text) {
            return true;
        }
    }
    return false;
}

// Proxy::fromJson in one pass over the entry's keys (the core's entries have many; reading three of
// them one by one would walk them three times). Anything unusual goes through Proxy::fromJson, which
// raises the same errors as always. nameText: the name as the entry holds it (none on that path).
Proxy memberRecord(const Json& entry, const std::string** nameText) {
    *nameText = nullptr;
    if (entry.is_object()) {
        const Json* name = nullptr;
        const Json* type = nullptr;
        const Json* now = nullptr;
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            const std::string& key = it.key();
            if (key == "name") {
                name = &it.value();
            } else if (key == "type") {
                type = &it.value();
            } else if (key == "now") {
                now = &it.value();
            }
        }
        if (name && name->is_string() && type && type->is_string() &&
            (!now || now->is_null() || now->is_string())) {
            Proxy proxy{.name = QString::fromStdString(name->get_ref<const std::string&>()),
                        .type = QString::fromStdString(type->get_ref<const std::string&>())};
            if (now && now->is_string()) {
                proxy.now = QString::fromStdString(now->get_ref<const std::string&>());
            }
            *nameText = &name->get_ref<const std::string&>();
            return proxy;
        }
    }
    return Proxy::fromJson(entry);
}

// The core's entries by name, for the many lookups of one group computation (each membership is
// one). Open addressing over a compact array of 8-byte slots (a fingerprint of the hash and the
// entry's position) with the names copied side by side into one buffer, so that a lookup mostly
// stays within a few hundred kilobytes instead of chasing the map's nodes. The entry's member id
// lives beside it.
class NameTable {
public:
    struct Entry {
        std::string_view key;
        const Json* value = nullptr;
        std::uint32_t keyOffset = 0;
        std::uint32_t keyLength = 0;
    };

    explicit NameTable(const ProxiesData::ProxyMap& entries) {
        std::size_t capacity = 16;
        while (capacity < entries.size() * 2) {
            capacity *= 2;
        }
        m_mask = capacity - 1;
        m_slots.assign(capacity, 0);
        m_entries.reserve(entries.size());
        std::size_t keyBytes = 0;
        for (const auto& item : entries) {
            keyBytes += item.first.size();
        }
        m_keys.reserve(keyBytes);
        for (const auto& [key, value] : entries) {
            m_entries.push_back(Entry{key, &value, static_cast<std::uint32_t>(m_keys.size()),
                                      static_cast<std::uint32_t>(key.size())});
            m_keys += key;
            const std::uint64_t hash = hashOf(key);
            std::size_t i = hash & m_mask;
            while (m_slots[i] != 0) {
                i = (i + 1) & m_mask;
            }
            m_slots[i] = (hash & kFingerprint) | m_entries.size(); // position + 1, never 0
        }
    }

    std::size_t size() const { return m_entries.size(); }
    const Entry& at(int position) const { return m_entries[static_cast<std::size_t>(position)]; }

    // The entry's place in the map (which is ordered by the keys' bytes), or -1. Read only, so
    // workers may look up at the same time.
    int find(std::string_view key) const {
        const std::uint64_t hash = hashOf(key);
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const std::uint64_t slot = m_slots[i];
            if (slot == 0) {
                return -1;
            }
            if ((slot & kFingerprint) == (hash & kFingerprint)) {
                const std::size_t position = (slot & ~kFingerprint) - 1;
                const Entry& entry = m_entries[position];
                if (entry.keyLength == key.size() &&
                    std::memcmp(m_keys.data() + entry.keyOffset, key.data(), key.size()) == 0) {
                    return static_cast<int>(position);
                }
            }
        }
    }

private:
    static constexpr std::uint64_t kFingerprint = 0xFFFFFFFF00000000ULL;

    // FNV-1a, folded: names are short, and this is cheaper than a general-purpose hash on them.
    static std::uint64_t hashOf(std::string_view key) {
        std::uint64_t h = 14695981039346656037ULL;
        for (const char c : key) {
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        return h ^ (h >> 31);
    }

    std::vector<std::uint64_t> m_slots;
    std::vector<Entry> m_entries;
    std::string m_keys;
    std::size_t m_mask = 0;
};

} // namespace

QList<Group> toGroups(const ComputeGroupsState& state) {
    const ProxiesData& data = state.proxiesData;
    if (data.proxies().empty()) {
        return {};
    }
    const NameTable table(data.proxies());
    IndexedGroups indexed;

    // 1. The groups in the core's order, with their member lists (checked here, read below).
    std::vector<const Json*> memberLists;
    std::string key;
    for (const QString& name : data.all()) {
        key = name.toStdString();
        const int position = table.find(key);
        const Json* entry = position >= 0 ? table.at(position).value : nullptr;
        if (!entry || entry->is_null()) {
            continue;
        }
        if (!entry->is_object()) {
            throw JsonReadError("type error: the entry of " + key + " must be a map, found " +
                                entry->type_name());
        }
        auto type = entry->find("type");
        if (type == entry->end() || !isGroupTypeName(*type)) {
            continue;
        }
        const Json* members = nullptr;
        Json header = Json::object();
        for (auto it = entry->begin(); it != entry->end(); ++it) {
            if (it.key() != "all") {
                header[it.key()] = it.value();
                continue;
            }
            if (it->is_null()) {
                continue;
            }
            if (!it->is_array()) {
                throw JsonReadError("type error: \"all\" of " + key + " must be a list, found " +
                                    it->type_name());
            }
            members = &*it;
        }
        indexed.groups.append(Group::fromJson(header));
        memberLists.push_back(members);
    }

    // 2. Each membership found by name, on several workers (the bulk of the work is these lookups).
    const std::size_t groupCount = memberLists.size();
    indexed.members.resize(groupCount);
    forChunks(groupCount, 16, [&](std::size_t begin, std::size_t end) {
        for (std::size_t g = begin; g < end; ++g) {
            if (!memberLists[g]) {
                continue;
            }
            std::vector<int>& members = indexed.members[g];
            members.reserve(memberLists[g]->size());
            for (const Json& member : *memberLists[g]) {
                if (member.is_string()) {
                    if (const int position = table.find(member.get_ref<const std::string&>());
                        position >= 0) {
                        members.push_back(position);
                    }
                }
            }
        }
    });

    // 3. One id per distinct proxy, in the order of first appearance: the ordering works on ids, and
    // the records of all memberships of a proxy share their texts.
    std::vector<int> idOfPosition(table.size(), -1);
    std::vector<int> positionOfId;
    for (std::vector<int>& members : indexed.members) {
        for (int& member : members) {
            int& id = idOfPosition[static_cast<std::size_t>(member)];
            if (id < 0) {
                id = static_cast<int>(positionOfId.size());
                positionOfId.push_back(member);
            }
            member = id;
        }
    }

    // 4. The proxies' records, each read once, on several workers. The map is ordered by the keys'
    // UTF-8 bytes, which is the order of the code points; for names that are their keys and hold
    // nothing in U+E000..U+FFFF (lead bytes EE and EF) that is also the UTF-16 order the name sort
    // uses, so the map's order saves that sort.
    const std::size_t idCount = positionOfId.size();
    indexed.proxies.resize(idCount);
    std::vector<char> isGroup(idCount, 0);
    std::vector<char> nameInMapOrder(idCount, 0);
    forChunks(idCount, 512, [&](std::size_t begin, std::size_t end) {
        for (std::size_t id = begin; id < end; ++id) {
            const NameTable::Entry& entry = table.at(positionOfId[id]);
            const std::string* nameText = nullptr;
            indexed.proxies[id] = memberRecord(*entry.value, &nameText);
            const auto type = entry.value->find("type");
            isGroup[id] = type != entry.value->end() && isGroupTypeName(*type);
            nameInMapOrder[id] = nameText && *nameText == entry.key &&
                                 entry.key.find_first_of("\xEE\xEF") == std::string_view::npos;
        }
    });
    indexed.mayBeGroup.assign(isGroup.begin(), isGroup.end());
    if (std::all_of(nameInMapOrder.begin(), nameInMapOrder.end(), [](char ok) { return ok != 0; })) {
        indexed.nameOrder = std::move(positionOfId);
    }
    return computeSortIndexed(std::move(indexed), state.sortType, state.delayMap, state.selectedMap,
                              state.defaultTestUrl);
}

QCoro::Task<QList<Group>> toGroupsTask(ComputeGroupsState state) {
    return runOnWorker([state = std::move(state)]() { return toGroups(state); });
}

QString encodeLogs(const QList<Log>& logs) {
    QString out;
    for (qsizetype i = 0; i < logs.size(); ++i) {
        const Log& log = logs.at(i);
        if (i > 0) {
            out += u'\n';
        }
        out += QStringLiteral("Log(logLevel: ") + toQString(log.logLevel) + QStringLiteral(", payload: ") +
               log.payload + QStringLiteral(", dateTime: ") + log.dateTime + u')';
    }
    return out;
}

QCoro::Task<QString> encodeLogsTask(QList<Log> logs) {
    return runOnWorker([logs = std::move(logs)]() { return encodeLogs(logs); });
}

QString encodeYaml(const Json& map) {
    if (!map.is_object()) {
        throw std::invalid_argument(std::string("YAML encoding needs a map, found ") + map.type_name());
    }
    return QString::fromStdString(yaml().encode(map));
}

QCoro::Task<QString> encodeYamlTask(Json map) {
    return runOnWorker([map = std::move(map)]() { return encodeYaml(map); });
}

} // namespace varnel
