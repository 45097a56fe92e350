/*
 * Checks the YAML encoder by writing JSON values and reading the text back, then checks the guards
 * that measure JSON and YAML text for depth, number of values, alias expansion and top-level keys.
 * The encoder tests mostly go through encodeAndCheck, which encodes a value, reads the text with
 * yaml-cpp and then with libyaml, compares both results with the input and returns the text, so
 * that a test can also compare it literally. The guard tests are mostly tables of a text, a limit
 * or expected count, and the answer. Random inputs come from generators with fixed seeds, so a
 * failing case comes up again on the next run.
 */
#include "common/errors.h"
#include "common/json_depth.h"
#include "common/yaml.h"
#include "common/yaml_aliases.h"
#include "common/yaml_top_keys.h"
#include "test_support.h"

#include <yaml-cpp/yaml.h>
#include <yaml.h>

#include <cmath>
#include <random>
#include <regex>

using Json = nlohmann::ordered_json;
using varnel::yaml;

namespace {

// Reads YAML back into JSON with yaml-cpp: quoted and block scalars are texts, plain scalars are
// null, booleans or numbers when they read as such. Maps keep their order.
Json toJson(const YAML::Node& node) {
    switch (node.Type()) {
    case YAML::NodeType::Null:
        return nullptr;
    case YAML::NodeType::Map: {
        Json out = Json::object();
        for (const auto& entry : node) {
            // Keys are taken as text whatever they look like, so a plain key such as 1.5 comes
            // back as the text "1.5" and not as a number.
            out[entry.first.as<std::string>()] = toJson(entry.second);
        }
        return out;
    }
    case YAML::NodeType::Sequence: {
        Json out = Json::array();
        for (const auto& item : node) {
            out.push_back(toJson(item));
        }
        return out;
    }
    case YAML::NodeType::Scalar: {
        const std::string text = node.Scalar();
        // yaml-cpp gives a scalar that was quoted or written as a block the tag "!". This check
        // has to come before the ones below, or the quoted text "123" would turn into a number and
        // "true" into a boolean.
        if (node.Tag() == "!") {
            return text;
        }
        if (text == "true" || text == "false") {
            return text == "true";
        }
        if (text == ".nan") {
            return std::nan("");
        }
        try {
            std::size_t used = 0;
            // A dot or an exponent sends the text straight to the double below. Otherwise stoull
            // would read 1e300 as 1 and stop at the "e".
            if (text.find_first_of(".eE") == std::string::npos) {
                // The sign decides the parser: stoull accepts "-3" and wraps it to a huge positive
                // number, while stoll cannot hold 18446744073709551615.
                if (!text.empty() && text[0] == '-') {
                    const long long v = std::stoll(text, &used);
                    if (used == text.size()) {
                        return v;
                    }
                } else {
                    const unsigned long long v = std::stoull(text, &used);
                    if (used == text.size()) {
                        return v;
                    }
                }
            }
            const double d = node.as<double>();
            return d;
        } catch (...) {
            // Ordinary words end up here, because the number parsers throw on them. An integer too
            // large for 64 bits does too, so it comes back as text and not as a rounded double.
            return text;
        }
    }
    default:
        // An undefined node gives a marker text, so that the comparison with the written data has
        // something to fail on.
        return "<undefined>";
    }
}

Json readBack(const std::string& text) {
    return toJson(YAML::Load(text));
}

// The same data read by libyaml, a strict reader: it refuses what the YAML grammar does not allow
// (characters outside the printable set written raw, a tab where block indentation is detected,
// implicit keys that do not end on their line) where yaml-cpp guesses. Throws with the reader's
// problem text.
Json plainScalar(const std::string& text) {
    // libyaml hands over scalars as bare characters, so their types are worked out here. The
    // caller must pass plain scalars only: a quoted "null" would be turned into a null as well.
    if (text == "null" || text == "~") {
        return nullptr;
    }
    if (text == "true" || text == "false") {
        return text == "true";
    }
    if (text == ".nan") {
        return std::nan("");
    }
    if (text == ".inf" || text == "-.inf") {
        return text[0] == '-' ? -std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::infinity();
    }
    try {
        std::size_t used = 0;
        if (text.find_first_of(".eE") == std::string::npos) {
            if (!text.empty() && text[0] == '-') {
                const long long v = std::stoll(text, &used);
                // The whole text must have been used. For "10x" stoull stops after two characters,
                // and the text then fails the same check after stod and is returned as it is.
                if (used == text.size()) {
                    return v;
                }
            } else {
                const unsigned long long v = std::stoull(text, &used);
                if (used == text.size()) {
                    return v;
                }
            }
        }
        const double d = std::stod(text, &used);
        if (used == text.size()) {
            return d;
        }
    } catch (...) {
    }
    return text;
}

// Builds the document from libyaml's stream of events. Collections still being read sit on a stack
// with the innermost on top. A start event pushes one, an end event pops it and hands it to place,
// which adds it to its parent. The problem text is thrown as std::runtime_error.
Json strictReadBack(const std::string& text) {
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) {
        throw std::runtime_error("libyaml: cannot initialise");
    }
    // The parser reads from this buffer and does not copy it, so text must stay alive and
    // unchanged until the parser is deleted.
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // One collection that has started but not ended. The key fields matter for maps only:
    // keyPending is true while the next node is a key and false once key holds the name that waits
    // for its value.
    struct Open {
        Json value;
        std::string key;
        bool keyPending = true;
    };
    std::vector<Open> stack;
    Json document;
    bool done = false;
    // Adds a finished node to the collection that holds it, or makes it the document.
    auto place = [&](Json&& node, bool isScalar, const std::string& scalar) {
        // Nothing is open, so this node is the root. For {"a": [1]} the list is placed while the
        // map is still on the stack, and the map itself arrives here last.
        if (stack.empty()) {
            document = std::move(node);
            return;
        }
        Open& top = stack.back();
        if (top.value.is_array()) {
            top.value.push_back(std::move(node));
        } else if (top.keyPending) {
            // JSON keys are texts, so a list or map in key position has no counterpart and ends
            // the reading with an error.
            if (!isScalar) {
                throw std::runtime_error("libyaml: collection as key");
            }
            top.key = scalar;
            top.keyPending = false;
        } else {
            // Storing the value sets keyPending again, so that scalars in a map alternate between
            // key and value. For a: 1, b: 2 the flag goes true, false, true, false, true.
            top.value[top.key] = std::move(node);
            top.keyPending = true;
        }
    };
    while (!done) {
        yaml_event_t event;
        if (!yaml_parser_parse(&parser, &event)) {
            // The message is put together before the parser is deleted, because the deletion
            // clears the fields it is read from. libyaml counts lines from zero, hence the + 1.
            const std::string problem = std::string("libyaml: ") + (parser.problem ? parser.problem : "?") +
                                        " at line " + std::to_string(parser.problem_mark.line + 1);
            yaml_parser_delete(&parser);
            throw std::runtime_error(problem);
        }
        switch (event.type) {
        case YAML_STREAM_END_EVENT:
            done = true;
            break;
        case YAML_MAPPING_START_EVENT:
            stack.push_back({Json::object(), {}, true});
            break;
        case YAML_SEQUENCE_START_EVENT:
            stack.push_back({Json::array(), {}, true});
            break;
        case YAML_MAPPING_END_EVENT:
        case YAML_SEQUENCE_END_EVENT: {
            // The value is moved out and its entry popped before place runs. Otherwise place would
            // see the finished collection itself on top of the stack and add it to itself and not
            // to its parent.
            Json node = std::move(stack.back().value);
            stack.pop_back();
            place(std::move(node), false, {});
            break;
        }
        case YAML_SCALAR_EVENT: {
            const std::string scalar(reinterpret_cast<const char*>(event.data.scalar.value),
                                     event.data.scalar.length);
            // Only plain scalars may become numbers, booleans or nulls. Quoted and block scalars
            // stay texts, which is how the comparison notices a text that was written without its
            // quotes.
            const bool plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
            // Has to be read before place, which clears keyPending when it takes a key. Keys skip
            // the typing, so a plain key 1. remains the text "1.".
            const bool isKey = !stack.empty() && stack.back().value.is_object() && stack.back().keyPending;
            place(plain && !isKey ? plainScalar(scalar) : Json(scalar), true, scalar);
            break;
        }
        // Stream and document boundaries carry no data, so they are passed over.
        default:
            break;
        }
        // The event owns the scalar's characters. They were copied into a std::string above, so
        // the event can be released here on each pass.
        yaml_event_delete(&event);
    }
    yaml_parser_delete(&parser);
    return document;
}

// Numbers compare by value whatever their JSON integer kind.
void expectSameData(const Json& written, const Json& read) {
    // A value set from an int is a signed integer in the JSON, while both readers return an
    // unsigned one for 8000, so the kinds would differ for equal numbers. EXPECT_DOUBLE_EQ also
    // allows a few units in the last place for fractions.
    if (written.is_number() && read.is_number()) {
        EXPECT_DOUBLE_EQ(written.get<double>(), read.get<double>());
        return;
    }
    // Stops here on different types, since the code below reads both sides as the same kind of
    // collection. ASSERT_EQ returns from this call only, so the caller goes on to compare the next
    // element.
    ASSERT_EQ(written.type() == Json::value_t::number_unsigned ? Json::value_t::number_integer
                                                               : written.type(),
              read.type() == Json::value_t::number_unsigned ? Json::value_t::number_integer : read.type())
        << written.dump() << " vs " << read.dump();
    if (written.is_object()) {
        // The two iterators advance together and only w is checked for its end, so equal sizes are
        // what keeps r within its map.
        ASSERT_EQ(written.size(), read.size());
        auto r = read.begin();
        for (auto w = written.begin(); w != written.end(); ++w, ++r) {
            // Keys are compared position by position, so a map with the right entries in another
            // order fails too.
            EXPECT_EQ(w.key(), r.key());
            expectSameData(w.value(), r.value());
        }
    } else if (written.is_array()) {
        ASSERT_EQ(written.size(), read.size());
        for (std::size_t i = 0; i < written.size(); ++i) {
            expectSameData(written[i], read[i]);
        }
    } else {
        EXPECT_EQ(written, read);
    }
}

// Returns the encoded text even after a failure, so a test can still show how it differs from the
// expected form. Because it returns a value it cannot use the ASSERT macros, which need a void
// function; it records failures with ADD_FAILURE and returns early.
std::string encodeAndCheck(const Json& value) {
    const std::string text = yaml().encode(value);
    // Adds the encoded text to the message of each failure reported until this function returns,
    // including those from deep inside expectSameData.
    SCOPED_TRACE(text);
    Json back;
    try {
        back = readBack(text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "yaml-cpp cannot read it: " << e.what();
        return text;
    }
    expectSameData(value, back);
    Json strict;
    try {
        strict = strictReadBack(text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the strict reader refuses it: " << e.what();
        return text;
    }
    expectSameData(value, strict);
    return text;
}

} // namespace

// Pins the layout down to the character. Texts are quoted while ordinary keys are not, empty
// collections stay on their line as {} or [], and each level is indented by two spaces. A
// collection inside a list starts on the line of its dash, so [1, 2] as a list item becomes "- -
// 1" with "- 2" lined up below the second dash.
TEST(Yaml, BlockStyleExactForms) {
    Json config = Json::parse(R"({
        "mixed-port": 7890,
        "allow-lan": false,
        "global-ua": null,
        "ratio": 1.5,
        "mode": "rule",
        "empty-map": {},
        "empty-list": [],
        "empty-text": "",
        "rule": ["DOMAIN,a.com,DIRECT", "MATCH,Proxy"],
        "tun": {"enable": true, "dns-hijack": ["any:53"], "nested": {"deep": 1}},
        "proxies": [{"name": "a", "port": 443}, [1, 2], {}]
    })");
    const std::string expected = "mixed-port: 7890\n"
                                 "allow-lan: false\n"
                                 "global-ua: null\n"
                                 "ratio: 1.5\n"
                                 "mode: \"rule\"\n"
                                 "empty-map: {}\n"
                                 "empty-list: []\n"
                                 "empty-text: \"\"\n"
                                 "rule:\n"
                                 "  - \"DOMAIN,a.com,DIRECT\"\n"
                                 "  - \"MATCH,Proxy\"\n"
                                 "tun:\n"
                                 "  enable: true\n"
                                 "  dns-hijack:\n"
                                 "    - \"any:53\"\n"
                                 "  nested:\n"
                                 "    deep: 1\n"
                                 "proxies:\n"
                                 "  - name: \"a\"\n"
                                 "    port: 443\n"
                                 "  - - 1\n"
                                 "    - 2\n"
                                 "  - {}\n";
    EXPECT_EQ(encodeAndCheck(config), expected);
    EXPECT_EQ(yaml().encode(Json::object()), "{}\n");
}

// Writes each key as the single entry of a map with the value 1 and compares the line. The pairs
// mark the edges of the rule: "a:b" stays plain but "a: b" is quoted, "a#b" stays plain but "a #b"
// is quoted, and 1.5 is quoted while "1." is not. The key with a NUL is given its length of 5,
// because a std::string made from the bare literal would end at "nul".
TEST(Yaml, KeysQuotedOnlyWhenPlainWouldChangeThem) {
    struct Case {
        std::string key;
        std::string written;
    };
    const std::vector<Case> cases{
        {"mixed-port", "mixed-port"},
        {"true", "\"true\""},
        {"null", "\"null\""},
        {"~", "\"~\""},
        {"-", "\"-\""},
        {" x", "\" x\""},
        {"x ", "\"x \""},
        {"1.5", "\"1.5\""},
        {"-12", "\"-12\""},
        {".5", "\".5\""},
        {"1.", "1."},
        {"#x", "\"#x\""},
        {"[x", "\"[x\""},
        {"*ref", "\"*ref\""},
        {"- a", "\"- a\""},
        {"? a", "\"? a\""},
        {"a:", "\"a:\""},
        {"a: b", "\"a: b\""},
        {"a:b", "a:b"},
        {"a #b", "\"a #b\""},
        {"a#b", "a#b"},
        {"back\\slash \"q\" #", "\"back\\\\slash \\\"q\\\" #\""},
        {"DOMAIN-SUFFIX", "DOMAIN-SUFFIX"},
        {"中文", "中文"},
        // Beyond the usual set: keys a plain scalar cannot carry.
        {"", "\"\""},
        {"!tag", "\"!tag\""},
        {"'q'", "\"'q'\""},
        {"\"q\"", "\"\\\"q\\\"\""},
        {"`x", "\"`x\""},
        {"--- a", "\"--- a\""},
        {"<<", "\"<<\""},
        {"line\nbreak", "\"line\\nbreak\""},
        {"cr\rkey", "\"cr\\rkey\""},
        {std::string("nul\0x", 5), "\"nul\\x00x\""},
        // A leading "-" or "?" followed by any blank is an indicator, a tab as much as a space.
        {"-\tx", "\"-\tx\""},
        {"?\tx", "\"?\tx\""},
        {"-\t", "\"-\t\""},
        {"a-\tx", "a-\tx"},
        {"c1\xC2\x85key", "\"c1\\x85key\""},
        {"c1\xC2\x90key", "\"c1\\x90key\""},
        {"nc\xEF\xBF\xBF", "\"nc\\uFFFF\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Json map = Json::object();
        map[c.key] = 1;
        EXPECT_EQ(encodeAndCheck(map), c.written + ": 1\n");
    }
}

// A text with a line break becomes a literal block, unless it holds a character that needs an
// escape, which only double quotes can carry. The sign after the bar tells what happens to the
// breaks at the end: "|-" drops them, "|" keeps one and "|+" keeps them all.
TEST(Yaml, TextsAsQuotedOrLiteralBlocks) {
    struct Case {
        std::string text;
        std::string written;
    };
    // The digit in "|2-" states the indentation when the first line with content starts with a
    // blank. "  indented\nnext" is written with four spaces before "indented", two of them its
    // own. Without the digit a reader would take four as the indentation, and "next" with its two
    // spaces would fall outside the block.
    const std::vector<Case> cases{
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\path", "\"C:\\\\path\""},
        {"tab\there", "\"tab\there\""},
        {"true", "\"true\""},
        {"123", "\"123\""},
        {"# not a comment: x", "\"# not a comment: x\""},
        {"ünï \xF0\x9F\x98\x80", "\"ünï \xF0\x9F\x98\x80\""},
        {"one\ntwo\n", "|\n  one\n  two"},
        {"one\ntwo", "|-\n  one\n  two"},
        {"one\n\ntwo", "|-\n  one\n  \n  two"},
        // Mended forms: these would not read back as the same text from the usual literal block.
        {"  indented\nnext", "|2-\n    indented\n  next"},
        {"\n  indented", "|2-\n  \n    indented"},
        {"ends\n\n\n", "|+\n  ends\n  \n  "},
        {"\n", "|+\n  "},
        {"\n\n", "|+\n  \n  "},
        {"windows\r\nline", "\"windows\\r\\nline\""},
        {"bell\a", "\"bell\\x07\""},
        {"del\x7F", "\"del\\x7F\""},
        {"nel\xC2\x85x", "\"nel\\x85x\""},
        {"ls\xE2\x80\xA8x", "\"ls\\u2028x\""},
        {"bom\xEF\xBB\xBFx", "\"bom\\uFEFFx\""},
        // A tab cannot be taken as indentation, so a tab-led first line needs the indicator too.
        {"\tindented\nnext", "|2-\n  \tindented\n  next"},
        {"\n\ttab\n", "|2\n  \n  \ttab"},
        {"later\n\ttab", "|-\n  later\n  \ttab"},
        // Outside the printable set: C1 controls and the two non-characters at the end of the plane.
        {"c1\xC2\x80x\xC2\x9Fy", "\"c1\\x80x\\x9Fy\""},
        {"nc\xEF\xBF\xBEx\xEF\xBF\xBF", "\"nc\\uFFFEx\\uFFFF\""},
        {"block\xC2\x9B\nline", "\"block\\x9B\\nline\""},
        {"nbsp\xC2\xA0 \xEF\xBF\xBD ok", "\"nbsp\xC2\xA0 \xEF\xBF\xBD ok\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Json map = Json::object();
        map["v"] = c.text;
        // The line break added here is also the one that ends a block's last line, which is why
        // the written forms in the table stop without it.
        EXPECT_EQ(encodeAndCheck(map), "v: " + c.written + "\n");
    }
}

// Places the same awkward texts at several depths, where the indentation of a block depends on
// what surrounds it.
TEST(Yaml, LiteralBlocksInsideListsAndNestedMapsReadBack) {
    const std::vector<std::string> texts{"a\nb\n", "a\nb",    "  lead\nx\n", "x\n\n",
                                         "\n",     " \n  \n", "a\n  b\n"};
    Json doc = Json::object();
    doc["list"] = Json::array();
    doc["nested"]["deeper"] = Json::array();
    for (const auto& t : texts) {
        doc["list"].push_back(t);
        // The "after" entry follows the block directly. If the block took in too much or ended too
        // early, this entry would be lost or land in the wrong place.
        doc["nested"]["deeper"].push_back(Json{{"script", t}, {"after", "x"}});
        doc["list"].push_back(Json::array({t, "y"}));
    }
    doc["top"] = "  lead\nx";
    // Puts a block with trailing breaks at the very end of the document, where no further key
    // marks where it stops.
    doc["last"] = "tail\n\n";
    encodeAndCheck(doc);

    const Json list = Json::array({"a\nb", Json{{"k", "x\ny\n"}}});
    EXPECT_EQ(encodeAndCheck(Json{{"l", list}}), "l:\n  - |-\n    a\n    b\n  - k: |\n      x\n      y\n");

    // Each level adds its two spaces to every line of a deeper block, empty lines of a literal block
    // included, and the sibling after a block goes back to its own level.
    const Json deep = Json::parse(R"({"a": [[{"k": "x\n\n  y", "m": {"n": ["p\n"]}}, 2]], "z": 0})");
    // The key k stands at column 6, after two spaces and two dashes, so its block is indented by
    // 8. The last line brings two spaces of its own and starts at column 10. No indentation digit
    // is needed, because the first line "x" starts without a blank.
    EXPECT_EQ(encodeAndCheck(deep), "a:\n"
                                    "  - - k: |-\n"
                                    "        x\n"
                                    "        \n"
                                    "          y\n"
                                    "      m:\n"
                                    "        n:\n"
                                    "          - |\n"
                                    "            p\n"
                                    "    - 2\n"
                                    "z: 0\n");
}

// The value of "big" is the largest unsigned 64-bit number, which a signed integer could not hold.
// The double 1e300 comes out as 1e+300, which both readers take as a number.
TEST(Yaml, NumbersAndOtherScalars) {
    const Json doc =
        Json::parse(R"({"i": -3, "big": 18446744073709551615, "id": 4198400, "f": 0.1, "e": 1e300,
                                      "b": true, "n": null})");
    EXPECT_EQ(encodeAndCheck(doc),
              "i: -3\nbig: 18446744073709551615\nid: 4198400\nf: 0.1\ne: 1e+300\nb: true\nn: null\n");
    // JSON text has no notation for infinity, so these values are set in code.
    Json special = Json::object();
    special["inf"] = std::numeric_limits<double>::infinity();
    special["ninf"] = -std::numeric_limits<double>::infinity();
    EXPECT_EQ(encodeAndCheck(special), "inf: .inf\nninf: -.inf\n");
    // Binary data has no written form here, so encode must throw and not leave the value out.
    EXPECT_THROW(yaml().encode(Json{{"bin", Json::binary({1, 2})}}), std::invalid_argument);
}

// Round trip at a larger size, without comparing the text itself. Each seventh name contains ":
// #x", which would break up the entry if it were written without quotes.
TEST(Yaml, LargeGeneratedConfigurationReadsBack) {
    Json doc = Json::object();
    doc["proxies"] = Json::array();
    for (int i = 0; i < 500; ++i) {
        doc["proxies"].push_back(
            Json{{"name", "node " + std::to_string(i) + (i % 7 == 0 ? ": #x" : "")},
                 {"type", "ss"},
                 {"server", "10.0.0." + std::to_string(i % 255)},
                 {"port", 8000 + i},
                 {"udp", i % 2 == 0},
                 {"plugin-opts", Json{{"mode", "websocket"}, {"headers", Json::object()}}}});
    }
    encodeAndCheck(doc);
}

TEST(Yaml, KeyQuotingFollowsTheUsualPatternOnGeneratedKeys) {
    // Every short key over the characters that matter is quoted exactly when the usual pattern
    // matches (or it is one of the few keys no plain scalar can carry), and reads back unchanged.
    const std::regex usual(
        R"(^(true|false|null|~|\?|:|-)$|^\s+|\s+$|\n|\r|^[{}\[\]>,&*#|@%]|^-?(?:\d+(?:\.\d+)?|\.\d+)$|^(- |\? )|:\s*$|:\s+\S|\s+#)");
    // The alphabet has no double quote. The check at the end relies on this: a line that starts
    // with a quote can only come from a quoted key.
    const std::string alphabet = " -?:#{}[]>,&*|@%.0123456789aeu\n\t";
    std::mt19937 rng(7);
    for (int n = 0; n < 3000; ++n) {
        std::string key;
        const int length = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < length; ++i) {
            key += alphabet[rng() % alphabet.size()];
        }
        // Three dashes or three dots mark a document boundary when they stand alone or before a
        // blank. With keys of at most four characters it is the bare "---" and "..." that need
        // this check, since a fourth character that is a space or line break already matches the
        // pattern.
        const bool marker = (key.rfind("---", 0) == 0 || key.rfind("...", 0) == 0) &&
                            (key.size() == 3 || key[3] == ' ' || key[3] == '\n');
        // The pattern knows "- " and "? " with a space only, so "-\tx" has to be recognised
        // separately.
        const bool indicator = key.size() >= 2 && (key[0] == '-' || key[0] == '?') && key[1] == '\t';
        // The search may match anywhere in the key; alternatives that belong to the start or the
        // end carry their own anchors.
        const bool expectQuoted = std::regex_search(key, usual) || marker || indicator;
        Json map = Json::object();
        map[key] = 1;
        const std::string text = encodeAndCheck(map);
        EXPECT_EQ(text.front() == '"', expectQuoted) << "key [" << key << "]";
    }
}

TEST(Yaml, ArbitraryTextsAndKeysReadBackWithBothReaders) {
    // Pieces that each trip some rule: blanks at line starts, indicators, quotes, escapes, line
    // breaks of every kind, and characters at the edges of the printable set.
    const std::vector<std::string> pieces{" ",
                                          "\t",
                                          "\n",
                                          "\r",
                                          "a",
                                          "#",
                                          ":",
                                          "-",
                                          "?",
                                          "|",
                                          "\"",
                                          "\\",
                                          "'",
                                          "\xC2\x80",
                                          "\xC2\x85",
                                          "\xC2\x9F",
                                          "\xC2\xA0",
                                          "\xE2\x80\xA8",
                                          "\xEF\xBB\xBF",
                                          "\xEF\xBF\xBD",
                                          "\xEF\xBF\xBE",
                                          "\xEF\xBF\xBF",
                                          "\xF0\x9F\x98\x80",
                                          std::string(1, '\0'),
                                          "\x1B",
                                          "\x7F"};
    // With the fixed seed, the same 2000 texts of one to six pieces are drawn on each run. The NUL
    // piece is built with a count, since the literal "\0" would give an empty string.
    std::mt19937 rng(19);
    Json doc = Json::object();
    Json list = Json::array();
    for (int n = 0; n < 2000; ++n) {
        std::string text;
        const int length = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < length; ++i) {
            text += pieces[rng() % pieces.size()];
        }
        list.push_back(text);
        // The same text is tried as a list item, as a value, behind other characters in a key and
        // as a whole key. The pieces contain neither "k" nor digits, so the numbered keys cannot
        // collide with each other or with the bare texts. A bare text drawn twice just replaces
        // its earlier entry, so the map never holds a key twice.
        doc["k" + std::to_string(n) + text] = text;
        doc[text] = Json::array({text});
    }
    doc["list"] = std::move(list);
    encodeAndCheck(doc);
}

// YAML lets a key share its line with the colon only up to 1024 characters. Longer keys are
// written as "? key" with the value after a colon on the next line.
TEST(Yaml, KeysBeyondTheImplicitKeyLimitTakeTheExplicitForm) {
    const std::string longKey(1100, 'k');
    // 1024 characters, but the quotes and the escape its leading quote needs make it longer.
    const std::string longQuoted = "\"" + std::string(1023, 'q');
    Json doc = Json::object();
    // Exactly at the limit, so this key must keep the ordinary form.
    doc[std::string(1024, 'a')] = 1;
    doc[longKey] = "v";
    doc[longQuoted] = Json{{"inner", Json::array({1})}};
    doc["after"] = Json{{longKey, Json::array({longKey})}};
    const std::string text = encodeAndCheck(doc);
    // 1024 characters of key plus the three of ": 1" make the 1027 compared here.
    EXPECT_EQ(text.substr(0, 1027), std::string(1024, 'a') + ": 1");
    EXPECT_NE(text.find("\n? " + longKey + "\n: \"v\"\n"), std::string::npos);
    // What counts is the written length: 1023 letters, two characters for the escaped quote and
    // two enclosing quotes make 1027, which is past the limit. A map or list as the value starts
    // on the line below the lone colon, indented by one level.
    EXPECT_NE(text.find("\n? \"\\\"" + std::string(1023, 'q') + "\"\n:\n  inner:\n    - 1\n"),
              std::string::npos);
    // The explicit form is indented like any other entry. The same 1100 characters as a list item
    // are an ordinary quoted text, since the limit concerns keys.
    EXPECT_NE(text.find("after:\n  ? " + longKey + "\n  :\n    - " + "\"" + longKey + "\"\n"),
              std::string::npos);
}

namespace {

// `levels` lists inside each other around the number 1, built without recursion.
Json nestedLists(int levels) {
    Json value = 1;
    for (int i = 0; i < levels; ++i) {
        Json outer = Json::array();
        // Moving keeps each step cheap, where a copy would go through the whole nesting built so
        // far. Two levels give [[1]], and zero levels give the bare 1.
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    return value;
}

} // namespace

TEST(Yaml, TooDeepNestingIsAFormatErrorNotACrash) {
    // Up to the limit the document is written (a map holds the lists, one level more).
    EXPECT_NO_THROW(yaml().encode(Json{{"k", nestedLists(varnel::kMaxJsonDepth - 1)}}));
    // The map counts as a level too, so kMaxJsonDepth lists inside it are one level too many. The
    // second value is far past the limit, where recursion without a bound could exhaust the stack.
    for (const int levels : {varnel::kMaxJsonDepth, 50000}) {
        Json map = Json::object();
        map["k"] = nestedLists(levels);
        try {
            yaml().encode(map);
            ADD_FAILURE() << levels << " levels were written";
        } catch (const varnel::FormatError& e) {
            // The message is compared literally and names 512, so it has to change together with
            // kMaxJsonDepth.
            EXPECT_STREQ(e.what(), "The YAML document is nested too deeply (more than 512 levels)");
        }
    }
}

TEST(JsonDepth, TextScanAndParseRefuseOnlyTooDeepNesting) {
    using varnel::jsonTextNestsDeeperThan;
    struct Case {
        std::string text;
        int limit;
        bool deeper;
    };
    // The limit itself is still allowed: [[1]] has depth 2 and is not deeper than 2. Empty
    // collections count as levels, so the object in the third row has depth 4. Depth falls again
    // at each closing bracket, so three lists side by side stay at 1. In the row with \\\" the
    // escaped backslash is followed by an escaped quote, so the string is still open when its
    // brackets come.
    const std::vector<Case> cases{
        {"[[1]]", 2, false},
        {"[[1]]", 1, true},
        {R"({"a":{"b":[{}]}})", 4, false},
        {R"({"a":{"b":[{}]}})", 3, true},
        // Brackets inside strings, escaped quotes and backslashes do not count.
        {R"(["[[[[", "\"[[[[", "\\", {"k{{": "]]"}])", 2, false},
        {R"(["\\\"[[", [[1]]])", 2, true},
        {"[1],[2],[3]", 1, false},
        {"\"unterminated [[[[", 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonTextNestsDeeperThan(c.text, c.limit), c.deeper) << c.text << " limit " << c.limit;
    }
    const std::string deep = std::string(50000, '[') + std::string(50000, ']');
    try {
        varnel::parseJsonWithinDepth(deep, "The text");
        ADD_FAILURE() << "parsed";
    } catch (const varnel::FormatError& e) {
        // The second argument of parseJsonWithinDepth becomes the subject of the message.
        EXPECT_STREQ(e.what(), "The text is nested too deeply (more than 512 levels)");
    }
    const std::string atLimit = std::string(512, '[') + std::string(512, ']');
    // The outermost list holds exactly one element, the next list, which shows that the text was
    // really parsed.
    EXPECT_EQ(varnel::parseJsonWithinDepth(atLimit, "x").size(), 1u);
    // The parser's own errors pass unchanged.
    EXPECT_THROW(varnel::parseJsonWithinDepth("[1,", "x"), Json::parse_error);

    // The version for parsed values uses 512 when no limit is given: 512 lists pass and 513 do
    // not.
    EXPECT_FALSE(varnel::jsonNestsDeeperThan(nestedLists(512)));
    EXPECT_TRUE(varnel::jsonNestsDeeperThan(nestedLists(513)));
    // The deep list is the second entry, so the check must go on past a shallow first one.
    EXPECT_TRUE(varnel::jsonNestsDeeperThan(Json{{"a", 1}, {"b", nestedLists(50000)}}));
    // A bare scalar has depth 0 and therefore passes even a limit of 0.
    EXPECT_FALSE(varnel::jsonNestsDeeperThan(Json("text"), 0));
}

TEST(JsonValues, TextScanCountsEveryValueButKeysAndStopsPastTheLimit) {
    using varnel::jsonTextHoldsMoreValuesThan;
    struct Case {
        std::string text;
        std::size_t values; // what the text holds (before its error, for text that is no JSON)
    };
    // Collections count as values along with what they hold. In the third row that is the outer
    // object, the list, its six items and the empty object, 9 in all. In "[1] [2]" the count ends
    // at the second bracket, which cannot follow a complete value, so only the first list and its
    // 1 are counted.
    const std::vector<Case> cases{
        {"7", 1},
        {"[]", 1},
        {R"({"a": [1, "x", null, true, 1.5, -2], "b": {}})", 9},
        // Keys are no values; brackets, commas and quotes inside texts count for nothing.
        {R"({"k1": "[1,2,3]", "k2": "\"{}\", [", "k3": ""})", 4},
        {R"([[[]], [{"x": [[]]}]])", 7},
        // Not JSON: what came before the error, which the parse reports.
        {"[1, 2, 3,", 4},
        {"[1] [2]", 2},
    };
    for (const Case& c : cases) {
        // The two checks together fix the exact count: it is not more than values, yet more than
        // values - 1. Each row holds at least one value, so the unsigned subtraction cannot wrap
        // around.
        EXPECT_FALSE(jsonTextHoldsMoreValuesThan(c.text, c.values)) << c.text;
        EXPECT_TRUE(jsonTextHoldsMoreValuesThan(c.text, c.values - 1)) << c.text;
    }
    // The scan ends at the first value past the limit: text after it is never looked at.
    EXPECT_TRUE(jsonTextHoldsMoreValuesThan("[1, 2, 3, this is no JSON", 2));

    // Keys are counted in each object on its own: one object with too many is over, however few values
    // the text holds in all.
    const std::string nested = R"({"a": {"x": 1, "y": 2, "z": 3}, "b": [{"p": 1}, {"q": 2}], "c": 3})";
    // The third argument limits the keys of a single object. This text has 8 keys in all, but no
    // object has more than 3, so it passes.
    EXPECT_FALSE(jsonTextHoldsMoreValuesThan(nested, 100, 3));
    // The outer object has two keys, while the inner one has four and is over the limit of 3.
    EXPECT_TRUE(jsonTextHoldsMoreValuesThan(R"({"a": 1, "b": {"x": 1, "y": 2, "z": 3, "w": 4}})", 100, 3));
    std::string wide = "{";
    // Counting up to and including the limit gives one key too many. The call below leaves out the
    // third argument, so the default limit on keys applies.
    for (std::size_t i = 0; i <= varnel::kMaxJsonObjectKeys; ++i) {
        wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    }
    wide += "}";
    EXPECT_TRUE(jsonTextHoldsMoreValuesThan(wide, 1000000));
}

TEST(YamlAliases, CountsWhatAliasesStandForWithoutExpandingThem) {
    // n levels of ten aliases of the level below, under a list of ten scalars (11 nodes).
    auto bomb = [](int levels) {
        std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
        for (int level = 1; level <= levels; ++level) {
            text += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
            for (int i = 0; i < 10; ++i) {
                text += (i ? ", *a" : "*a") + std::to_string(level - 1);
            }
            text += "]\n";
        }
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        std::int64_t expected;
    };
    // An alias counts as the nodes it stands for, with keys and values counted separately. The map
    // {b: 1, c: 2} is 1 + 2 + 2 = 5 nodes, so two aliases of it give 10, and the merged {type:
    // socks5} gives 3. In the row with two documents the alias means the second &s, a scalar, and
    // gives 1; the list of the first document would have given 3.
    const Case cases[] = {
        {"no alias", "a: [1, 2, 3]\nb: {c: d}\n", 0},
        {"an alias of a scalar", "a: &s x\nb: *s\n", 1},
        {"an alias of a map of two entries", "a: &m {b: 1, c: 2}\nd: *m\ne: *m\n", 10},
        {"a merge key", "base: &b {type: socks5}\nproxy: {<<: *b, name: n}\n", 3},
        // Level 1: 10 × 11 + 1 nodes stand behind the ten aliases of level 2, and so on.
        {"two levels", bomb(2), 10 * 11 + 10 * 111},
        {"anchors are per document", "a: &s [1, 2]\n---\na: &s x\nb: *s\n", 1},
        // What was read before the error still counts; a text without asterisks is not parsed at all.
        {"broken after aliases", "a: &s [1, 2]\nb: *s\nc: [\n", 3},
        {"not YAML", "vmess://abc\nss://def\n", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(varnel::yamlAliasNodes(c.text), c.expected) << c.name;
    }
    // A billion nodes in a few hundred bytes: the count stops soon after the limit.
    const std::string huge = bomb(9);
    EXPECT_LT(huge.size(), 1000u);
    const std::int64_t counted = varnel::yamlAliasNodes(huge);
    // Counted to its end, this text would come to more than twelve billion nodes. The lower bound
    // shows that the limit was noticed, and the upper one allows some overshoot before the count
    // stops.
    EXPECT_GT(counted, varnel::kMaxYamlAliasNodes);
    EXPECT_LT(counted, 20 * varnel::kMaxYamlAliasNodes);
}

TEST(YamlTopKeys, OnlyAKeyOfTheFirstDocumentsTopLevelMapCounts) {
    // Each row is looked up with the same four names, and one of them as a key at the top level is
    // enough. In the row with the nested map, "proxies" inside dns does not count but "rules"
    // after it does, so the search has to find its way back to the top level. Names that appear as
    // values, list items or words of a sentence give false.
    const struct {
        const char* name;
        const char* text;
        bool expected;
    } cases[] = {
        {"a profile", "mixed-port: 7890\nproxies:\n  - {name: a, type: socks5}\n", true},
        {"a profile in JSON", R"({"proxy-groups": [], "rules": ["MATCH,DIRECT"]})", true},
        // What was read before an error counts: a profile broken further down is still one.
        {"broken after the key", "proxies:\n  - {name: a\nrules: [\n", true},
        {"the key after a nested map", "dns: {enable: true, proxies: x}\nrules: []\n", true},
        {"the key only nested", R"({"data": {"proxies": []}, "message": "ok"})", false},
        {"the key only as a value", "message: proxies\n", false},
        {"a server's message", R"({"message":"token is error"})", false},
        {"a list", "- proxies\n- rules\n", false},
        {"a sentence", "proxies are not available today\n", false},
        {"markup", "<!DOCTYPE html>\n<html><body>proxies:</body></html>\n", false},
        {"empty", "", false},
        {"broken before any key", "{\"message\": [\n", false},
        {"only the first document", "message: no\n---\nproxies: []\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            varnel::yamlTopLevelNamesAny(c.text, {"proxies", "proxy-providers", "proxy-groups", "rules"}),
            c.expected)
            << c.name;
    }
}
