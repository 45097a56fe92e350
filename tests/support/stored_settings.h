#pragma once
// The settings a file of the settings store holds, read as a later start would read them.

#include <QByteArray>

#include <optional>

#include "models/config.h"
#include "models/json.h"

namespace varnel::test {

// None when the bytes are no settings document.
inline std::optional<Config> settingsIn(const QByteArray& bytes) {
    const Json document = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!document.is_object() || !document.contains("config") || !document["config"].is_string()) {
        return std::nullopt;
    }
    const Json config = Json::parse(document["config"].get<std::string>(), nullptr, false);
    if (!config.is_object()) {
        return std::nullopt;
    }
    return Config::realFromJson(config);
}

} // namespace varnel::test
