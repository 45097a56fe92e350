#include "common/json_depth.h"

#include <string>
#include <utility>
#include <vector>

#include "common/errors.h"

namespace varnel {

void throwNestedTooDeeply(std::string_view what) {
    throw FormatError(std::string(what) + " is nested too deeply (more than " +
                      std::to_string(kMaxJsonDepth) + " levels)");
}

bool jsonTextNestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        switch (*p++) {
        case '[':
        case '{':
            if (++depth > limit) {
                return true;
            }
            break;
        case ']':
        case '}':
            --depth;
            break;
        case '"':
            // Skip the string; an escaped character never ends it.
            while (p < end && *p != '"') {
                p += *p == '\\' ? 2 : 1;
            }
            ++p;
            break;
        default:
            break;
        }
    }
    return false;
}

namespace {

// The parser's events, counted; answering false ends the parse there.
class ValueCounter {
public:
    using Json = nlohmann::ordered_json;
    ValueCounter(std::size_t limit, std::size_t keysInOneObject)
        : m_limit(limit), m_keysInOneObject(keysInOneObject) {}

    bool null() { return count(); }
    bool boolean(bool) { return count(); }
    bool number_integer(Json::number_integer_t) { return count(); }
    bool number_unsigned(Json::number_unsigned_t) { return count(); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return count(); }
    bool string(Json::string_t&) { return count(); }
    bool binary(Json::binary_t&) { return count(); }
    bool start_object(std::size_t) {
        m_keys.push_back(0);
        return count();
    }
    bool key(Json::string_t&) {
        if (++m_keys.back() > m_keysInOneObject) {
            m_over = true;
        }
        return !m_over;
    }
    bool end_object() {
        m_keys.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return count(); }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    JsonTextExcess excess() const {
        return m_over ? JsonTextExcess::keysInOneObject
                      : (m_count > m_limit ? JsonTextExcess::values : JsonTextExcess::none);
    }

private:
    bool count() { return ++m_count <= m_limit; }

    std::size_t m_limit;
    std::size_t m_keysInOneObject;
    std::size_t m_count = 0;
    std::vector<std::size_t> m_keys; // of each object open, its keys so far
    bool m_over = false;
};

} // namespace

JsonTextExcess jsonTextExcess(std::string_view text, std::size_t limit, std::size_t keysInOneObject) {
    ValueCounter counter(limit, keysInOneObject);
    nlohmann::ordered_json::sax_parse(text, &counter);
    return counter.excess();
}

bool jsonTextHoldsMoreValuesThan(std::string_view text, std::size_t limit, std::size_t keysInOneObject) {
    return jsonTextExcess(text, limit, keysInOneObject) != JsonTextExcess::none;
}

bool jsonNestsDeeperThan(const nlohmann::ordered_json& value, int limit) {
    std::vector<std::pair<const nlohmann::ordered_json*, int>> open{{&value, 0}};
    while (!open.empty()) {
        const auto [node, depth] = open.back();
        open.pop_back();
        if (!node->is_structured()) {
            continue;
        }
        if (depth + 1 > limit) {
            return true;
        }
        for (const auto& child : *node) {
            if (child.is_structured()) {
                open.emplace_back(&child, depth + 1);
            }
        }
    }
    return false;
}

nlohmann::ordered_json parseJsonWithinDepth(std::string_view text, std::string_view what) {
    if (jsonTextNestsDeeperThan(text)) {
        throwNestedTooDeeply(what);
    }
    return nlohmann::ordered_json::parse(text);
}

} // namespace varnel
