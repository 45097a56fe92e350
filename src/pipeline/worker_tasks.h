#pragma once
// Work whose input can be large, run on short-lived background workers so the UI thread keeps
// drawing: decoding long JSON texts, encoding YAML, building the proxy groups from the core's answer
// and writing the log export. Each task takes a copy of one input and answers one result; an error
// inside a worker reaches the awaiting caller unchanged. The pure functions beside them do the same
// work on the calling thread.

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <type_traits>

#include "common/json_depth.h"
#include "common/worker.h"
#include "models/json.h"
#include "models/reported.h"
#include "models/task_state.h"

namespace varnel {

// The groups named in the core's "all" list, in that order, each with its members resolved by name
// (unknown members dropped), ordered by computeSort. An entry that is no map or an "all" that is no
// list throws JsonReadError.
QList<Group> toGroups(const ComputeGroupsState& state);
QCoro::Task<QList<Group>> toGroupsTask(ComputeGroupsState state);

// One line per entry: "Log(logLevel: LogLevel.info, payload: ..., dateTime: ...)", joined by "\n",
// no line feed after the last line. Payloads are written as they are.
QString encodeLogs(const QList<Log>& logs);
QCoro::Task<QString> encodeLogsTask(QList<Log> logs);

// The map as block YAML (Yaml::encode). A value that is no map throws std::invalid_argument.
QString encodeYaml(const Json& map);
QCoro::Task<QString> encodeYamlTask(Json map);

namespace pipeline_detail {
template <typename T> T fromDecodedJson(Json&& value) {
    if constexpr (std::is_same_v<T, Json>) {
        return std::move(value);
    } else if constexpr (requires { T::fromJson(value); }) {
        return T::fromJson(value);
    } else {
        return value.get<T>();
    }
}
} // namespace pipeline_detail

// Decodes JSON text (key order kept) and reads it as T on the worker: a record through its fromJson,
// anything else through the JSON library. Invalid text or a value that is not a T throws; text nested
// deeper than kMaxJsonDepth throws FormatError.
template <typename T = Json> QCoro::Task<T> decodeJSONTask(QString text) {
    return runOnWorker([utf8 = text.toStdString()]() mutable {
        return pipeline_detail::fromDecodedJson<T>(parseJsonWithinDepth(utf8, "The JSON text"));
    });
}

} // namespace varnel
