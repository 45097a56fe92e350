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
