#pragma once
// Provider announcements beyond the record itself (remote_config.h): the live notice of the signed-in
// user's panel, found in whatever shape the panel answers, its HTML turned into plain text, and the
// read mark per zone that keeps an announcement which pops up once from popping up again.
//
// The live fetch is AuthService::_loadLiveAnnouncement; the read marks are operations of
// AuthRemoteConfigService (markAnnouncementRead, hasReadAnnouncement) over AuthLocalStateService.

#include <QString>

#include <optional>

#include "auth/remote_config.h"
#include "models/json.h"

namespace varnel::auth {

inline constexpr auto kNoticeFetchPath = "/api/v1/user/notice/fetch";
// Followed by "." and the zone's name.
inline constexpr auto kAnnouncementReadKeyPrefix = "auth.announcement.read";

// Any of the title, text and link keys holds a non-blank text.
bool _looksLikeAnnouncementRecord(const Json& map);
// Depth first: the value (or the object a JSON text holds) when it looks like an announcement, else
// the first hit under "data", "list", "items", "records", "rows", "notice", "announcement", "result",
// else under every member in order; list items in order. None when nothing looks like one.
std::optional<Json> _extractAnnouncementRecord(const Json& value);
// The announcement of a panel reply (empty when none is found); its message as the panel wrote it.
AuthAnnouncement _extractAnnouncementFromPayload(const std::optional<Json>& payload);
// Line-break tags become line feeds, a closing paragraph two, other tags go, the entities &nbsp;
// &amp; &lt; &gt; &quot; &#39; are decoded in one pass (an entity's result is not read again), and
// the result is trimmed.
QString _normalizeAnnouncementMessage(const QString& text);
// The text as screens show it: decoded once, here and nowhere else, so whatever a panel wrote is
// never read as markup. Show it as plain text.
inline QString announcementPlainText(const QString& text) {
    return _normalizeAnnouncementMessage(text);
}

} // namespace varnel::auth
