#include "pipeline/worker_tasks.h"

#include <stdexcept>
#include <string_view>
#include <unordered_map>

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

} // namespace

QList<Group> toGroups(const ComputeGroupsState& state) {
    const ProxiesData& data = state.proxiesData;
    if (data.proxies().empty()) {
        return {};
    }
    // One hashed lookup per member name instead of a walk down the ordered map.
    std::unordered_map<std::string, const Json*> byName; // short names sit inside the node
    byName.reserve(data.proxies().size());
    for (const auto& [key, value] : data.proxies()) {
        byName.emplace(key, &value);
    }
    const auto lookup = [&](const std::string& key) -> const Json* {
        auto it = byName.find(key);
        return it == byName.end() ? nullptr : it->second;
    };
    // A proxy is read once however many groups list it; the records share their texts.
    std::unordered_map<const Json*, Proxy> readMembers;
    const auto memberRecord = [&](const Json* entry) -> const Proxy& {
        auto it = readMembers.find(entry);
        if (it == readMembers.end()) {
            it = readMembers.emplace(entry, Proxy::fromJson(*entry)).first;
        }
        return it->second;
    };

    QList<Group> groups;
    for (const QString& name : data.all()) {
        const Json* entry = lookup(name.toStdString());
        if (!entry || entry->is_null()) {
            continue;
        }
        if (!entry->is_object()) {
            throw JsonReadError("type error: the entry of " + name.toStdString() + " must be a map, found " +
                                entry->type_name());
        }
        auto type = entry->find("type");
        if (type == entry->end() || !isGroupTypeName(*type)) {
            continue;
        }
        QList<Proxy> members;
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
                throw JsonReadError("type error: \"all\" of " + name.toStdString() +
                                    " must be a list, found " + it->type_name());
            }
            members.reserve(static_cast<qsizetype>(it->size()));
            for (const Json& member : *it) {
                if (!member.is_string()) {
                    continue;
                }
                if (const Json* found = lookup(member.get_ref<const std::string&>())) {
                    members.append(memberRecord(found));
                }
            }
        }
        Group group = Group::fromJson(header);
        group.all = std::move(members);
        groups.append(std::move(group));
    }
    return computeSort(groups, state.sortType, state.delayMap, state.selectedMap, state.defaultTestUrl);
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
