#pragma once
// Profile texts arrive as YAML; everything the core reports is JSON. This turns one into the other
// with the scalar typing a YAML 1.2 reader gives (quoted scalars stay texts).

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace varnel::standin {

using Json = nlohmann::ordered_json;

// Parses the first document of the text. On failure answers none and sets the error text.
std::optional<Json> parseYaml(const std::string& text, std::string* error);

// How deep JSON data may nest before it is refused: copying and writing JSON recurse, and a request
// nested thousands deep would end the process.
constexpr int kMaxJsonDepth = 256;

// Whether the arrays and objects of a JSON text nest at most `limit` deep (texts inside strings
// do not count). A linear scan without recursion, run before parsing.
bool jsonNestingWithin(std::string_view text, int limit = kMaxJsonDepth);

} // namespace varnel::standin
