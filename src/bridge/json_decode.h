#pragma once
// Decoding of core reply lines into ordered JSON.
//
// nlohmann's ordered object checks every new key against all keys before it, which makes a reply
// with one object of 10,000 proxies quadratic, and its reader is slow on megabyte lines. This strict
// reader builds the same ordered value directly, with a per-object index once an object grows past a
// few keys; a repeated key keeps its first position and takes the last value, as the generic reader
// does. Strings must be valid UTF-8; integers stay exact.

#include <string_view>

#include "models/json.h"

namespace varnel::bridge {

// Throws std::runtime_error on invalid JSON.
Json decodeJson(std::string_view text);

} // namespace varnel::bridge
