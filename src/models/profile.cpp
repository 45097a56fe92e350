/*
 * Converts profiles, subscription figures and override scripts to JSON and back, makes changed
 * copies of them, finds them by id, and reads and writes script text on disk. The records behave
 * as values: copyWith and save leave their own object as it was and return a new one, so a caller
 * has to keep the result. Dates in JSON pass through one pair of helpers, isoDateTimeText for
 * writing and parseIsoDateTime for reading. A script's JSON holds its id, label and time, while
 * its text lives in a file whose name comes from the id.
 */
#include "models/profile.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

#include "common/errors.h"
#include "common/file.h"
#include "common/num.h"
#include "common/snowflake.h"
#include "models/copy_with.h"
#include "models/record_impl.h"

namespace varnel {

// The value is turned to local time first, so the text carries no zone mark: 12:00 UTC on a
// machine two hours ahead is written as 14:00:00.000.
QString isoDateTimeText(const QDateTime& value) {
    return value.toLocalTime().toString(Qt::ISODateWithMs);
}

// Returns a valid local time or throws, with the key in the message so that the failing field can
// be found. The plain ISO form is tried only when the form with milliseconds gives an invalid
// date.
QDateTime parseIsoDateTime(const QString& text, std::string_view key) {
    QDateTime out = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!out.isValid()) {
        out = QDateTime::fromString(text, Qt::ISODate);
    }
    if (!out.isValid()) {
        throw JsonReadError("\"" + std::string(key) + "\": not an ISO-8601 date-time: " + text.toStdString());
    }
    // Text ending in Z or an offset is read in that zone and keeps its instant here; text without
    // one already counts as local time.
    return out.toLocalTime();
}

// ---- SubscriptionInfo ------------------------------------------------------------------------------

SubscriptionInfo SubscriptionInfo::copyWith(const Changes& c) const {
    SubscriptionInfo r = *this;
    VARNEL_APPLY(r, c, upload, download, total, expire);
    return r;
}

SubscriptionInfo SubscriptionInfo::fromJson(const Json& j) {
    json::requireObject(j, "subscriptionInfo");
    return SubscriptionInfo{
        .upload = json::getInt(j, "upload", 0),
        .download = json::getInt(j, "download", 0),
        .total = json::getInt(j, "total", 0),
        .expire = json::getInt(j, "expire", 0),
    };
}

Json SubscriptionInfo::toJson() const {
    return Json{{"upload", upload}, {"download", download}, {"total", total}, {"expire", expire}};
}

// Splits at semicolons, then at the equals sign, and collects the figures by key before picking
// the four it knows. "upload=1; download=2; total=x" gives 1, 2, 0 and an expire of 0; no value at
// all gives four zeros.
SubscriptionInfo SubscriptionInfo::formHString(const std::optional<QString>& value) {
    SubscriptionInfo out;
    if (!value) {
        return out;
    }
    QHash<QString, std::optional<qint64>> figures;
    for (const QString& rawPart : value->split(u';')) {
        // Without the trim, the blank after a semicolon would become part of the key and "
        // download" would not be found below.
        const QString part = rawPart.trimmed();
        const QStringList pieces = part.split(u'=');
        // Skips parts without an equals sign, such as the empty one after a closing semicolon.
        if (pieces.size() < 2) {
            continue;
        }
        bool ok = false;
        const qint64 n = pieces[1].trimmed().toLongLong(&ok, 10);
        // A repeated key replaces the earlier figure even when the later one is unreadable:
        // "upload=5; upload=x" ends as 0. A number too large for 64 bits counts as unreadable too.
        figures.insert(pieces[0], ok ? std::optional<qint64>(n) : std::nullopt);
    }
    // A key that never came yields an empty optional from the hash, so missing and unreadable
    // figures both end as 0.
    auto take = [&](const char* key) { return figures.value(QString::fromLatin1(key)).value_or(0); };
    out.upload = take("upload");
    out.download = take("download");
    out.total = take("total");
    out.expire = take("expire");
    return out;
}

VARNEL_RECORD_IMPL(SubscriptionInfo)

// ---- Profile ---------------------------------------------------------------------------------------

Profile Profile::normal(const std::optional<QString>& label, const QString& url) {
    // The 24 hours convert exactly to the field's microseconds, so toJson writes 86400000000 for a
    // new profile. Without a label the field is empty and realLabel falls back to the id.
    return Profile{
        .id = snowflake().id(),
        .label = label.value_or(QString()),
        .url = url,
        .autoUpdateDuration = std::chrono::hours(24),
    };
}

Profile Profile::copyWith(const Changes& c) const {
    Profile r = *this;
    // A field missing from this list cannot be changed through copyWith, so a new member of
    // Changes has to be added here too.
    VARNEL_APPLY(r, c, label, currentGroupName, url, lastUpdateDate, autoUpdateDuration, subscriptionInfo,
                 autoUpdate, selectedMap, unfoldSet, overwriteType, scriptId);
    return r;
}

QString Profile::realLabel() const {
    const QString trimmed = label.trimmed();
    return trimmed.isEmpty() ? QString::number(id) : trimmed;
}

Profile Profile::fromJson(const Json& j) {
    json::requireObject(j, "profile");
    Profile r;
    r.id = json::requireInt(j, "id");
    r.label = json::getText(j, "label");
    r.currentGroupName = json::getOptText(j, "currentGroupName");
    r.url = json::getText(j, "url");
    // No date leaves the field none, but a date that is there and cannot be parsed throws and
    // fails the whole profile.
    if (auto text = json::getOptText(j, "lastUpdateDate")) {
        r.lastUpdateDate = parseIsoDateTime(*text, "lastUpdateDate");
    }
    // The stored number is in microseconds, the unit toJson writes; 3600000000 is one hour.
    r.autoUpdateDuration = std::chrono::microseconds(json::requireInt(j, "autoUpdateDuration"));
    if (const Json* info = json::field(j, "subscriptionInfo")) {
        r.subscriptionInfo = SubscriptionInfo::fromJson(*info);
    }
    r.autoUpdate = json::getBool(j, "autoUpdate", true);
    r.selectedMap = TextMap(json::getTextEntries(j, "selectedMap"));
    // Going through a set drops repeated names and the order of the list.
    for (const QString& name : json::getTextList(j, "unfoldSet")) {
        r.unfoldSet.insert(name);
    }
    r.overwriteType = json::getEnum(j, "overwriteType", OverwriteType::standard);
    r.scriptId = json::getOptInt(j, "scriptId");
    r.order = json::getOptInt(j, "order");
    return r;
}

Json Profile::toJson() const {
    QStringList unfold(unfoldSet.begin(), unfoldSet.end());
    unfold.sort(); // a set has no order; sorting keeps the written form stable
    // Keys and units have to match what fromJson reads. A missing date or subscription is written
    // as null, so its key is still present.
    return Json{{"id", id},
                {"label", label},
                {"currentGroupName", json::optional(currentGroupName)},
                {"url", url},
                {"lastUpdateDate", lastUpdateDate ? Json(isoDateTimeText(*lastUpdateDate)) : Json(nullptr)},
                {"autoUpdateDuration", static_cast<qint64>(autoUpdateDuration.count())},
                {"subscriptionInfo", subscriptionInfo ? subscriptionInfo->toJson() : Json(nullptr)},
                {"autoUpdate", autoUpdate},
                {"selectedMap", json::textEntries(selectedMap.entries())},
                {"unfoldSet", json::textList(unfold)},
                {"overwriteType", json::enumJson(overwriteType)},
                {"scriptId", json::optional(scriptId)},
                {"order", json::optional(order)}};
}

VARNEL_RECORD_IMPL(Profile)

std::optional<qint64> existingProfileId(const QList<Profile>& profiles,
                                        std::initializer_list<std::optional<qint64>> wanted) {
    // The order of the wanted ids is their priority, not the order of the profiles: with profiles
    // 1 and 2, wanted 7, none, 2, 1 gives 2. An empty entry is passed over because findProfile
    // answers none for it.
    for (const std::optional<qint64>& id : wanted) {
        if (findProfile(profiles, id)) {
            return id;
        }
    }
    return std::nullopt;
}

std::optional<Profile> findProfile(const QList<Profile>& profiles, std::optional<qint64> id) {
    if (!id) {
        return std::nullopt;
    }
    for (const Profile& p : profiles) {
        if (p.id == *id) {
            // The result is a copy, so changing it does not touch the list.
            return p;
        }
    }
    return std::nullopt;
}

// ---- ProfileRuleLink -------------------------------------------------------------------------------

ProfileRuleLink ProfileRuleLink::copyWith(const Changes& c) const {
    ProfileRuleLink r = *this;
    VARNEL_APPLY(r, c, profileId, ruleId, scene, order);
    return r;
}

QString ProfileRuleLink::key() const {
    // Profile 5 with rule 9 gives "5_9", and the same rule without a profile gives "9"; a scene
    // adds its name at the end. The link's order is not part of the key, so moving a link keeps
    // its key.
    QStringList parts;
    if (profileId) {
        parts.append(QString::number(*profileId));
    }
    parts.append(QString::number(ruleId));
    if (scene) {
        parts.append(enumNameQ(*scene));
    }
    return parts.join(u'_');
}

VARNEL_RECORD_IMPL(ProfileRuleLink)

// ---- Script ----------------------------------------------------------------------------------------

Script Script::create(const QString& label) {
    return Script{.id = snowflake().id(), .label = label, .lastUpdateTime = QDateTime::currentDateTime()};
}

Script Script::copyWith(const Changes& c) const {
    Script r = *this;
    VARNEL_APPLY(r, c, label, lastUpdateTime);
    return r;
}

Script Script::fromJson(const Json& j) {
    json::requireObject(j, "script");
    // All three fields are required here; unlike a profile's date, a script's time cannot be left
    // out.
    return Script{
        .id = json::requireInt(j, "id"),
        .label = json::requireText(j, "label"),
        .lastUpdateTime = parseIsoDateTime(json::requireText(j, "lastUpdateTime"), "lastUpdateTime"),
    };
}

Json Script::toJson() const {
    return Json{{"id", id}, {"label", label}, {"lastUpdateTime", isoDateTimeText(lastUpdateTime)}};
}

QString Script::fileName() const {
    // Built from the id rather than the label, so renaming a script keeps its file.
    return QString::number(id) + QStringLiteral(".js");
}

QString Script::path(const QString& scriptsDir) const {
    return QDir(scriptsDir).filePath(fileName());
}

std::optional<QString> Script::content(const QString& scriptsDir) const {
    QFile file(path(scriptsDir));
    // A missing file is an ordinary case and answers none, so it is checked before opening; a file
    // that exists but cannot be opened throws a UserError. An empty file gives an empty text, not
    // none.
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw UserError::byKey(QStringLiteral("failureFileRead"),
                               file.fileName() + QStringLiteral(": ") + file.errorString());
    }
    return QString::fromUtf8(file.readAll());
}

Script Script::save(const QString& scriptsDir, const QString& text) const {
    const QString target = path(scriptsDir);
    // Written whole aside and renamed over, so a failed write (a full disk) leaves the old script as
    // it was, and the FileError names the file and why. A script may carry addresses and keys of its
    // own: the owner's alone.
    safeWriteAsBytes(target, text.toUtf8());
    // Reached only after the write succeeded. If it throws, no script with a new time is returned,
    // and the caller's record still carries the old one.
    return copyWith({.lastUpdateTime = QDateTime::currentDateTime()});
}

VARNEL_RECORD_IMPL(Script)

std::optional<Script> findScript(const QList<Script>& scripts, std::optional<qint64> id) {
    if (!id) {
        return std::nullopt;
    }
    for (const Script& s : scripts) {
        if (s.id == *id) {
            return s;
        }
    }
    return std::nullopt;
}

QString FileInfo::desc(const std::function<QString(const RelativeTime&)>& relativeText) const {
    // The callback is called right away and must not be empty, since calling an empty
    // std::function throws.
    const TrafficText t = traffic(static_cast<double>(size));
    return t.value + t.unit + QStringLiteral("  ·  ") + relativeText(lastUpdateTimeDesc(lastModified));
}

VARNEL_RECORD_IMPL(FileInfo)

} // namespace varnel
