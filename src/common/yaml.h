#pragma once
// The one YAML writer of the client: block style, two-space indentation, map keys in their order,
// every single-line text in double quotes, multi-line texts as literal blocks, empty maps and lists
// as "{}" and "[]". Whatever it writes reads back (with any YAML 1.2 reader) as the same data:
// texts that a literal block or a plain key cannot carry are escaped inside double quotes instead.

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

namespace varnel {

class Yaml {
public:
    // The document of the value (normally a map) with one final line feed, as UTF-8.
    // Throws std::invalid_argument for a value without a JSON form (binary data), FormatError for
    // maps and lists nested more than kMaxJsonDepth deep.
    std::string encode(const nlohmann::ordered_json& value) const;
    QString encodeToQString(const nlohmann::ordered_json& value) const;
};

Yaml& yaml();

} // namespace varnel
