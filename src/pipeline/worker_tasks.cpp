#include "pipeline/worker_tasks.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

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
// The few distinct type names, each made once: every membership copies its proxy's texts, and copies of
// one shared text touch one place in memory instead of one per proxy.
class TypeNames {
public:
    const QString& of(const std::string& name) {
        for (const auto& [text, value] : m_known) {
            if (text == name) {
                return value;
            }
        }
        if (m_known.size() >= 64) {
            m_spare = QString::fromStdString(name);
            return m_spare;
        }
        m_known.reserve(64);
        m_known.emplace_back(name, QString::fromStdString(name));
        return m_known.back().second;
    }

private:
    std::vector<std::pair<std::string, QString>> m_known;
    QString m_spare;
};

Proxy memberRecord(const Json& entry, const std::string** nameText, TypeNames& types) {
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
                        .type = types.of(type->get_ref<const std::string&>())};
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
        int id = -1; // the member id, once the entry has been read as a member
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
                                      static_cast<std::uint32_t>(key.size()), -1});
            m_keys += key;
            const std::uint64_t hash = hashOf(key);
            std::size_t i = hash & m_mask;
            while (m_slots[i] != 0) {
                i = (i + 1) & m_mask;
            }
            m_slots[i] = (hash & kFingerprint) | m_entries.size(); // position + 1, never 0
        }
    }

    // The entry's place in the map, which is ordered by the keys' bytes.
    int position(const Entry& entry) const { return static_cast<int>(&entry - m_entries.data()); }

    Entry* find(std::string_view key) {
        const std::uint64_t hash = hashOf(key);
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const std::uint64_t slot = m_slots[i];
            if (slot == 0) {
                return nullptr;
            }
            if ((slot & kFingerprint) == (hash & kFingerprint)) {
                Entry& entry = m_entries[(slot & ~kFingerprint) - 1];
                if (entry.keyLength == key.size() &&
                    std::memcmp(m_keys.data() + entry.keyOffset, key.data(), key.size()) == 0) {
                    return &entry;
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
    // Each proxy is read once however many groups list it, and becomes one id: the ordering works
    // on ids, and the records of all memberships share their texts.
    NameTable table(data.proxies());
    IndexedGroups indexed;
    // The map is ordered by the keys' UTF-8 bytes, which is the order of the code points. For names
    // that are their keys and hold nothing in U+E000..U+FFFF (lead bytes EE and EF) that is also
    // the UTF-16 order the name sort uses, so the map's order saves that sort.
    bool mapOrderIsNameOrder = true;
    TypeNames types;
    const auto memberId = [&](NameTable::Entry& entry) {
        if (entry.id < 0) {
            entry.id = static_cast<int>(indexed.proxies.size());
            const std::string* nameText = nullptr;
            indexed.proxies.push_back(memberRecord(*entry.value, &nameText, types));
            const auto type = entry.value->find("type");
            indexed.mayBeGroup.push_back(type != entry.value->end() && isGroupTypeName(*type));
            if (mapOrderIsNameOrder) {
                mapOrderIsNameOrder = nameText && *nameText == entry.key &&
                                      entry.key.find_first_of("\xEE\xEF") == std::string_view::npos;
                indexed.nameOrder.push_back(table.position(entry));
            }
        }
        return entry.id;
    };

    std::string key;
    for (const QString& name : data.all()) {
        key = name.toStdString();
        const NameTable::Entry* named = table.find(key);
        const Json* entry = named ? named->value : nullptr;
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
        std::vector<int> members;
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
            members.reserve(it->size());
            for (const Json& member : *it) {
                if (!member.is_string()) {
                    continue;
                }
                if (NameTable::Entry* found = table.find(member.get_ref<const std::string&>())) {
                    members.push_back(memberId(*found));
                }
            }
        }
        indexed.groups.append(Group::fromJson(header));
        indexed.members.push_back(std::move(members));
    }
    if (!mapOrderIsNameOrder) {
        indexed.nameOrder.clear();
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
