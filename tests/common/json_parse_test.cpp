/*
 * Checks topLevelText against a table of small JSON texts and one very large object, expecting
 * either the text found or nullopt where the input is malformed, is no object or holds no fitting
 * string.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/json_parse.h"

using namespace varnel;

namespace {

// An object of `keys` members "k0": 0, "k1": 1, … and, when given, one more key after them.
std::string manyKeys(int keys, const std::string& last = {}) {
    std::string text = "{";
    for (int i = 0; i < keys; ++i) {
        // Each member but the first brings its comma, so two keys give {"k0":0,"k1":1}.
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    }
    // `last` is pasted in as it stands, so it must carry its own leading comma when members
    // precede it.
    return text + last + "}";
}

} // namespace

// The order of the names passed decides, not that in the text: "msg" comes earlier in the first
// case, yet "message" wins. Of a repeated key only the last value counts, so a later object hides
// an earlier string and "error" is taken.
TEST(JsonMessage, TheTopLevelTextOfTheFirstKeyThatHoldsOne) {
    const struct {
        const char* text;
        std::optional<std::string> expected;
    } cases[] = {
        {R"({"msg":"second","message":"first"})", "first"},
        {R"({"message":5,"msg":"a number is no text"})", "a number is no text"},
        {R"({"data":{"message":"nested is not the top level"}})", std::nullopt},
        {R"({"message":"early","message":{"object":"later"},"error":"stands"})", "stands"},
        {R"({"message":{"a":1},"message":"last one stands"})", "last one stands"},
        {R"({"message":["x"],"error":"after an array"})", "after an array"},
        {R"(["message","not an object"])", std::nullopt},
        {R"("message")", std::nullopt},
        {R"({"message":"cut short)", std::nullopt},
        {R"({"message":"the whole text must be JSON"} trailing)", std::nullopt},
        {R"({"error":"\u202eescaped"})", "\u202e"
                                         "escaped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(topLevelText(c.text, {"message", "msg", "error"}), c.expected);
    }
    EXPECT_EQ(topLevelText(manyKeys(50000, R"(,"message":"after fifty thousand keys")"), {"message"}),
              std::optional<std::string>("after fifty thousand keys"));
}
