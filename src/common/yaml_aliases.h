#pragma once
// A YAML text can name a node once and repeat it through aliases: a few hundred bytes of nested
// aliases stand for billions of nodes once a reader expands them. This measures that expansion from
// the parser's events, without building or expanding anything, so such a text can be refused before
// any reader that expands it (the core's, the client's own conversions) sees it.

#include <cstdint>
#include <string_view>

namespace varnel {

// The most nodes the aliases of an imported profile may add when expanded. Ordinary profiles that
// share proxy lists or common settings through anchors stay far below it.
inline constexpr std::int64_t kMaxYamlAliasNodes = 1'000'000;

// How many nodes the aliases of the text stand for (every document counted), counted until the
// total passes `stopAbove`. A text the parser cannot read counts as having none: the reader that
// parses it for real reports its error.
std::int64_t yamlAliasNodes(std::string_view text, std::int64_t stopAbove = kMaxYamlAliasNodes);

} // namespace varnel
