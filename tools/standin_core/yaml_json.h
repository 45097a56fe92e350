#pragma once
// Profile texts arrive as YAML; everything the core reports is JSON. This turns one into the other
// with the scalar typing a YAML 1.2 reader gives (quoted scalars stay texts).

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace varnel::standin {

using Json = nlohmann::ordered_json;

// Parses the first document of the text. On failure answers none and sets the error text.
std::optional<Json> parseYaml(const std::string& text, std::string* error);

} // namespace varnel::standin
