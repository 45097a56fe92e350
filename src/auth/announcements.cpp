// Announcements: extraction from panel replies, plain-text normalisation, the live fetch over the
// zone's routes and the read marks.

#include "auth/announcements.h"

#include <QRegularExpression>

#include "auth/auth_log.h"
#include "auth/auth_service.h"
#include "auth/json_values.h"
#include "storage/prefs/key_value_store.h"

namespace varnel {

namespace {

// Order does not matter here, as one key with text is enough. "message" is listed although reply
// envelopes use it too, which is why isReplyEnvelope() has a second look.
const auth::Keys kRecordTextKeys = {"title", "name", "subject",     "content", "message", "body",
                                    "text",  "desc", "description", "url",     "link",    "href"};
// Here the order is the search order: with hits under both "data" and "list", the one under "data"
// is returned.
const auth::Keys kContainerKeys = {"data", "list",   "items",        "records",
                                   "rows", "notice", "announcement", "result"};

// An object, or a text that holds one; none otherwise.
std::optional<Json> asObject(const Json& value) {
    return AuthService::_asMap(value);
}

// A panel's reply envelope ({"status", "message", "data", ...}): its "message" says how the request
// went ("操作成功"), never what the provider announces, so the envelope is searched, not taken.
bool isReplyEnvelope(const Json& map) {
    // Without "data" there is nothing further in to prefer, so {"message": "Maintenance tonight"}
    // stands as an announcement itself.
    if (!auth::member(&map, "data")) {
        return false;
    }
    // Another key with text outweighs "data": {"title": "Hi", "data": {}} is taken as a record,
    // not searched as an envelope.
    for (std::string_view key : kRecordTextKeys) {
        if (key != "message" && auth::_stringValue(auth::member(&map, key))) {
            return false;
        }
    }
    // True also when "message" is absent, so the answer means something only after
    // _looksLikeAnnouncementRecord() has accepted the object.
    return true;
}

} // namespace

bool auth::_looksLikeAnnouncementRecord(const Json& map) {
    if (!map.is_object()) {
        return false;
    }
    for (std::string_view key : kRecordTextKeys) {
        if (_stringValue(member(&map, key))) {
            return true;
        }
    }
    return false;
}

// Each call judges one value and hands its parts to itself, and the first hit ends the whole
// search. For {"message": "ok", "data": [{"title": "A"}, {"title": "B"}]} the outer object is an
// envelope, "data" leads to the array, and its first item is returned without a look at B.
std::optional<Json> auth::_extractAnnouncementRecord(const Json& value) {
    const std::optional<Json> map = asObject(value);
    if (!map) {
        // Only a real array is walked; numbers, null and texts that hold no object end the search
        // on this branch.
        if (value.is_array()) {
            for (const Json& item : value) {
                if (auto hit = _extractAnnouncementRecord(item)) {
                    return hit;
                }
            }
        }
        return std::nullopt;
    }
    if (_looksLikeAnnouncementRecord(*map) && !isReplyEnvelope(*map)) {
        return map;
    }
    // Known containers go before the object's other members: {"ad": {"title": "X"}, "data":
    // {"title": "Y"}} gives Y.
    for (std::string_view key : kContainerKeys) {
        if (const Json* inner = member(&*map, key)) {
            if (auto hit = _extractAnnouncementRecord(*inner)) {
                return hit;
            }
        }
    }
    // The container keys come round again here with the same empty result, so only the other
    // members can add a hit.
    for (const Json& inner : *map) {
        if (auto hit = _extractAnnouncementRecord(inner)) {
            return hit;
        }
    }
    return std::nullopt;
}

AuthAnnouncement auth::_extractAnnouncementFromPayload(const std::optional<Json>& payload) {
    if (!payload) {
        return {};
    }
    const std::optional<Json> record = _extractAnnouncementRecord(*payload);
    if (!record) {
        return {};
    }
    // Points into record, which therefore has to live until the announcement is built.
    const Json* r = &*record;
    // Bounded before anything reads it: taking the markup out of a message of megabytes alone takes
    // long. A message cut inside a tag loses that tag's tail at most.
    const QString message =
        stringAt(r, {"content", "message", "body", "text", "desc", "description"}).value_or(QString());
    // Missing fields become empty texts, not errors. popupOnce is set for every live notice, so
    // the read mark decides whether it shows again.
    return AuthAnnouncement{
        .id = stringAt(r, {"id", "notice_id", "noticeId", "key"}).value_or(QString()),
        .version = stringAt(r, {"updated_at", "updatedAt", "created_at", "createdAt"}).value_or(QString()),
        .title = stringAt(r, {"title", "name", "subject"}).value_or(QString()),
        // Kept as the panel wrote it (screens decode it once, through displayMessage()), cut first so
        // that no later step ever reads megabytes.
        .message = message.left(kAnnouncementMessageLimit),
        .url = stringAt(r, {"url", "link", "href"}).value_or(QString()),
        .popupOnce = true,
    }
        .bounded();
}

// Tags go before entities are decoded; the other way round, an escaped "&lt;b&gt;" would turn into
// a tag and vanish. "<p>1 &lt; 2</p><br/>ok" becomes "1 < 2", three line feeds and "ok".
QString auth::_normalizeAnnouncementMessage(const QString& text) {
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression paragraphEnd(QStringLiteral("</p>"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    QString out = text;
    // Both replacements must run before the general tag pattern, which would remove these tags
    // without leaving a line feed.
    out.replace(lineBreak, QStringLiteral("\n"));
    out.replace(paragraphEnd, QStringLiteral("\n\n"));
    out.replace(tag, QString());
    // One pass over the entities: what one of them yields is text, never read again ("&amp;lt;" is
    // "&lt;", not "<").
    static const QRegularExpression entity(QStringLiteral("&(nbsp|amp|lt|gt|quot|#39);"));
    QString decoded;
    // Each entity yields one character, fewer than its spelling has, so the result fits the
    // reserved size.
    decoded.reserve(out.size());
    // End of the last entity copied, as a position in out. For "a&amp;lt;b" the match spans 1 to
    // 6, "a" and "&" are appended, and the rest from 6, "lt;b", is copied as text.
    qsizetype from = 0;
    for (auto it = entity.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        decoded += QStringView(out).mid(from, m.capturedStart() - from);
        const QStringView name = m.capturedView(1);
        // The last branch stands for #39, the one name of the pattern not compared above; a name
        // added to the pattern needs its own branch.
        decoded += name == u"nbsp"   ? QStringLiteral(" ")
                   : name == u"amp"  ? QStringLiteral("&")
                   : name == u"lt"   ? QStringLiteral("<")
                   : name == u"gt"   ? QStringLiteral(">")
                   : name == u"quot" ? QStringLiteral("\"")
                                     : QStringLiteral("'");
        from = m.capturedEnd();
    }
    // The text after the last entity, or the whole text when there was none.
    decoded += QStringView(out).mid(from);
    return decoded.trimmed();
}

// ---- read marks ------------------------------------------------------------------------------------

QString AuthLocalStateService::_announcementReadKey(AuthSite site) {
    // For zone1 this gives "auth.announcement.read.zone1"; changing the form orphans the marks
    // already stored.
    return QString::fromLatin1(auth::kAnnouncementReadKeyPrefix) + QLatin1Char('.') + enumNameQ(site);
}

// One key per zone holds one token, so a new mark takes the place of the last. Without a store the
// mark is dropped silently.
void AuthLocalStateService::saveReadAnnouncementToken(AuthSite site, const QString& token) {
    if (KeyValueStore* kv = store()) {
        kv->setString(_announcementReadKey(site), token);
    }
}

std::optional<QString> AuthLocalStateService::loadReadAnnouncementToken(AuthSite site) const {
    KeyValueStore* kv = store();
    if (!kv) {
        return std::nullopt;
    }
    return kv->getString(_announcementReadKey(site));
}

void AuthRemoteConfigService::markAnnouncementRead(AuthSite site, const AuthAnnouncement& announcement) {
    m_localState.saveReadAnnouncementToken(site, announcement.readToken());
}

// An empty announcement counts as read, so that nothing blank pops up. Otherwise only the token
// marked last matches: after A and then B are marked, A is unread again.
bool AuthRemoteConfigService::hasReadAnnouncement(AuthSite site, const AuthAnnouncement& announcement) const {
    if (!announcement.hasContent()) {
        return true;
    }
    const std::optional<QString> stored = m_localState.loadReadAnnouncementToken(site);
    return stored && *stored == announcement.readToken();
}

// ---- live announcement -----------------------------------------------------------------------------

QCoro::Task<AuthAnnouncement> AuthService::liveAnnouncementAttempt(AuthHttpClient& client, AuthDraft draft) {
    const std::optional<Json> data = co_await _fetchDataWithSessionAuth(
        client, std::move(draft), QString::fromLatin1(auth::kNoticeFetchPath));
    co_return auth::_extractAnnouncementFromPayload(data);
}

// Tries the zone's routes one after another and answers true at the first announcement with
// content, leaving it in found; false means that no route gave one.
QCoro::Task<bool> AuthService::liveAnnouncementZoneVisit(AuthZoneConfig config, AuthDraft draft,
                                                         std::shared_ptr<AuthAnnouncement> found) {
    for (const AuthEndpointCandidate& candidate : _orderedEndpointCandidates(draft.site, config)) {
        // Kept in a named local so that it lives through the await below; each call hands the
        // attempt its own copy of the draft.
        AuthHttpAction<AuthAnnouncement> action = [this, draft](AuthHttpClient& client) {
            return liveAnnouncementAttempt(client, draft);
        };
        std::optional<AuthAnnouncement> announcement;
        try {
            announcement = co_await _withEndpointHttpClient<AuthAnnouncement>(candidate, action);
        } catch (...) {
            // A route that fails is passed over; the zone's own announcement stays in charge.
            continue;
        }
        // Kept apart from the fetch's try, since a failure to record the route must not discard
        // the answer it gave. A route that answered without an announcement is recorded too.
        try {
            _rememberSuccessfulEndpoint(draft.site, candidate);
        } catch (const std::exception& e) {
            auth::logLine(QStringLiteral("[AUTH] cannot record the endpoint: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
        }
        if (announcement->hasContent()) {
            *found = *announcement;
            co_return true;
        }
    }
    co_return false;
}

QCoro::Task<AuthAnnouncement> AuthService::_loadLiveAnnouncement(AuthDraft draft) {
    // Carries the result out of the visits, whose own answer is only a bool. The visitor shares
    // ownership, and the value stays empty when no visit fills it.
    auto found = std::make_shared<AuthAnnouncement>();
    const AuthSite site = draft.site;
    ZoneVisitor visitor = [this, draft, found](AuthZoneConfig config) {
        return liveAnnouncementZoneVisit(std::move(config), draft, found);
    };
    try {
        co_await _visitZoneConfigs(site, visitor);
    } catch (...) {
        // A failed visit is logged and told as no announcement, so these failures do not reach the
        // caller.
        auth::logLine(QStringLiteral("[AUTH] live announcement unavailable: ") +
                          auth::errorExcerpt(std::current_exception()),
                      LogLevel::warning);
        co_return AuthAnnouncement{};
    }
    co_return *found;
}

} // namespace varnel
