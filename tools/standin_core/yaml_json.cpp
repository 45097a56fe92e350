/*
 * Turns YAML text into JSON and checks the nesting of JSON text. parseYaml lets yaml-cpp build the
 * node tree, then convert walks it recursively, typing plain scalars through plainScalar,
 * expanding aliases and folding in merge keys. Depth and number of values are bounded during that
 * walk; an exception from loading or converting becomes an error text and an empty optional.
 * jsonNestingWithin stands apart and works on raw characters.
 */
#include "yaml_json.h"

#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace varnel::standin {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Expects a non-empty text. A lone sign is no number, while leading zeros pass, so "007" becomes
// 7.
bool isDecimalInteger(const std::string& s) {
    std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i >= s.size()) {
        return false;
    }
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i])) {
            return false;
        }
    }
    return true;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isDecimalNumber(const std::string& s) {
    std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < s.size() && isDigit(s[i])) {
        ++i;
        ++intDigits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++fracDigits;
        }
    }
    if (intDigits == 0 && fracDigits == 0) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
            ++i;
        }
        std::size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) {
            return false;
        }
    }
    return i == s.size();
}

// Whole numbers are tried before decimals, so that they stay integers. Words such as yes, no, on
// and off match no case and stay texts.
Json plainScalar(const std::string& s) {
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") {
        return nullptr;
    }
    if (s == "true" || s == "True" || s == "TRUE") {
        return true;
    }
    if (s == "false" || s == "False" || s == "FALSE") {
        return false;
    }
    if (isDecimalInteger(s)) {
        // strtoll reports overflow through errno and does not clear it on success, so it has to be
        // zeroed first.
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(s.c_str(), &end, 10);
        if (errno == 0) {
            return static_cast<std::int64_t>(v);
        }
        errno = 0;
        // Positive values above the signed range get a second try as unsigned:
        // 18446744073709551615 still fits, the next number does not.
        if (s[0] != '-') {
            const unsigned long long u = std::strtoull(s.c_str(), &end, 10);
            if (errno == 0) {
                return static_cast<std::uint64_t>(u);
            }
        }
        return s; // too large for any integer: keep the digits rather than lose them
    }
    // 0x1F gives 31 and 0o17 gives 15. Parsing must reach the end of the text, so 0x1G stays a
    // text.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o')) {
        const int base = s[1] == 'x' ? 16 : 8;
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(s.c_str() + 2, &end, base);
        if (errno == 0 && end && *end == '\0') {
            return static_cast<std::int64_t>(v);
        }
        return s;
    }
    if (isDecimalNumber(s)) {
        return std::strtod(s.c_str(), nullptr);
    }
    if (s == ".inf" || s == ".Inf" || s == "+.inf" || s == "-.inf" || s == ".nan" || s == ".NaN") {
        // JSON has no infinities; such values never occur in the keys the client reads.
        return s;
    }
    return s;
}

// Aliases make a small text stand for an enormous tree: the conversion, which expands them, stops
// once it has made this many values.
constexpr std::int64_t kMaxConvertedNodes = 2'000'000;

// The budget is one counter shared by the whole recursion, while depth follows only the current
// branch. Lists of ten aliases stacked seven deep would make ten million values from a few lines;
// the counter stops them at two million.
Json convert(const YAML::Node& node, int depth, std::int64_t& budget) {
    if (depth > 200) {
        throw std::runtime_error("yaml: document nested too deeply");
    }
    if (--budget < 0) {
        throw std::runtime_error("yaml: document expands into too many values (aliases)");
    }
    switch (node.Type()) {
    case YAML::NodeType::Undefined:
    case YAML::NodeType::Null:
        return nullptr;
    case YAML::NodeType::Scalar: {
        // yaml-cpp gives quoted scalars the tag "!", so a quoted 443 stays a text where a plain
        // 443 becomes a number.
        const std::string& tag = node.Tag();
        if (tag == "!" || tag == "tag:yaml.org,2002:str") {
            return node.Scalar();
        }
        return plainScalar(node.Scalar());
    }
    case YAML::NodeType::Sequence: {
        Json list = Json::array();
        for (const auto& item : node) {
            list.push_back(convert(item, depth + 1, budget));
        }
        return list;
    }
    case YAML::NodeType::Map: {
        Json map = Json::object();
        Json merged = Json::object();
        for (const auto& entry : node) {
            // JSON keys are texts, so a key is not typed (443 becomes "443"), and a list or map
            // used as a key is written out as YAML.
            const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : YAML::Dump(entry.first);
            if (key == "<<" && entry.first.Tag() != "!") {
                // Merge keys are common in hand-written profiles (anchors of shared proxy options).
                Json source = convert(entry.second, depth + 1, budget);
                const auto take = [&](const Json& m) {
                    if (m.is_object()) {
                        for (auto it = m.begin(); it != m.end(); ++it) {
                            // The first source that has a key wins: with <<: [a, b], where a has
                            // udp: true and b has udp: false and tls: true, the result is udp:
                            // true and tls: true.
                            if (!merged.contains(it.key())) {
                                merged[it.key()] = it.value();
                            }
                        }
                    }
                };
                if (source.is_array()) {
                    for (const auto& m : source) {
                        take(m);
                    }
                } else {
                    take(source);
                }
                continue;
            }
            map[key] = convert(entry.second, depth + 1, budget);
        }
        // Done after the loop, so that the map's own keys win wherever the merge key stands in it.
        for (auto it = merged.begin(); it != merged.end(); ++it) {
            if (!map.contains(it.key())) {
                map[it.key()] = it.value();
            }
        }
        return map;
    }
    }
    return nullptr;
}

} // namespace

// An empty text is no failure: it yields a JSON null, so a caller that needs an object has to test
// for one.
std::optional<Json> parseYaml(const std::string& text, std::string* error) {
    try {
        const YAML::Node root = YAML::Load(text);
        std::int64_t budget = kMaxConvertedNodes;
        return convert(root, 0, budget);
    } catch (const YAML::Exception& e) {
        // The caller may pass no error text. yaml-cpp counts lines and columns from 0, hence the +
        // 1 on both.
        if (error) {
            *error = "yaml: line " + std::to_string(e.mark.line + 1) + ", column " +
                     std::to_string(e.mark.column + 1) + ": " + e.msg;
        }
    } catch (const std::exception& e) {
        if (error) {
            *error = e.what();
        }
    }
    return std::nullopt;
}

bool jsonNestingWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Steps over the escaped character, so that an escaped quote does not end the
                // string.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, [[1]] passes and [[[1]]] is refused at its third bracket. Whether
            // brackets pair up is not checked here.
            if (++depth > limit) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

} // namespace varnel::standin
