/*
 * Converts requests, replies and events between JSON and typed records, and turns a reply into a
 * Result. Parsing checks that the value is an object, then reads the typed keys, and a missing
 * "data" becomes null or keeps the default. The rvalue overloads move the data subtree out of the
 * caller's tree, which they leave changed, so they read the other keys first.
 */
#include "models/core/action.h"

#include "models/record_impl.h"

namespace varnel {

VARNEL_RECORD_IMPL(Action)
VARNEL_RECORD_IMPL(ActionResult)
VARNEL_RECORD_IMPL(CoreEvent)

namespace {
// An absent code counts as success. An integer must map to a ResultType; a float is accepted only
// when it equals 0.0 or -1.0, so 0.5 ends in json::fail, as does a text.
ResultType readCode(const Json& obj) {
    const Json* v = json::field(obj, "code");
    if (!v) {
        return ResultType::success;
    }
    if (v->is_number_integer() || v->is_number_unsigned()) {
        if (auto t = resultTypeFromCode(v->get<long long>())) {
            return *t;
        }
    } else if (v->is_number_float()) {
        const double d = v->get<double>();
        if (d == 0.0) {
            return ResultType::success;
        }
        if (d == -1.0) {
            return ResultType::error;
        }
    }
    json::fail("code", "0, -1 or null", *v);
}

Json dataOf(const Json& obj) {
    auto it = obj.find("data");
    return it == obj.end() ? Json(nullptr) : *it;
}
} // namespace

Json Action::toJson() const {
    Json j = Json::object();
    j["method"] = std::string(enumName(method));
    j["data"] = data.json();
    j["id"] = id;
    return j;
}

Action Action::fromJson(const Json& json) {
    const Json& obj = json::requireObject(json, "Action");
    return Action{.method = json::requireEnum<ActionMethod>(obj, "method"),
                  .data = dataOf(obj),
                  .id = json::requireText(obj, "id")};
}

Json ActionResult::toJson() const {
    Json j = Json::object();
    j["method"] = std::string(enumName(method));
    j["data"] = data.json();
    j["id"] = id ? Json(id->toStdString()) : Json(nullptr);
    j["code"] = resultTypeCode(code);
    return j;
}

ActionResult ActionResult::fromJson(const Json& json) {
    // The caller's tree is const, so a copy is made for the moving overload to consume; the
    // parsing rules then exist once.
    Json copy = json;
    return fromJson(std::move(copy));
}

ActionResult ActionResult::fromJson(Json&& json) {
    const Json& obj = json::requireObject(json, "ActionResult");
    ActionResult r;
    r.method = json::requireEnum<ActionMethod>(obj, "method");
    r.id = json::getOptText(obj, "id");
    r.code = readCode(obj);
    // obj refers to this same tree, so the move comes after the last read through obj.
    if (auto it = json.find("data"); it != json.end()) {
        r.data = JsonValue(std::move(*it));
    }
    return r;
}

Result<Json> ActionResultExt::toResult(ActionResult&& result) {
    if (result.code == ResultType::success) {
        return Result<Json>::success(std::move(result.data).take());
    }
    // An error only reads the data to build its message, so moving would gain nothing.
    return toResult(static_cast<const ActionResult&>(result));
}

Result<Json> ActionResultExt::toResult(const ActionResult& result) {
    const Json& data = result.data.json();
    if (result.code == ResultType::success) {
        return Result<Json>::success(data);
    }
    // A text is passed on without JSON quotes; null data gives the message "null".
    return Result<Json>::error(data.is_string() ? QString::fromStdString(data.get_ref<const std::string&>())
                                                : QString::fromStdString(data.dump()));
}

Json CoreEvent::toJson() const {
    Json j = Json::object();
    j["type"] = std::string(enumName(type));
    j["data"] = data.json();
    return j;
}

CoreEvent CoreEvent::fromJson(const Json& json) {
    const Json& obj = json::requireObject(json, "CoreEvent");
    return CoreEvent{.type = json::requireEnum<CoreEventType>(obj, "type"), .data = dataOf(obj)};
}

CoreEvent CoreEvent::fromJson(Json&& json) {
    // The type is held by value before the data is moved, and a bad type throws while the tree is
    // still whole.
    const CoreEventType type =
        json::requireEnum<CoreEventType>(json::requireObject(json, "CoreEvent"), "type");
    auto it = json.find("data");
    return CoreEvent{.type = type, .data = it == json.end() ? Json(nullptr) : std::move(*it)};
}

} // namespace varnel
