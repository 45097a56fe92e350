#include "common/json_parse.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <utility>
#include <vector>

namespace varnel {

namespace {

using Json = nlohmann::ordered_json;

// Notes the texts the top-level object holds under the wanted keys; nothing else is kept.
class TopLevelTexts {
public:
    explicit TopLevelTexts(std::initializer_list<std::string_view> keys)
        : m_keys(keys), m_found(keys.size()) {}

    bool null() { return value(std::nullopt); }
    bool boolean(bool) { return value(std::nullopt); }
    bool number_integer(Json::number_integer_t) { return value(std::nullopt); }
    bool number_unsigned(Json::number_unsigned_t) { return value(std::nullopt); }
    bool number_float(Json::number_float_t, const Json::string_t&) { return value(std::nullopt); }
    bool string(Json::string_t& text) { return value(&text); }
    bool binary(Json::binary_t&) { return value(std::nullopt); }
    bool start_object(std::size_t) {
        if (m_depth == 0) {
            m_isObject = true;
        } else {
            value(std::nullopt);
        }
        ++m_depth;
        return true;
    }
    bool key(Json::string_t& key) {
        m_wanted = -1;
        if (m_depth == 1) {
            for (std::size_t i = 0; i < m_keys.size(); ++i) {
                if (m_keys.begin()[i] == key) {
                    m_wanted = static_cast<int>(i);
                    break;
                }
            }
        }
        return true;
    }
    bool end_object() {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) {
        value(std::nullopt);
        ++m_depth;
        return true;
    }
    bool end_array() {
        --m_depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    std::optional<std::string> first() const {
        if (!m_isObject) {
            return std::nullopt;
        }
        for (const std::optional<std::string>& found : m_found) {
            if (found) {
                return found;
            }
        }
        return std::nullopt;
    }

private:
    // A value at the top level's depth under a wanted key: the last one stands, as in the parsed value.
    bool value(std::optional<Json::string_t*> text) {
        if (m_depth == 1 && m_wanted >= 0) {
            m_found[static_cast<std::size_t>(m_wanted)] =
                text ? std::optional<std::string>(std::move(**text)) : std::nullopt;
            m_wanted = -1;
        }
        return true;
    }

    std::initializer_list<std::string_view> m_keys;
    std::vector<std::optional<std::string>> m_found;
    int m_depth = 0;
    int m_wanted = -1;
    bool m_isObject = false;
};

} // namespace

std::optional<std::string> topLevelText(std::string_view text, std::initializer_list<std::string_view> keys) {
    TopLevelTexts texts(keys);
    if (!Json::sax_parse(text, &texts)) {
        return std::nullopt;
    }
    return texts.first();
}

} // namespace varnel
