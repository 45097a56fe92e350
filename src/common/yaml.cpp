#include "common/yaml.h"

#include "common/json_depth.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace varnel {

namespace {

using Json = nlohmann::ordered_json;

// Decodes one UTF-8 code point at i (advancing i); a byte that does not start a valid sequence comes
// back as itself.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int extra = c < 0x80             ? 0
                      : (c & 0xE0) == 0xC0 ? 1
                      : (c & 0xF0) == 0xE0 ? 2
                      : (c & 0xF8) == 0xF0 ? 3
                                           : -1;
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
// literally, that would break a line, or that a strict reader refuses outright as outside the
// printable set: control characters (tab aside), DEL, the C1 controls (NEL among them), the Unicode
// line and paragraph separators, the byte-order mark and the non-characters U+FFFE and U+FFFF.
bool needsEscape(char32_t cp) {
    return (cp < 0x20 && cp != '\t') || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF;
}

// How a byte is treated inside a double-quoted scalar: ASCII that is written as it is, ASCII that
// needs an escape, and the lead (or stray) bytes above ASCII, which are decoded to decide.
enum ByteClass : unsigned char { kPlain, kEscape, kWide };

constexpr std::array<unsigned char, 256> makeByteClasses() {
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        classes[static_cast<std::size_t>(c)] = c >= 0x80                              ? kWide
                                               : (c < 0x20 && c != '\t') || c == 0x7F ? kEscape
                                               : c == '"' || c == '\\'                ? kEscape
                                                                                      : kPlain;
    }
    return classes;
}

constexpr std::array<unsigned char, 256> kByteClasses = makeByteClasses();

ByteClass byteClass(char c) {
    return static_cast<ByteClass>(kByteClasses[static_cast<unsigned char>(c)]);
}

// Whether a decoded code point is written as an escape inside double quotes. A code point above
// ASCII can still decode to a quote or backslash (an overlong form); it is escaped like the byte.
bool escapedInQuotes(char32_t cp) {
    return cp == '\\' || cp == '"' || needsEscape(cp);
}

// Scans for the characters of needsEscape; lineFeedToo=false lets line feeds through.
bool hasSpecialCharacters(std::string_view s, bool lineFeedToo) {
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        switch (byteClass(c)) {
        case kPlain:
            ++i;
            break;
        case kEscape:
            if (c != '"' && c != '\\' && (lineFeedToo || c != '\n')) {
                return true;
            }
            ++i;
            break;
        case kWide: {
            const char32_t cp = nextCodePoint(s, i);
            if (needsEscape(cp) && (lineFeedToo || cp != '\n')) {
                return true;
            }
            break;
        }
        }
    }
    return false;
}

void appendHex(std::string& out, unsigned value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char buffer[8];
    for (int i = digits - 1; i >= 0; --i) {
        buffer[i] = kDigits[value & 0xF];
        value >>= 4;
    }
    out.append(buffer, static_cast<std::size_t>(digits));
}

void appendEscape(std::string& out, char32_t cp) {
    switch (cp) {
    case '\\':
        out += "\\\\";
        break;
    case '"':
        out += "\\\"";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    default:
        if (cp <= 0xFF) {
            out += "\\x";
            appendHex(out, static_cast<unsigned>(cp), 2);
        } else {
            out += "\\u";
            appendHex(out, static_cast<unsigned>(cp), 4);
        }
    }
}

// Backslash and double quote are escaped as always; the characters of needsEscape get YAML escapes.
// Runs of characters written as they are go out in one append.
void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size();) {
        switch (byteClass(s[i])) {
        case kPlain:
            ++i;
            break;
        case kEscape:
            out.append(s.data() + run, i - run);
            appendEscape(out, static_cast<unsigned char>(s[i]));
            run = ++i;
            break;
        case kWide: {
            const std::size_t start = i;
            const char32_t cp = nextCodePoint(s, i);
            if (escapedInQuotes(cp)) {
                out.append(s.data() + run, start - run);
                appendEscape(out, cp);
                run = i;
            }
            break;
        }
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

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
    // The usual rule names a space only; a tab after the indicator starts a list item or an explicit
    // key just the same.
    if (k.size() >= 2 && (k[0] == '-' || k[0] == '?') && (k[1] == ' ' || k[1] == '\t')) {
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
    return hasSpecialCharacters(key, true);
}

// Appends the document to one buffer. Every node writes its first line where the cursor is (after
// "key: ", "- " or an indentation) and each further line after a line feed and the indentation it is
// given, so nothing is built twice or copied again per level of nesting.
class Writer {
public:
    // In bytes of the written key, which are at least as many as its characters.
    static constexpr std::size_t kMaxImplicitKeyLength = 1024;

    explicit Writer(std::string& out) : out_(out) {}

    void node(const Json& value, std::size_t indent) {
        switch (value.type()) {
        case Json::value_t::object:
            enter();
            map(value.get_ref<const Json::object_t&>(), indent);
            --depth_;
            break;
        case Json::value_t::array:
            enter();
            list(value.get_ref<const Json::array_t&>(), indent);
            --depth_;
            break;
        case Json::value_t::string:
            text(value.get_ref<const std::string&>(), indent);
            break;
        case Json::value_t::boolean:
            out_ += value.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::null:
            out_ += "null";
            break;
        case Json::value_t::number_integer:
            integer(value.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            integer(value.get<std::uint64_t>());
            break;
        case Json::value_t::number_float:
            floating(value);
            break;
        default:
            throw std::invalid_argument("Yaml.encode: value has no JSON form");
        }
    }

private:
    void enter() {
        if (++depth_ > kMaxJsonDepth) {
            throwNestedTooDeeply("The YAML document");
        }
    }

    void newLine(std::size_t indent) {
        out_ += '\n';
        out_.append(indent, ' ');
    }

    static bool isBlockCollection(const Json& value) {
        return (value.is_object() || value.is_array()) && !value.empty();
    }

    void key(const std::string& k) {
        if (keyNeedsQuotes(k)) {
            appendQuoted(out_, k);
        } else {
            out_ += k;
        }
    }

    void map(const Json::object_t& entries, std::size_t indent) {
        if (entries.empty()) {
            out_ += "{}";
            return;
        }
        bool first = true;
        for (const auto& [k, child] : entries) {
            if (!first) {
                newLine(indent);
            }
            first = false;
            const std::size_t keyStart = out_.size();
            key(k);
            if (out_.size() - keyStart > kMaxImplicitKeyLength) {
                // Readers take a key without "? " only within 1024 characters of its line: a longer
                // one goes in the explicit form, its value on the next line after ": ".
                out_.insert(keyStart, "? ");
                newLine(indent);
            }
            if (isBlockCollection(child)) {
                out_ += ':';
                newLine(indent + 2);
            } else {
                out_ += ": ";
            }
            node(child, indent + 2);
        }
    }

    void list(const Json::array_t& items, std::size_t indent) {
        if (items.empty()) {
            out_ += "[]";
            return;
        }
        bool first = true;
        for (const Json& item : items) {
            if (!first) {
                newLine(indent);
            }
            first = false;
            out_ += "- ";
            node(item, indent + 2);
        }
    }

    void text(const std::string& s, std::size_t indent) {
        if (s.empty()) {
            out_ += "\"\"";
            return;
        }
        if (s.find('\n') == std::string::npos || hasSpecialCharacters(s, false)) {
            appendQuoted(out_, s);
            return;
        }
        // A literal block. "|" keeps one final line feed, "|-" none, "|+" all of them (needed when
        // the text ends in more than one); an indentation indicator is needed when the first line
        // with content starts with a blank: a reader would otherwise take a space as indentation, and
        // a strict one refuses a tab where it looks for the indentation.
        const bool endsWithLineFeed = s.back() == '\n';
        const std::string_view body(s.data(), endsWithLineFeed ? s.size() - 1 : s.size());
        out_ += '|';
        const std::size_t firstContent = s.find_first_not_of('\n');
        if (firstContent != std::string::npos && (s[firstContent] == ' ' || s[firstContent] == '\t')) {
            out_ += '2';
        }
        if (!endsWithLineFeed) {
            out_ += '-';
        } else if (body.empty() || body.back() == '\n') {
            out_ += '+';
        }
        std::size_t start = 0;
        for (;;) {
            newLine(indent);
            const std::size_t end = body.find('\n', start);
            if (end == std::string_view::npos) {
                out_.append(body.substr(start));
                return;
            }
            out_.append(body.substr(start, end - start));
            start = end + 1;
        }
    }

    template <typename T> void integer(T value) {
        char buffer[24];
        const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, static_cast<std::size_t>(end - buffer));
    }

    void floating(const Json& value) {
        const double d = value.get<double>();
        if (std::isnan(d)) {
            out_ += ".nan";
        } else if (std::isinf(d)) {
            out_ += d > 0 ? ".inf" : "-.inf";
        } else {
            out_ += value.dump();
        }
    }

    std::string& out_;
    int depth_ = 0;
};

} // namespace

std::string Yaml::encode(const nlohmann::ordered_json& value) const {
    std::string out;
    // Growth by doubling from here costs far less than the writing itself.
    out.reserve(64 * 1024);
    Writer(out).node(value, 0);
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
