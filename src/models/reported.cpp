/*
 * Turns the JSON that the core reports into records and back, and derives the texts, order and
 * filtered lists that the screens show. Each fromJson first insists on an object and then reads
 * its fields, leaving nested records to their own fromJson: a TrackerInfo brings in its Metadata,
 * a Group its Proxy list. The copyWith methods and list filters leave the state they are called on
 * unchanged and return new values.
 */
#include "models/reported.h"

#include "common/num.h"
#include "common/text.h"
#include "models/copy_with.h"
#include "models/profile.h"
#include "models/record_impl.h"

namespace varnel {

// ---- Proxy / Group ---------------------------------------------------------------------------------

Proxy Proxy::fromJson(const Json& j) {
    json::requireObject(j, "proxy");
    return Proxy{
        .name = json::requireText(j, "name"),
        .type = json::requireText(j, "type"),
        .now = json::getOptText(j, "now"),
    };
}

Json Proxy::toJson() const {
    return Json{{"name", name}, {"type", type}, {"now", json::optional(now)}};
}

VARNEL_RECORD_IMPL(Proxy)

Group Group::fromJson(const Json& j) {
    json::requireObject(j, "group");
    Group g;
    g.type = json::requireEnum<GroupType>(j, "type");
    // Without "all" the list stays empty. Nothing here catches an exception from Proxy::fromJson,
    // so one that is thrown for a single member ends the reading of the whole group.
    if (const Json* all = json::field(j, "all")) {
        if (!all->is_array()) {
            json::fail("all", "a list", *all);
        }
        for (const Json& e : *all) {
            g.all.append(Proxy::fromJson(e));
        }
    }
    g.now = json::getOptText(j, "now");
    g.hidden = json::getOptBool(j, "hidden");
    g.testUrl = json::getOptText(j, "testUrl");
    g.icon = json::getText(j, "icon");
    g.name = json::requireText(j, "name");
    return g;
}

Json Group::toJson() const {
    // Started as an array because a default Json is null: a group without members is then written
    // as [] and not as null.
    Json members = Json::array();
    for (const Proxy& p : all) {
        members.push_back(p.toJson());
    }
    return Json{{"type", json::enumJson(type)},
                {"all", std::move(members)},
                {"now", json::optional(now)},
                {"hidden", json::optional(hidden)},
                {"testUrl", json::optional(testUrl)},
                {"icon", icon},
                {"name", name}};
}

// For a computed group the core's choice wins and the stored one fills in; for the others it is
// the reverse. With now "A" and proposedName "B" a computed group gives "A", another one "B". When
// both are missing or empty the result is empty.
QString Group::getCurrentSelectedName(const QString& proposedName) const {
    if (GroupTypeExtension::isComputedSelected(type)) {
        return now && !now->isEmpty() ? *now : proposedName;
    }
    if (!proposedName.isEmpty()) {
        return proposedName;
    }
    return now.value_or(QString());
}

VARNEL_RECORD_IMPL(Group)

std::optional<Group> getGroup(const QList<Group>& groups, const QString& name) {
    // Names are compared exactly, and with duplicates the first in list order wins. The caller
    // gets a copy of the group.
    for (const Group& g : groups) {
        if (g.name == name) {
            return g;
        }
    }
    return std::nullopt;
}

// ---- Metadata / TrackerInfo ------------------------------------------------------------------------

Metadata Metadata::fromJson(const Json& j) {
    json::requireObject(j, "metadata");
    // Designated initialisers must follow the declaration order. A member added to the struct but
    // left out here still compiles and keeps its default, so add it here, in toJson and in the
    // VARNEL_RECORD list.
    return Metadata{
        .uid = json::getInt(j, "uid", 0),
        .network = json::getText(j, "network"),
        .sourceIP = json::getText(j, "sourceIP"),
        .sourcePort = json::getText(j, "sourcePort"),
        .destinationIP = json::getText(j, "destinationIP"),
        .destinationPort = json::getText(j, "destinationPort"),
        .host = json::getText(j, "host"),
        .dnsMode = json::getOptEnum<DnsMode>(j, "dnsMode"),
        .process = json::getText(j, "process"),
        .processPath = json::getText(j, "processPath"),
        .remoteDestination = json::getText(j, "remoteDestination"),
        .sourceGeoIP = json::getTextList(j, "sourceGeoIP"),
        .destinationGeoIP = json::getTextList(j, "destinationGeoIP"),
        .destinationIPASN = json::getText(j, "destinationIPASN"),
        .sourceIPASN = json::getText(j, "sourceIPASN"),
        .specialRules = json::getText(j, "specialRules"),
        .specialProxy = json::getText(j, "specialProxy"),
    };
}

Json Metadata::toJson() const {
    return Json{{"uid", uid},
                {"network", network},
                {"sourceIP", sourceIP},
                {"sourcePort", sourcePort},
                {"destinationIP", destinationIP},
                {"destinationPort", destinationPort},
                {"host", host},
                {"dnsMode", json::optional(dnsMode)},
                {"process", process},
                {"processPath", processPath},
                {"remoteDestination", remoteDestination},
                {"sourceGeoIP", json::textList(sourceGeoIP)},
                {"destinationGeoIP", json::textList(destinationGeoIP)},
                {"destinationIPASN", destinationIPASN},
                {"sourceIPASN", sourceIPASN},
                {"specialRules", specialRules},
                {"specialProxy", specialProxy}};
}

VARNEL_RECORD_IMPL(Metadata)

TrackerInfo TrackerInfo::fromJson(const Json& j) {
    json::requireObject(j, "connection");
    const Json* meta = json::field(j, "metadata");
    // The pointer is dereferenced further down, so failMissing must not return. The same holds for
    // chains below.
    if (!meta) {
        json::failMissing("metadata");
    }
    const Json* chains = json::field(j, "chains");
    if (!chains) {
        json::failMissing("chains");
    }
    return TrackerInfo{
        .id = json::requireText(j, "id"),
        .upload = json::getInt(j, "upload", 0),
        .download = json::getInt(j, "download", 0),
        .start = parseIsoDateTime(json::requireText(j, "start"), "start"),
        .metadata = Metadata::fromJson(*meta),
        .chains = json::toTextList(*chains, "chains"),
        .rule = json::requireText(j, "rule"),
        .rulePayload = json::requireText(j, "rulePayload"),
        .downloadSpeed = json::getOptInt(j, "downloadSpeed"),
        .uploadSpeed = json::getOptInt(j, "uploadSpeed"),
    };
}

Json TrackerInfo::toJson() const {
    return Json{{"id", id},
                {"upload", upload},
                {"download", download},
                {"start", isoDateTimeText(start)},
                {"metadata", metadata.toJson()},
                {"chains", json::textList(chains)},
                {"rule", rule},
                {"rulePayload", rulePayload},
                {"downloadSpeed", json::optional(downloadSpeed)},
                {"uploadSpeed", json::optional(uploadSpeed)}};
}

QString TrackerInfo::desc() const {
    QStringList where;
    for (const QString& part : {metadata.host, metadata.destinationIP}) {
        if (!part.isEmpty()) {
            where.append(part);
        }
    }
    return metadata.network + QStringLiteral("://") + where.join(u'/') + u':' + metadata.destinationPort;
}

QString TrackerInfo::progressText() const {
    QString text = metadata.process;
    // A uid of 0, also the member's default, adds nothing. Process "app" with uid 1000 gives
    // "app(1000)", and an empty process just "(1000)".
    if (metadata.uid != 0) {
        text += u'(' + QString::number(metadata.uid) + u')';
    }
    return text.trimmed();
}

VARNEL_RECORD_IMPL(TrackerInfo)

// ---- Log -------------------------------------------------------------------------------------------

QString logTimeStamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

Log Log::fromJson(const Json& j) {
    json::requireObject(j, "log");
    return Log{
        .logLevel = json::getEnum(j, "LogLevel", LogLevel::info),
        .payload = json::getText(j, "Payload"),
        .dateTime = logTimeStamp(),
    };
}

Json Log::toJson() const {
    return Json{{"LogLevel", json::enumJson(logLevel)}, {"Payload", payload}, {"dateTime", dateTime}};
}

Log Log::app(const QString& payload) {
    return Log{.logLevel = LogLevel::info, .payload = payload, .dateTime = logTimeStamp()};
}

// The log export uses this text form, so renaming Log or its members, or reordering its
// VARNEL_RECORD list, changes the exported line. Line breaks in the payload are kept.
VARNEL_RECORD_IMPL(Log)

// ---- Traffic ---------------------------------------------------------------------------------------

Traffic Traffic::fromJson(const Json& j) {
    json::requireObject(j, "traffic");
    return Traffic{.up = json::getReal(j, "up", 0), .down = json::getReal(j, "down", 0)};
}

Json Traffic::toJson() const {
    // Whole counts go out as integers, as the core sent them.
    auto number = [](double v) {
        return v == static_cast<double>(static_cast<qint64>(v)) ? Json(static_cast<qint64>(v)) : Json(v);
    };
    return Json{{"up", number(up)}, {"down", number(down)}};
}

namespace {
QString amount(double bytes) {
    const TrafficText t = traffic(bytes);
    return TrafficShow{t.value, t.unit}.show();
}
} // namespace

// Traffic does not record whether its numbers are rates or totals, so the caller chooses: this
// text puts "/s" after both amounts, desc does not.
QString Traffic::speedText() const {
    return QStringLiteral("↑ ") + amount(up) + QStringLiteral("/s   ↓ ") + amount(down) +
           QStringLiteral("/s");
}

QString Traffic::desc() const {
    return amount(up) + QStringLiteral(" ↑ ") + amount(down) + QStringLiteral(" ↓");
}

VARNEL_RECORD_IMPL(Traffic)
VARNEL_RECORD_IMPL(TrafficShow)

// ---- DelayState ------------------------------------------------------------------------------------

int DelayState::compareTo(const DelayState& other) const {
    // The rank decides first, then the smaller number. 80 sorts before 120 (both rank 0), 120
    // before 0 (rank 0 against 1), and 0 before -1 (rank 1 against 2).
    auto rank = [](qint64 d) { return d > 0 ? 0 : (d == 0 ? 1 : 2); };
    const int a = rank(delay);
    const int b = rank(other.delay);
    if (a != b) {
        return a < b ? -1 : 1;
    }
    // Equal delays give 0 even when the group flags differ, so 0 does not mean that operator==
    // holds.
    if (delay == other.delay) {
        return 0;
    }
    // Compared rather than subtracted, as a qint64 difference need not fit the int returned.
    return delay < other.delay ? -1 : 1;
}

VARNEL_RECORD_IMPL(DelayState)

// ---- IpInfo ----------------------------------------------------------------------------------------

namespace {
// Either lookup may throw, and then no half-filled IpInfo is returned. Keys are matched exactly:
// "country_code" and "countryCode" are different ones, which is why each reply shape names its own
// pair.
IpInfo readIpInfo(const Json& j, const char* ipKey, const char* countryKey) {
    auto text = [&](const char* key) -> QString {
        if (!j.is_object()) {
            throw JsonReadError("invalid json");
        }
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) {
            throw JsonReadError("invalid json");
        }
        // Shown on the dashboard as the service wrote them: read as any text from outside is.
        const std::string& utf8 = it->get_ref<const std::string&>();
        // The view points into the string held by j, which outlives this call, so the text is not
        // copied to make it.
        return outsideLine(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    };
    return IpInfo{.ip = text(ipKey), .countryCode = text(countryKey)};
}
} // namespace

IpInfo IpInfo::fromIpCountryJson(const Json& j) {
    return readIpInfo(j, "ip", "country");
}
IpInfo IpInfo::fromIpCountryCodeJson(const Json& j) {
    return readIpInfo(j, "ip", "country_code");
}
IpInfo IpInfo::fromQueryCountryCodeJson(const Json& j) {
    return readIpInfo(j, "query", "countryCode");
}
IpInfo IpInfo::fromIpCcJson(const Json& j) {
    return readIpInfo(j, "ip", "cc");
}

VARNEL_RECORD_IMPL(IpInfo)

// ---- list states and their filters -----------------------------------------------------------------

TrackerInfosState TrackerInfosState::copyWith(const Changes& c) const {
    TrackerInfosState r = *this;
    // A new field of the state needs an entry in the struct, in Changes, in this list and in
    // VARNEL_RECORD.
    VARNEL_APPLY(r, c, trackerInfos, keywords, query, autoScrollToEnd);
    return r;
}

// An entry has to pass every keyword and then match the query in at least one place. A query of
// blanks alone is trimmed to an empty text, which every text contains, so it filters nothing out.
// The entries keep their order.
QList<TrackerInfo> TrackerInfosState::list() const {
    const QString lowered = query.toLower();
    const QString trimmed = lowered.trimmed();
    QList<TrackerInfo> out;
    for (const TrackerInfo& t : trackerInfos) {
        bool keep = true;
        for (const QString& k : keywords) {
            // Keywords are matched whole and with case. With chains "A" and "B" and process "app",
            // the keywords "A" and "app" both pass, while adding "C" drops the entry.
            if (!t.chains.contains(k) && t.metadata.process != k) {
                keep = false;
                break;
            }
        }
        if (!keep) {
            continue;
        }
        // The destination address is matched with the untrimmed query, everything else trimmed.
        if (query.isEmpty() || t.metadata.network.toLower().contains(trimmed) ||
            t.metadata.host.toLower().contains(trimmed) ||
            t.metadata.destinationIP.toLower().contains(lowered) ||
            t.metadata.process.toLower().contains(trimmed) ||
            t.chains.join(QString()).toLower().contains(trimmed)) {
            out.append(t);
        }
    }
    return out;
}

VARNEL_RECORD_IMPL(TrackerInfosState)

LogsState LogsState::copyWith(const Changes& c) const {
    LogsState r = *this;
    VARNEL_APPLY(r, c, logs, keywords, query, autoScrollToEnd);
    return r;
}

// Unlike in the connection filter, the query is not trimmed, so a trailing blank has to occur in
// the entry too. An empty query needs no special case, because every text contains it.
QList<Log> LogsState::list() const {
    const QString lowered = query.toLower();
    QList<Log> out;
    for (const Log& log : logs) {
        const QString level = enumNameQ(log.logLevel);
        bool keep = true;
        for (const QString& k : keywords) {
            // An entry has one level, so two different keywords let nothing through, and a
            // repeated one changes nothing.
            if (k != level) {
                keep = false;
                break;
            }
        }
        if (keep && (log.payload.toLower().contains(lowered) || level.contains(lowered))) {
            out.append(log);
        }
    }
    return out;
}

VARNEL_RECORD_IMPL(LogsState)

} // namespace varnel
