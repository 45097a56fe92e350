#include "common/yaml.h"

#include <cmath>
#include <string_view>
#include <stdexcept>
#include <vector>

namespace varnel {

namespace {

using Json = nlohmann::ordered_json;
using Lines = std::vector<std::string>;

const std::string kIndent = "  ";

// Decodes one UTF-8 code point at i (advancing i); a byte that does not start a valid sequence comes
// back as itself.
char32_t nextCodePoint(const std::string& s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra <= 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return c;
    }
    char32_t cp = c & (0x7F >> (extra + 1));
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// Characters a YAML reader would not give back unchanged from a double-quoted scalar written
// literally, or that would break a line: control characters (tab aside), DEL, NEL, the Unicode line
// and paragraph separators and the byte-order mark.
bool needsEscape(char32_t cp) {
    return (cp < 0x20 && cp != '\t') || cp == 0x7F || cp == 0x85 || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF;
}

bool hasSpecialCharacters(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        if (needsEscape(nextCodePoint(s, i))) {
            return true;
        }
    }
    return false;
}

bool hasControlOtherThanLineFeed(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const char32_t cp = nextCodePoint(s, i);
        if (cp != '\n' && needsEscape(cp)) {
            return true;
        }
    }
    return false;
}

std::string hex(unsigned value, int digits) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return out;
}

// Backslash and double quote are escaped as always; the characters of needsEscape get YAML escapes.
std::string quote(const std::string& s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        const char32_t cp = nextCodePoint(s, i);
        switch (cp) {
        case '\\':
            out += "\\\\";
            continue;
        case '"':
            out += "\\\"";
            continue;
        default:
            break;
        }
        if (!needsEscape(cp)) {
            out.append(s, start, i - start);
            continue;
        }
        switch (cp) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += cp <= 0xFF ? "\\x" + hex(static_cast<unsigned>(cp), 2) : "\\u" + hex(static_cast<unsigned>(cp), 4);
        }
    }
    out += '"';
    return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// -?(\d+(\.\d+)?|\.\d+) over the whole key.
bool looksLikeNumber(const std::string& k) {
    std::size_t i = (!k.empty() && k[0] == '-') ? 1 : 0;
    const std::size_t intStart = i;
    while (i < k.size() && isDigit(k[i])) {
        ++i;
    }
    const bool hasInt = i > intStart;
    if (i == k.size()) {
        return hasInt;
    }
    if (k[i] != '.') {
        return false;
    }
    ++i;
    const std::size_t fracStart = i;
    while (i < k.size() && isDigit(k[i])) {
        ++i;
    }
    return i == k.size() && i > fracStart;
}

// The usual plain-key test, by hand for speed (a large configuration has many keys):
// ^(true|false|null|~|\?|:|-)$ | ^\s+ | \s+$ | \n | \r | ^[{}\[\]>,&*#|@%] | ^-?(\d+(\.\d+)?|\.\d+)$ |
// ^(- |\? ) | :\s*$ | :\s+\S | \s+#
bool matchesUsualQuoteRule(const std::string& k) {
    if (k == "true" || k == "false" || k == "null" || k == "~" || k == "?" || k == ":" || k == "-") {
        return true;
    }
    if (k.empty()) {
        return false;
    }
    if (isSpace(k.front()) || isSpace(k.back()) || k.back() == ':') {
        return true;
    }
    if (k.find_first_of("\n\r") != std::string::npos) {
        return true;
    }
    if (std::string_view("{}[]>,&*#|@%").find(k.front()) != std::string_view::npos) {
        return true;
    }
    if (looksLikeNumber(k)) {
        return true;
    }
    if (k.size() >= 2 && (k[0] == '-' || k[0] == '?') && k[1] == ' ') {
        return true;
    }
    for (std::size_t i = 0; i < k.size(); ++i) {
        if (k[i] == ':' && i + 1 < k.size() && isSpace(k[i + 1])) {
            std::size_t j = i + 1;
            while (j < k.size() && isSpace(k[j])) {
                ++j;
            }
            if (j < k.size()) {
                return true; // ":" then blanks then something
            }
        }
        if (k[i] == '#' && i > 0 && isSpace(k[i - 1])) {
            return true;
        }
    }
    return false;
}

bool keyNeedsQuotes(const std::string& key) {
    if (matchesUsualQuoteRule(key)) {
        return true;
    }
    // Beyond the usual set: keys a plain scalar cannot carry at all (empty, tag, quote and reserved
    // indicators, document markers, control characters) and the merge key.
    if (key.empty() || key == "<<" || std::string_view("!'\"`").find(key.front()) != std::string_view::npos) {
        return true;
    }
    for (const char* marker : {"---", "..."}) {
        if (key.rfind(marker, 0) == 0 && (key.size() == 3 || isSpace(key[3]))) {
            return true;
        }
    }
    return hasSpecialCharacters(key);
}

std::string writeKey(const std::string& key) { return keyNeedsQuotes(key) ? quote(key) : key; }

Lines splitLines(const std::string& s) {
    Lines out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = s.find('\n', start);
        if (end == std::string::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
}

Lines encodeText(const std::string& s) {
    if (s.empty()) {
        return {"\"\""};
    }
    if (s.find('\n') == std::string::npos || hasControlOtherThanLineFeed(s)) {
        return {quote(s)};
    }
    // A literal block. "|" keeps one final line feed, "|-" none, "|+" all of them (needed when the
    // text ends in more than one); an indentation indicator is needed when the first line with
    // content starts with a blank, since a reader would otherwise take that blank as indentation.
    const bool endsWithLineFeed = s.back() == '\n';
    const std::string body = endsWithLineFeed ? s.substr(0, s.size() - 1) : s;
    std::string header = "|";
    const std::size_t firstContent = s.find_first_not_of('\n');
    if (firstContent != std::string::npos && s[firstContent] == ' ') {
        header += "2";
    }
    if (!endsWithLineFeed) {
        header += "-";
    } else if (body.empty() || body.back() == '\n') {
        header += "+";
    }
    Lines lines{header};
    for (auto& line : splitLines(body)) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string encodeNumber(const Json& value) {
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isnan(d)) {
            return ".nan";
        }
        if (std::isinf(d)) {
            return d > 0 ? ".inf" : "-.inf";
        }
    }
    return value.dump();
}

Lines encodeNode(const Json& value);

bool isBlockCollection(const Json& value) {
    return (value.is_object() || value.is_array()) && !value.empty();
}

Lines encodeMap(const Json& map) {
    if (map.empty()) {
        return {"{}"};
    }
    Lines out;
    for (const auto& [key, child] : map.items()) {
        const std::string k = writeKey(key);
        Lines value = encodeNode(child);
        if (isBlockCollection(child)) {
            out.push_back(k + ":");
            for (const auto& line : value) {
                out.push_back(kIndent + line);
            }
        } else {
            out.push_back(k + ": " + value.front());
            for (std::size_t i = 1; i < value.size(); ++i) {
                out.push_back(kIndent + value[i]);
            }
        }
    }
    return out;
}

Lines encodeList(const Json& list) {
    if (list.empty()) {
        return {"[]"};
    }
    Lines out;
    for (const auto& item : list) {
        Lines value = encodeNode(item);
        out.push_back("- " + value.front());
        for (std::size_t i = 1; i < value.size(); ++i) {
            out.push_back(kIndent + value[i]);
        }
    }
    return out;
}

Lines encodeNode(const Json& value) {
    switch (value.type()) {
    case Json::value_t::object:
        return encodeMap(value);
    case Json::value_t::array:
        return encodeList(value);
    case Json::value_t::string:
        return encodeText(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return {value.get<bool>() ? "true" : "false"};
    case Json::value_t::null:
        return {"null"};
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return {encodeNumber(value)};
    default:
        throw std::invalid_argument("Yaml.encode: value has no JSON form");
    }
}

} // namespace

std::string Yaml::encode(const nlohmann::ordered_json& value) const {
    const Lines lines = encodeNode(value);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += '\n';
        }
        out += lines[i];
    }
    out += '\n';
    return out;
}

QString Yaml::encodeToQString(const nlohmann::ordered_json& value) const {
    return QString::fromStdString(encode(value));
}

Yaml& yaml() {
    static Yaml instance;
    return instance;
}

} // namespace varnel
