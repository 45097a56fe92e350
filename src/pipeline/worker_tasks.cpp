#include "pipeline/worker_tasks.h"

#include <stdexcept>
#include <string_view>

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
    QList<Group> groups;
    for (const QString& name : data.all()) {
        const Json* entry = data.proxy(name.toStdString());
        if (!entry || !entry->is_object()) {
            if (entry && !entry->is_null()) {
                throw JsonReadError("type error: the entry of " + name.toStdString() +
                                    " must be a map, found " + entry->type_name());
            }
            continue;
        }
        auto type = entry->find("type");
        if (type == entry->end() || !isGroupTypeName(*type)) {
            continue;
        }
        Json group = *entry;
        Json members = Json::array();
        if (auto all = entry->find("all"); all != entry->end() && !all->is_null()) {
            if (!all->is_array()) {
                throw JsonReadError("type error: \"all\" of " + name.toStdString() +
                                    " must be a list, found " + all->type_name());
            }
            for (const Json& member : *all) {
                if (!member.is_string()) {
                    continue;
                }
                if (const Json* found = data.proxy(member.get_ref<const std::string&>())) {
                    members.push_back(*found);
                }
            }
        }
        group["all"] = std::move(members);
        groups.append(Group::fromJson(group));
    }
    return computeSort(groups, state.sortType, state.delayMap, state.selectedMap, state.defaultTestUrl);
}

QCoro::Task<QList<Group>> toGroupsTask(ComputeGroupsState state) {
    return pipeline_detail::runOnWorker([state = std::move(state)]() { return toGroups(state); });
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
    return pipeline_detail::runOnWorker([logs = std::move(logs)]() { return encodeLogs(logs); });
}

QString encodeYaml(const Json& map) {
    if (!map.is_object()) {
        throw std::invalid_argument(std::string("YAML encoding needs a map, found ") + map.type_name());
    }
    return QString::fromStdString(yaml().encode(map));
}

QCoro::Task<QString> encodeYamlTask(Json map) {
    return pipeline_detail::runOnWorker([map = std::move(map)]() { return encodeYaml(map); });
}

} // namespace varnel
