#pragma once
// Decoding of core reply lines into ordered JSON and into their records.
//
// nlohmann's ordered object checks every new key against all keys before it, which makes a reply
// with one object of 10,000 proxies quadratic, and its reader is slow on megabyte lines. This strict
// reader builds the same ordered value directly, with a per-object index once an object grows past a
// few keys; a repeated key keeps its first position and takes the last value, as the generic reader
// does. Strings must be valid UTF-8; integers stay exact.

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "models/core/action.h"
#include "models/core/core_replies.h"
#include "models/json.h"
#include "models/reported.h"

namespace varnel::bridge {

// Throws std::runtime_error on invalid JSON.
Json decodeJson(std::string_view text);

// The part of a line that is read as JSON: one leading byte order mark dropped (as a UTF-8 decoder
// drops it), then white space trimmed at both ends, where white space is every code point Qt counts
// as a space. Malformed UTF-8 is left in place for the reader to refuse.
std::string_view trimLine(std::string_view line);

// The length of valid UTF-8 text in UTF-16 code units (the length of the same text as a QString).
std::size_t utf16Length(std::string_view utf8);

// Trimmed lines of this many characters (UTF-16 units) or more are decoded on a background worker.
inline constexpr std::size_t kWorkerDecodeFrom = 51200;
// True for a trimmed line of at least kWorkerDecodeFrom characters.
bool decodesOnWorker(std::string_view trimmedLine);

// The text of a connections reply ({"connections": [...], ...}) read into its records, exactly as
// TrackerInfo::fromJson reads each item of the list (none when the key is missing or null). Records of
// the usual shape are read straight from the text, without a JSON tree between; the rest takes the
// generic way. Throws as that reading does (std::runtime_error, JsonReadError).
QList<TrackerInfo> decodeConnectionsText(std::string_view text);

// One reply line read into its record. For a "getProxies" reply whose id the caller wants read
// ahead, `proxies` holds the reply's data read by ProxiesData::fromJson and the record's data is
// an empty object; otherwise `proxies` is none and the record is exactly ActionResult::fromJson of
// the line's JSON.
struct DecodedReply {
    ActionResult result;
    std::optional<ProxiesData> proxies;
    // A pushed event taken out of `result` (whose data is then null) where the line was read, so the
    // thread that hands it on neither reads nor frees the line's tree (hundreds of ended connections
    // a second under load). None when the line is no event or its event could not be read there.
    std::optional<CoreEvent> event = std::nullopt;
    // A request event's record, read there too (the event is then none): "close all" brings back
    // one for every connection.
    std::optional<TrackerInfo> request = std::nullopt;
};

// Reads a trimmed line as decodeJson, requires an object and reads it with ActionResult::fromJson
// (both raise on failure). `wantsProxies` tells which "getProxies" replies to read ahead (none when
// empty). Such a reply is read straight into its records, without the intermediate JSON tree,
// when the line has the usual shape; anything else takes the generic way, with the same result.
// Data that ProxiesData::fromJson would refuse is left in the record for the caller to read (and
// refuse) itself.
DecodedReply decodeReply(std::string_view line, const std::function<bool(const QString&)>& wantsProxies = {});

} // namespace varnel::bridge
