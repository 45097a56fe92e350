#include "bridge/json_decode.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace varnel::bridge {

namespace {

using Entries = std::vector<std::pair<const std::string, Json>>;
// Objects with this many keys get an index, so a repeated-key check stays constant time.
constexpr std::size_t kIndexFrom = 16;
// Deeper nesting than this is refused instead of exhausting the worker's stack.
constexpr int kMaxDepth = 512;

[[noreturn]] void fail(const char* what, std::size_t at) {
    throw std::runtime_error(std::string("invalid JSON: ") + what + " at byte " + std::to_string(at));
}

// A strict recursive-descent reader (RFC 8259) that builds the ordered value directly: large replies
// are decoded several times faster than through the generic reader.
class Parser {
public:
    Parser(const char* begin, const char* end) : m_begin(begin), m_p(begin), m_end(end) {}

    Json parseDocument() {
        skipWs();
        Json value = parseValue(0);
        skipWs();
        if (m_p != m_end) {
            fail("trailing characters", offset());
        }
        return value;
    }

private:
    std::size_t offset() const { return static_cast<std::size_t>(m_p - m_begin); }

    void skipWs() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) {
            ++m_p;
        }
    }

    void expectLiteral(const char* word, std::size_t len) {
        if (static_cast<std::size_t>(m_end - m_p) < len || std::memcmp(m_p, word, len) != 0) {
            fail("unexpected literal", offset());
        }
        m_p += len;
    }

    Json parseValue(int depth) {
        if (m_p >= m_end) {
            fail("unexpected end", offset());
        }
        switch (*m_p) {
        case '{':
            return parseObject(depth + 1);
        case '[':
            return parseArray(depth + 1);
        case '"':
            return Json(parseString());
        case 't':
            expectLiteral("true", 4);
            return Json(true);
        case 'f':
            expectLiteral("false", 5);
            return Json(false);
        case 'n':
            expectLiteral("null", 4);
            return Json(nullptr);
        default:
            return parseNumber();
        }
    }

    Json parseObject(int depth) {
        if (depth > kMaxDepth) {
            fail("nesting too deep", offset());
        }
        ++m_p; // '{'
        // Collected with movable keys first: the ordered object's entries hold const keys, which a
        // growing vector would copy again and again for an object of thousands of keys.
        std::vector<std::pair<std::string, Json>> collected;
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;
        skipWs();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return Json::object();
        }
        while (true) {
            skipWs();
            if (m_p >= m_end || *m_p != '"') {
                fail("expected a key", offset());
            }
            std::string key = parseString();
            skipWs();
            if (m_p >= m_end || *m_p != ':') {
                fail("expected ':'", offset());
            }
            ++m_p;
            skipWs();
            Json value = parseValue(depth);
            // A repeated key keeps its first position and takes the last value.
            Json* existing = nullptr;
            if (index) {
                if (auto it = index->find(key); it != index->end()) {
                    existing = &collected[it->second].second;
                }
            } else {
                for (auto& e : collected) {
                    if (e.first == key) {
                        existing = &e.second;
                        break;
                    }
                }
            }
            if (existing) {
                *existing = std::move(value);
            } else {
                if (index) {
                    index->emplace(key, collected.size());
                }
                collected.emplace_back(std::move(key), std::move(value));
                if (!index && collected.size() >= kIndexFrom) {
                    index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
                    index->reserve(collected.size() * 4);
                    for (std::size_t i = 0; i < collected.size(); ++i) {
                        index->emplace(collected[i].first, i);
                    }
                }
            }
            skipWs();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == '}') {
                ++m_p;
                break;
            }
            fail("expected ',' or '}'", offset());
        }
        Json obj = Json::object();
        Entries& entries = static_cast<Entries&>(obj.get_ref<Json::object_t&>());
        entries.reserve(collected.size());
        for (auto& [key, value] : collected) {
            entries.emplace_back(std::move(key), std::move(value));
        }
        return obj;
    }

    Json parseArray(int depth) {
        if (depth > kMaxDepth) {
            fail("nesting too deep", offset());
        }
        ++m_p; // '['
        Json arr = Json::array();
        auto& items = arr.get_ref<Json::array_t&>();
        skipWs();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return arr;
        }
        while (true) {
            skipWs();
            items.push_back(parseValue(depth));
            skipWs();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == ']') {
                ++m_p;
                return arr;
            }
            fail("expected ',' or ']'", offset());
        }
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    unsigned readHex4() {
        if (m_end - m_p < 4) {
            fail("short \\u escape", offset());
        }
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(m_p[i]);
            if (d < 0) {
                fail("bad \\u escape", offset());
            }
            v = v * 16 + static_cast<unsigned>(d);
        }
        m_p += 4;
        return v;
    }

    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // Validates one UTF-8 sequence starting at m_p (a lead byte >= 0x80) and advances past it.
    void skipUtf8Sequence() {
        const auto* u = reinterpret_cast<const unsigned char*>(m_p);
        const std::size_t left = static_cast<std::size_t>(m_end - m_p);
        std::size_t len = 0;
        unsigned cp = 0;
        if (u[0] >= 0xC2 && u[0] <= 0xDF) {
            len = 2;
            cp = u[0] & 0x1F;
        } else if (u[0] >= 0xE0 && u[0] <= 0xEF) {
            len = 3;
            cp = u[0] & 0x0F;
        } else if (u[0] >= 0xF0 && u[0] <= 0xF4) {
            len = 4;
            cp = u[0] & 0x07;
        } else {
            fail("invalid UTF-8", offset());
        }
        if (left < len) {
            fail("truncated UTF-8", offset());
        }
        for (std::size_t i = 1; i < len; ++i) {
            if ((u[i] & 0xC0) != 0x80) {
                fail("invalid UTF-8", offset());
            }
            cp = (cp << 6) | (u[i] & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
            fail("invalid UTF-8", offset());
        }
        m_p += len;
    }

    std::string parseString() {
        ++m_p; // opening quote
        std::string out;
        const char* run = m_p;
        while (true) {
            if (m_p >= m_end) {
                fail("unterminated string", offset());
            }
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                out.append(run, m_p);
                ++m_p;
                return out;
            }
            if (c == '\\') {
                out.append(run, m_p);
                ++m_p;
                if (m_p >= m_end) {
                    fail("unterminated escape", offset());
                }
                const char e = *m_p++;
                switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    unsigned cp = readHex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (m_end - m_p < 6 || m_p[0] != '\\' || m_p[1] != 'u') {
                            fail("lone surrogate", offset());
                        }
                        m_p += 2;
                        const unsigned low = readHex4();
                        if (low < 0xDC00 || low > 0xDFFF) {
                            fail("bad surrogate pair", offset());
                        }
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        fail("lone surrogate", offset());
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    fail("bad escape", offset());
                }
                run = m_p;
                continue;
            }
            if (c < 0x20) {
                fail("control character in string", offset());
            }
            if (c >= 0x80) {
                skipUtf8Sequence();
                continue;
            }
            ++m_p;
        }
    }

    Json parseNumber() {
        const char* start = m_p;
        bool integral = true;
        if (m_p < m_end && *m_p == '-') {
            ++m_p;
        }
        if (m_p >= m_end) {
            fail("bad number", offset());
        }
        if (*m_p == '0') {
            ++m_p;
        } else if (*m_p >= '1' && *m_p <= '9') {
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
                ++m_p;
            }
        } else {
            fail("unexpected character", offset());
        }
        if (m_p < m_end && *m_p == '.') {
            integral = false;
            ++m_p;
            if (m_p >= m_end || *m_p < '0' || *m_p > '9') {
                fail("bad fraction", offset());
            }
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
                ++m_p;
            }
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-')) {
                ++m_p;
            }
            if (m_p >= m_end || *m_p < '0' || *m_p > '9') {
                fail("bad exponent", offset());
            }
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
                ++m_p;
            }
        }
        // Integers stay exact: signed when they fit, else unsigned, else a real (as the generic
        // reader does), so 64-bit ids never pass through a double.
        if (integral) {
            std::int64_t i = 0;
            if (auto r = std::from_chars(start, m_p, i); r.ec == std::errc() && r.ptr == m_p) {
                return Json(i);
            }
            if (*start != '-') {
                std::uint64_t u = 0;
                if (auto r = std::from_chars(start, m_p, u); r.ec == std::errc() && r.ptr == m_p) {
                    return Json(u);
                }
            }
        }
        double d = 0;
        auto r = std::from_chars(start, m_p, d);
        if (r.ptr != m_p || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
            fail("bad number", offset());
        }
        return Json(d);
    }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
};

} // namespace

Json decodeJson(std::string_view text) {
    Parser parser(text.data(), text.data() + text.size());
    return parser.parseDocument();
}

} // namespace varnel::bridge
