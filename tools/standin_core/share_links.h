#pragma once
// Share links (one proxy per URI, one per line) read into the proxy entries a profile would hold.

#include "yaml_json.h"

#include <optional>
#include <string>

namespace varnel::standin {

// True when every non-blank line of the text (or of its base64 decoding) begins with a share-link
// scheme ("ss://", "trojan://", ...).
bool looksLikeShareLinks(const std::string& text);

// The proxy entries of a share-link text, in line order. Lines of schemes whose parameters this core
// cannot read are skipped; none (with the error) when no line gave a proxy.
std::optional<Json> parseShareLinks(const std::string& text, std::string* error);

} // namespace varnel::standin
