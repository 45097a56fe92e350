#pragma once
// The wire records of the core control protocol: a request (Action), a reply or pushed-event line
// (ActionResult) and the event it may carry (CoreEvent). Their JSON data compares deeply.

#include <QString>

#include <optional>
#include <string>

#include "common/enums.h"
#include "models/json.h"
#include "models/record.h"
#include "models/reported.h"

namespace varnel {

// One request line: {"method": wire name, "data": argument, "id": "<method>#<Utils.id>"}.
struct Action {
    ActionMethod method = ActionMethod::message;
    JsonValue data; // null when the operation takes no argument
    QString id;

    Json toJson() const;
    static Action fromJson(const Json& json);
    // The request line without its line feed: compact JSON, keys in the order method, data, id.
    std::string toLine() const { return toJson().dump(); }

    VARNEL_RECORD(Action, method, data, id)
};

// One line the core sends: a reply to a request or, with an empty id, a pushed event.
struct ActionResult {
    ActionMethod method = ActionMethod::message;
    JsonValue data;
    std::optional<QString> id; // none: the line answers no call; empty: a pushed event
    ResultType code = ResultType::success;

    Json toJson() const;
    // Throws JsonReadError on a missing or unknown method, a non-text id, or a code other than
    // 0, -1 or null.
    static ActionResult fromJson(const Json& json);
    static ActionResult fromJson(Json&& json); // moves a large reply's data instead of copying it
    bool isEvent() const { return id.has_value() && id->isEmpty(); }

    VARNEL_RECORD(ActionResult, method, data, id, code)
};

namespace ActionResultExt {
// success: a success Result carrying the data; error: an error Result whose message is the data's
// text form (a text as it is, anything else as JSON).
Result<Json> toResult(const ActionResult& result);
// The same, moving the data out instead of copying it.
Result<Json> toResult(ActionResult&& result);
} // namespace ActionResultExt

// The event object of a pushed event: {"type": "log" | "delay" | "request" | "loaded" | "crash", "data":
// ...}.
struct CoreEvent {
    CoreEventType type = CoreEventType::log;
    JsonValue data;

    Json toJson() const;
    static CoreEvent fromJson(const Json& json);
    // The same, taking the data over instead of copying it (an event line's tree is not kept).
    static CoreEvent fromJson(Json&& json);

    VARNEL_RECORD(CoreEvent, type, data)
};

} // namespace varnel
