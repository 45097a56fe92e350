#include "bridge/json_decode.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QChar>
#include <QStringList>

#include "common/huge_pages.h"
#include "common/worker.h"
#include "models/profile.h"

namespace varnel::bridge {

namespace {

using Entries = std::vector<std::pair<const std::string, Json>>;
// Objects with this many keys get an index, so a repeated-key check stays constant time.
constexpr std::size_t kIndexFrom = 16;
// Deeper nesting than this is refused instead of exhausting the worker's stack.
constexpr int kMaxDepth = 512;
// The shortest text a connection record TrackerInfo::fromJson accepts can have (its required keys
// with empty values).
constexpr std::size_t kShortestConnection = std::char_traits<char>::length(
    R"({"id":"","start":"","metadata":{},"chains":[],"rule":"","rulePayload":""})");
// A connection list this long (some thousands of records) is read on several workers at once.
constexpr std::size_t kSplitFrom = std::size_t(1) << 20;
constexpr std::size_t kRecordsPerChunk = 2000;
// A string this long is reserved up to the end of the input once it has escapes to unfold.
constexpr std::size_t kLongText = 1 << 16;

[[noreturn]] void fail(const char* what, std::size_t at) {
    throw std::runtime_error(std::string("invalid JSON: ") + what + " at byte " + std::to_string(at));
}

// Finds the first byte at or after p that ends a plain run inside a string: a quote, a backslash, a
// control character or a byte of a multi-byte sequence. Eight bytes are tested at a time; in each of
// the masks below a byte can only be marked wrongly above one that is marked rightly, so the lowest
// mark is exact (bytes are read in memory order, low byte first).
static_assert(std::endian::native == std::endian::little,
              "scanPlain reads the lowest address into the low byte");
inline const char* scanPlain(const char* p, const char* end) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t quote = w ^ (ones * '"');
        const std::uint64_t backslash = w ^ (ones * '\\');
        const std::uint64_t mask =
            ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((w - ones * 0x20) & ~w) | w;
        if (const std::uint64_t marked = mask & highs) {
            return p + (std::countr_zero(marked) >> 3);
        }
        p += 8;
    }
    while (p < end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) {
            break;
        }
        ++p;
    }
    return p;
}

// Positions of an object's keys for the repeated-key check once it has many keys: open addressing
// over indices into the reader's entry stack, so no key is copied.
class KeyIndex {
public:
    bool active() const { return !m_slots.empty(); }

    template <typename KeyAt> void build(std::size_t count, const KeyAt& keyAt) {
        std::size_t capacity = 64;
        while (capacity < (count + 1) * 2) {
            capacity *= 2;
        }
        m_slots.assign(capacity, 0);
        m_count = 0;
        for (std::size_t i = 0; i < count; ++i) {
            insertNew(keyAt(i), i);
        }
    }

    // The index of the key, or npos.
    template <typename KeyAt> std::size_t find(std::string_view key, const KeyAt& keyAt) const {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t s = hashOf(key) & mask;; s = (s + 1) & mask) {
            const std::uint32_t slot = m_slots[s];
            if (slot == 0) {
                return npos;
            }
            if (keyAt(slot - 1) == key) {
                return slot - 1;
            }
        }
    }

    template <typename KeyAt> void add(std::string_view key, std::size_t index, const KeyAt& keyAt) {
        if ((m_count + 1) * 2 > m_slots.size()) {
            build(index, keyAt);
        }
        insertNew(key, index);
    }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

    void insertNew(std::string_view key, std::size_t index) {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t s = hashOf(key) & mask;
        while (m_slots[s] != 0) {
            s = (s + 1) & mask;
        }
        m_slots[s] = static_cast<std::uint32_t>(index + 1);
        ++m_count;
    }

    std::vector<std::uint32_t> m_slots;
    std::size_t m_count = 0;
};

// A strict recursive-descent reader (RFC 8259) that builds the ordered value directly: large replies
// are decoded several times faster than through the generic reader. The entries of open objects and
// arrays wait on two stacks shared by every level, so each finished container is allocated once at
// its final size instead of growing.
class Parser {
public:
    Parser(const char* begin, const char* end) : m_begin(begin), m_p(begin), m_end(end) {
        m_members.reserve(64);
        m_items.reserve(64);
    }

    Json parseDocument() {
        skipWs();
        Json value = parseValue(0);
        skipWs();
        if (m_p != m_end) {
            fail("trailing characters", offset());
        }
        return value;
    }

    // The direct way for a "getProxies" reply line: {"method":"getProxies", ..., "data":{"proxies":
    // {...}, "all":[...]}, ...}. The proxy objects go straight into the record's map (their keys
    // moved, not copied) and the names straight into texts. Anything of another shape throws
    // NotDirect, and the caller reads the line the generic way; JSON errors throw as usual.
    struct NotDirect {};

    // Reads the line; `head` receives the top-level entries other than "data".
    ProxiesData parseProxiesReply(Json& head) {
        skipWs();
        if (m_p >= m_end || *m_p != '{') {
            throw NotDirect{};
        }
        ++m_p;
        std::optional<ProxiesData> proxies;
        bool first = true;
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
            if (first) {
                // The core writes the method first; only then is the data known to be proxies.
                if (key != "method" || m_p >= m_end || *m_p != '"' || parseString() != "getProxies") {
                    throw NotDirect{};
                }
                head["method"] = "getProxies";
                first = false;
            } else if (key == "data") {
                if (proxies || m_p >= m_end || *m_p != '{') {
                    throw NotDirect{};
                }
                proxies = parseProxiesData(2);
            } else {
                head[key] = parseValue(1);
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
        skipWs();
        if (m_p != m_end) {
            fail("trailing characters", offset());
        }
        if (!proxies) {
            throw NotDirect{};
        }
        return std::move(*proxies);
    }

    // The direct way for the text of a connections reply: {"connections":[{...}, ...], ...}. Each
    // record goes straight into its TrackerInfo, with no tree between: the values TrackerInfo::fromJson
    // reads are taken where they stand, anything else is read and dropped. Whatever that reading could
    // refuse or read otherwise (a value of another type, a missing field, a number that is no 64-bit
    // integer) throws NotDirect, and the caller reads the text the generic way; JSON errors throw as
    // usual.
    QList<TrackerInfo> parseConnectionsText() {
        skipWs();
        if (m_p >= m_end || *m_p != '{') {
            throw NotDirect{};
        }
        ++m_p;
        QList<TrackerInfo> list;
        skipWs();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
        } else {
            while (true) {
                readKey();
                if (m_key == "connections") {
                    if (peekNull()) {
                        list = QList<TrackerInfo>(); // as if missing
                    } else if (m_p < m_end && *m_p == '[') {
                        list = parseConnectionList();
                    } else {
                        throw NotDirect{};
                    }
                } else {
                    parseValue(1);
                }
                if (endOfContainer('}')) {
                    break;
                }
            }
        }
        skipWs();
        if (m_p != m_end) {
            fail("trailing characters", offset());
        }
        return list;
    }

private:
    // Reads `"key":` into m_key and the white space after the colon.
    void readKey() {
        skipWs();
        if (m_p >= m_end || *m_p != '"') {
            fail("expected a key", offset());
        }
        m_key.clear();
        parseStringInto(m_key);
        skipWs();
        if (m_p >= m_end || *m_p != ':') {
            fail("expected ':'", offset());
        }
        ++m_p;
        skipWs();
    }

    // After a member or item: true at the closing `close` (taken), false at a comma (taken).
    bool endOfContainer(char close) {
        skipWs();
        if (m_p < m_end && *m_p == ',') {
            ++m_p;
            return false;
        }
        if (m_p < m_end && *m_p == close) {
            ++m_p;
            return true;
        }
        fail(close == '}' ? "expected ',' or '}'" : "expected ',' or ']'", offset());
    }

    // A null value is taken and answers true (a reader treats it as a missing key).
    bool peekNull() {
        if (m_p < m_end && *m_p == 'n') {
            expectLiteral("null", 4);
            return true;
        }
        return false;
    }

    QString directText() {
        if (m_p >= m_end || *m_p != '"') {
            throw NotDirect{};
        }
        m_scratch.clear();
        parseStringInto(m_scratch);
        return QString::fromUtf8(m_scratch.data(), static_cast<qsizetype>(m_scratch.size()));
    }

    // A text field: null reads as the default (empty).
    QString directOptionalText() { return peekNull() ? QString() : directText(); }

    std::optional<qint64> directOptionalInt() {
        if (peekNull()) {
            return std::nullopt;
        }
        if (m_p >= m_end || (*m_p != '-' && (*m_p < '0' || *m_p > '9'))) {
            throw NotDirect{};
        }
        const Json number = parseNumber();
        if (!number.is_number_integer() || number.is_number_unsigned()) {
            throw NotDirect{}; // fractions and integers past 64 bits: the generic rules decide
        }
        return number.get<std::int64_t>();
    }

    QStringList directTextList(int depth) {
        if (peekNull()) {
            return {};
        }
        if (m_p >= m_end || *m_p != '[') {
            throw NotDirect{};
        }
        return parseTextList(depth, 0);
    }

    QList<TrackerInfo> parseConnectionList() {
        ++m_p; // '['
        if (static_cast<std::size_t>(m_end - m_p) >= kSplitFrom) {
            if (std::optional<QList<TrackerInfo>> list = parseConnectionsApart()) {
                return std::move(*list);
            }
        }
        QList<TrackerInfo> list;
        // Room for as many records as the rest of the text could hold (each takes more than
        // kShortestConnection bytes), so that the list is never moved while it grows: pages it does
        // not reach are never touched. No large pages here: the system may later fill a large page
        // around the few small ones touched, and most of this room is never used.
        list.reserve(static_cast<qsizetype>(static_cast<std::size_t>(m_end - m_p) / kShortestConnection + 1));
        skipWs();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return list;
        }
        while (true) {
            skipWs();
            list.append(parseConnection(3));
            if (endOfContainer(']')) {
                return list;
            }
        }
    }

    // The records of a long list read on several workers at once (the calling one taking part): the
    // list is first crossed for where each record starts and ends, then each range of records is read
    // by a parser of its own. None (and the position left where it was) when the list is not a plain
    // run of objects or any record is not read the direct way: the caller then reads it in one pass,
    // which refuses or reads otherwise exactly as before.
    std::optional<QList<TrackerInfo>> parseConnectionsApart() {
        const char* const start = m_p;
        std::vector<std::pair<const char*, const char*>> records;
        records.reserve(static_cast<std::size_t>(m_end - m_p) / kShortestConnection / 4 + 1);
        const char* p = m_p;
        auto skipSpace = [&] {
            while (p < m_end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) {
                ++p;
            }
        };
        skipSpace();
        if (p < m_end && *p == ']') {
            return std::nullopt; // empty: the usual way is as quick
        }
        while (true) {
            if (p >= m_end || *p != '{') {
                return std::nullopt;
            }
            const char* const begin = p;
            int depth = 0;
            for (; p < m_end; ++p) {
                const char c = *p;
                if (c == '"') {
                    // To the closing quote, past escaped characters.
                    for (++p; p < m_end && *p != '"'; ++p) {
                        if (*p == '\\') {
                            ++p;
                        }
                    }
                    if (p >= m_end) {
                        return std::nullopt;
                    }
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    if (--depth == 0) {
                        ++p;
                        break;
                    }
                }
            }
            if (depth != 0) {
                return std::nullopt;
            }
            records.emplace_back(begin, p);
            skipSpace();
            if (p < m_end && *p == ',') {
                ++p;
                skipSpace();
                continue;
            }
            if (p < m_end && *p == ']') {
                ++p;
                break;
            }
            return std::nullopt;
        }
        QList<TrackerInfo> list(static_cast<qsizetype>(records.size()));
        TrackerInfo* out = list.data();
        try {
            forChunks(records.size(), kRecordsPerChunk, [&](std::size_t first, std::size_t last) {
                Parser record(records[first].first, records[first].second);
                for (std::size_t i = first; i < last; ++i) {
                    record.m_begin = record.m_p = records[i].first;
                    record.m_end = records[i].second;
                    out[i] = record.parseConnection(3);
                    if (record.m_p != record.m_end) {
                        throw NotDirect{};
                    }
                }
            });
        } catch (...) {
            m_p = start;
            return std::nullopt;
        }
        m_p = p;
        return list;
    }

    TrackerInfo parseConnection(int depth) {
        if (m_p >= m_end || *m_p != '{') {
            throw NotDirect{};
        }
        ++m_p;
        TrackerInfo info;
        bool hasId = false, hasStart = false, hasMetadata = false, hasChains = false, hasRule = false,
             hasRulePayload = false;
        QString start;
        skipWs();
        if (m_p < m_end && *m_p == '}') {
            throw NotDirect{};
        }
        while (true) {
            readKey();
            const std::string_view key = m_key;
            if (key == "id") {
                hasId = !peekNull();
                info.id = hasId ? directText() : QString();
            } else if (key == "upload") {
                info.upload = directOptionalInt().value_or(0);
            } else if (key == "download") {
                info.download = directOptionalInt().value_or(0);
            } else if (key == "start") {
                hasStart = !peekNull();
                start = hasStart ? directText() : QString();
            } else if (key == "metadata") {
                hasMetadata = !peekNull();
                info.metadata = hasMetadata ? parseMetadata(depth + 1) : Metadata();
            } else if (key == "chains") {
                hasChains = !peekNull();
                info.chains = hasChains ? directTextList(depth + 1) : QStringList();
            } else if (key == "rule") {
                hasRule = !peekNull();
                info.rule = hasRule ? directText() : QString();
            } else if (key == "rulePayload") {
                hasRulePayload = !peekNull();
                info.rulePayload = hasRulePayload ? directText() : QString();
            } else if (key == "downloadSpeed") {
                info.downloadSpeed = directOptionalInt();
            } else if (key == "uploadSpeed") {
                info.uploadSpeed = directOptionalInt();
            } else {
                parseValue(depth);
            }
            if (endOfContainer('}')) {
                break;
            }
        }
        if (!hasId || !hasStart || !hasMetadata || !hasChains || !hasRule || !hasRulePayload) {
            throw NotDirect{};
        }
        try {
            info.start = parseIsoDateTime(start, "start");
        } catch (const JsonReadError&) {
            throw NotDirect{};
        }
        return info;
    }

    Metadata parseMetadata(int depth) {
        if (m_p >= m_end || *m_p != '{') {
            throw NotDirect{};
        }
        if (depth > kMaxDepth) {
            fail("nesting too deep", offset());
        }
        ++m_p;
        Metadata m;
        skipWs();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return m;
        }
        while (true) {
            readKey();
            const std::string_view key = m_key;
            if (key == "uid") {
                m.uid = directOptionalInt().value_or(0);
            } else if (key == "network") {
                m.network = directOptionalText();
            } else if (key == "sourceIP") {
                m.sourceIP = directOptionalText();
            } else if (key == "sourcePort") {
                m.sourcePort = directOptionalText();
            } else if (key == "destinationIP") {
                m.destinationIP = directOptionalText();
            } else if (key == "destinationPort") {
                m.destinationPort = directOptionalText();
            } else if (key == "host") {
                m.host = directOptionalText();
            } else if (key == "dnsMode") {
                if (peekNull()) {
                    m.dnsMode = std::nullopt;
                } else {
                    if (m_p >= m_end || *m_p != '"') {
                        throw NotDirect{};
                    }
                    m_scratch.clear();
                    parseStringInto(m_scratch);
                    m.dnsMode = enumFromStored<DnsMode>(std::string_view(m_scratch));
                    if (!m.dnsMode) {
                        throw NotDirect{};
                    }
                }
            } else if (key == "process") {
                m.process = directOptionalText();
            } else if (key == "processPath") {
                m.processPath = directOptionalText();
            } else if (key == "remoteDestination") {
                m.remoteDestination = directOptionalText();
            } else if (key == "sourceGeoIP") {
                m.sourceGeoIP = directTextList(depth + 1);
            } else if (key == "destinationGeoIP") {
                m.destinationGeoIP = directTextList(depth + 1);
            } else if (key == "destinationIPASN") {
                m.destinationIPASN = directOptionalText();
            } else if (key == "sourceIPASN") {
                m.sourceIPASN = directOptionalText();
            } else if (key == "specialRules") {
                m.specialRules = directOptionalText();
            } else if (key == "specialProxy") {
                m.specialProxy = directOptionalText();
            } else {
                parseValue(depth);
            }
            if (endOfContainer('}')) {
                return m;
            }
        }
    }

    // The data object of a proxies reply at `depth`: "proxies" an object, "all" a list of texts;
    // other keys are read and ignored, as ProxiesData::fromJson ignores them.
    ProxiesData parseProxiesData(int depth) {
        ++m_p; // '{'
        std::optional<ProxiesData::ProxyMap> map;
        std::optional<QStringList> all;
        skipWs();
        if (m_p < m_end && *m_p == '}') {
            throw NotDirect{};
        }
        while (true) {
            readKey();
            const std::string& key = m_key;
            // A repeated key takes its last value, as in the generic reading.
            if (key == "proxies") {
                if (m_p >= m_end || *m_p != '{') {
                    throw NotDirect{};
                }
                map = parseProxyMap(depth + 1);
            } else if (key == "all") {
                if (m_p >= m_end || *m_p != '[') {
                    throw NotDirect{};
                }
                // The core lists every name of the map, which it writes first.
                all = parseTextList(depth + 1, map ? map->size() : 0);
            } else {
                parseValue(depth);
            }
            if (endOfContainer('}')) {
                break;
            }
        }
        if (!map || !all) {
            throw NotDirect{};
        }
        return ProxiesData(std::move(*map), std::move(*all));
    }

    ProxiesData::ProxyMap parseProxyMap(int depth) {
        if (depth > kMaxDepth) {
            fail("nesting too deep", offset());
        }
        ++m_p; // '{'
        ProxiesData::ProxyMap map;
        skipWs();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return map;
        }
        while (true) {
            readKey();
            std::string key = std::move(m_key);
            Json value = parseValue(depth);
            map.insert_or_assign(std::move(key), std::move(value));
            if (endOfContainer('}')) {
                return map;
            }
        }
    }

    QStringList parseTextList(int depth, std::size_t expected) {
        if (depth > kMaxDepth) {
            fail("nesting too deep", offset());
        }
        ++m_p; // '['
        QStringList list;
        list.reserve(static_cast<qsizetype>(expected));
        skipWs();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return list;
        }
        while (true) {
            skipWs();
            if (m_p >= m_end || *m_p != '"') {
                // Not a text: the generic reading refuses it with its own error.
                throw NotDirect{};
            }
            m_scratch.clear();
            parseStringInto(m_scratch);
            list.append(QString::fromUtf8(m_scratch.data(), static_cast<qsizetype>(m_scratch.size())));
            if (endOfContainer(']')) {
                return list;
            }
        }
    }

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
            return parseStringValue();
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
        skipWs();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return Json::object();
        }
        const std::size_t base = m_members.size();
        const auto keyAt = [this, base](std::size_t i) -> std::string_view {
            return m_members[base + i].first;
        };
        KeyIndex index;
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
            const std::size_t count = m_members.size() - base;
            std::size_t existing = KeyIndex::npos;
            if (index.active()) {
                existing = index.find(key, keyAt);
            } else {
                for (std::size_t i = base; i < m_members.size(); ++i) {
                    if (m_members[i].first == key) {
                        existing = i - base;
                        break;
                    }
                }
            }
            if (existing != KeyIndex::npos) {
                m_members[base + existing].second = std::move(value);
            } else {
                m_members.emplace_back(std::move(key), std::move(value));
                if (index.active()) {
                    index.add(m_members.back().first, count, keyAt);
                } else if (count + 1 >= kIndexFrom) {
                    index.build(count + 1, keyAt);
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
        entries.reserve(m_members.size() - base);
        for (auto it = m_members.begin() + static_cast<std::ptrdiff_t>(base); it != m_members.end(); ++it) {
            entries.emplace_back(std::move(it->first), std::move(it->second));
        }
        m_members.erase(m_members.begin() + static_cast<std::ptrdiff_t>(base), m_members.end());
        return obj;
    }

    Json parseArray(int depth) {
        if (depth > kMaxDepth) {
            fail("nesting too deep", offset());
        }
        ++m_p; // '['
        skipWs();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return Json::array();
        }
        const std::size_t base = m_items.size();
        while (true) {
            skipWs();
            m_items.push_back(parseValue(depth));
            skipWs();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == ']') {
                ++m_p;
                break;
            }
            fail("expected ',' or ']'", offset());
        }
        Json arr = Json::array();
        auto& items = arr.get_ref<Json::array_t&>();
        items.reserve(m_items.size() - base);
        std::move(m_items.begin() + static_cast<std::ptrdiff_t>(base), m_items.end(),
                  std::back_inserter(items));
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(base), m_items.end());
        return arr;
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
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
            fail("invalid UTF-8", offset());
        }
        m_p += len;
    }

    Json parseStringValue() {
        Json value(Json::value_t::string);
        parseStringInto(value.get_ref<std::string&>());
        return value;
    }

    std::string parseString() {
        std::string out;
        parseStringInto(out);
        return out;
    }

    // Reads the string at m_p (its opening quote) into `out`, which is empty.
    void parseStringInto(std::string& out) {
        ++m_p; // opening quote
        const char* run = m_p;
        while (true) {
            m_p = scanPlain(m_p, m_end);
            if (m_p >= m_end) {
                fail("unterminated string", offset());
            }
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                out.append(run, m_p);
                ++m_p;
                return;
            }
            if (c == '\\') {
                out.append(run, m_p);
                if (out.size() >= kLongText && out.capacity() < out.size() + kLongText) {
                    // A long text full of escapes (a JSON text carried in a string): grown by
                    // doubling it would be copied a dozen times; the rest of the input bounds it.
                    out.reserve(out.size() + static_cast<std::size_t>(m_end - m_p));
                    adviseHugePages(out.data(), out.capacity());
                }
                ++m_p;
                appendEscape(out);
                run = m_p;
                continue;
            }
            if (c < 0x20) {
                fail("control character in string", offset());
            }
            skipUtf8Sequence();
        }
    }

    void appendEscape(std::string& out) {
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
    // Entries of the objects and arrays being read, innermost last.
    std::vector<std::pair<std::string, Json>> m_members;
    std::vector<Json> m_items;
    std::string m_scratch;
    std::string m_key;
};

// The length of the UTF-8 sequence at p that encodes one valid code point, with the code point;
// 0 when the bytes there are not one.
std::size_t decodeOne(const unsigned char* p, const unsigned char* end, char32_t& cp) {
    if (p >= end) {
        return 0;
    }
    std::size_t len = 0;
    if (p[0] < 0x80) {
        cp = p[0];
        return 1;
    }
    if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        len = 2;
        cp = p[0] & 0x1F;
    } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        len = 3;
        cp = p[0] & 0x0F;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        len = 4;
        cp = p[0] & 0x07;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < len) {
        return 0;
    }
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
        return 0;
    }
    return len;
}

// Reads a "getProxies" reply ahead: the generic way, then its data as the proxies record.
DecodedReply readGeneric(std::string_view line, const std::function<bool(const QString&)>& wantsProxies) {
    Json json = decodeJson(line);
    if (!json.is_object()) {
        throw std::runtime_error("a reply line must be a JSON object");
    }
    DecodedReply reply{ActionResult::fromJson(std::move(json)), std::nullopt};
    const ActionResult& r = reply.result;
    if (r.method != ActionMethod::getProxies || !r.id || r.id->isEmpty() || !wantsProxies ||
        !wantsProxies(*r.id) || !r.data.json().is_object()) {
        return reply;
    }
    // The reply is ours alone: its data is taken over. A refused read throws before anything moves,
    // and the data goes back for the caller's own read to refuse.
    Json data = std::move(const_cast<Json&>(r.data.json()));
    try {
        reply.proxies = ProxiesData::fromJson(std::move(data));
        reply.result.data = JsonValue(Json::object());
    } catch (const JsonReadError&) {
        reply.result.data = JsonValue(std::move(data));
    }
    return reply;
}

} // namespace

Json decodeJson(std::string_view text) {
    Parser parser(text.data(), text.data() + text.size());
    return parser.parseDocument();
}

QList<TrackerInfo> decodeConnectionsText(std::string_view text) {
    try {
        Parser parser(text.data(), text.data() + text.size());
        return parser.parseConnectionsText();
    } catch (const Parser::NotDirect&) {
    }
    const Json data = decodeJson(text);
    const Json& obj = json::requireObject(data, "connections reply");
    QList<TrackerInfo> list;
    if (const Json* connections = json::field(obj, "connections")) {
        if (!connections->is_array()) {
            json::fail("connections", "a list", *connections);
        }
        list.reserve(static_cast<qsizetype>(connections->size()));
        for (const auto& item : *connections) {
            list.append(TrackerInfo::fromJson(item));
        }
    }
    return list;
}

std::string_view trimLine(std::string_view line) {
    auto* begin = reinterpret_cast<const unsigned char*>(line.data());
    auto* end = begin + line.size();
    if (end - begin >= 3 && begin[0] == 0xEF && begin[1] == 0xBB && begin[2] == 0xBF) {
        begin += 3;
    }
    char32_t cp = 0;
    while (begin < end) {
        const std::size_t len = decodeOne(begin, end, cp);
        if (len == 0 || !QChar::isSpace(cp)) {
            break;
        }
        begin += len;
    }
    while (end > begin) {
        // The last sequence starts at the last byte that is not a continuation byte.
        const unsigned char* start = end - 1;
        while (start > begin && end - start < 4 && (*start & 0xC0) == 0x80) {
            --start;
        }
        if (decodeOne(start, end, cp) != static_cast<std::size_t>(end - start) || !QChar::isSpace(cp)) {
            break;
        }
        end = start;
    }
    return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}

std::size_t utf16Length(std::string_view utf8) {
    // One unit per sequence (every byte that is not a continuation byte 10xxxxxx), two for
    // four-byte ones (lead byte 11110xxx); eight bytes at a time.
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    std::size_t units = 0;
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t continuation = w & ~(w << 1) & highs;
        const std::uint64_t fourByteLead = w & (w << 1) & (w << 2) & (w << 3) & highs;
        units += 8 - static_cast<std::size_t>(std::popcount(continuation)) +
                 static_cast<std::size_t>(std::popcount(fourByteLead));
        p += 8;
    }
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        units += static_cast<std::size_t>((c & 0xC0) != 0x80) + static_cast<std::size_t>(c >= 0xF0);
    }
    return units;
}

bool decodesOnWorker(std::string_view trimmedLine) {
    // A UTF-8 sequence of n bytes makes at least n/3 units, so only lines between one and three
    // times the limit in bytes need counting.
    const std::size_t bytes = trimmedLine.size();
    return bytes >= 3 * kWorkerDecodeFrom ||
           (bytes >= kWorkerDecodeFrom && utf16Length(trimmedLine) >= kWorkerDecodeFrom);
}

DecodedReply decodeReply(std::string_view line, const std::function<bool(const QString&)>& wantsProxies) {
    if (wantsProxies) {
        try {
            Parser parser(line.data(), line.data() + line.size());
            Json head = Json::object();
            ProxiesData proxies = parser.parseProxiesReply(head);
            ActionResult result = ActionResult::fromJson(std::move(head));
            if (result.method == ActionMethod::getProxies && result.id && !result.id->isEmpty() &&
                wantsProxies(*result.id)) {
                result.data = JsonValue(Json::object());
                return DecodedReply{std::move(result), std::move(proxies)};
            }
        } catch (const Parser::NotDirect&) {
        } catch (const JsonReadError&) {
            // The generic reading decides what becomes of the line.
        }
    }
    return readGeneric(line, wantsProxies);
}

} // namespace varnel::bridge
