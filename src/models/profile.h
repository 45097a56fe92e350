#pragma once
// Profiles and what hangs on them: subscription figures, links of rules to profiles, override
// scripts (whose text lives in scripts/<id>.js) and file information.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>

#include "common/datetime.h"
#include "common/enums.h"
#include "models/json.h"
#include "models/record.h"

namespace varnel {

struct SubscriptionInfo {
    qint64 upload = 0;
    qint64 download = 0;
    qint64 total = 0;  // 0: no usage bar
    qint64 expire = 0; // Unix seconds; 0: no expiry

    struct Changes {
        std::optional<qint64> upload;
        std::optional<qint64> download;
        std::optional<qint64> total;
        std::optional<qint64> expire;
    };
    SubscriptionInfo copyWith(const Changes& changes) const;

    static SubscriptionInfo fromJson(const Json& json);
    Json toJson() const;
    // The figures of a "subscription-userinfo" header value ("upload=1; download=2; ..."); never
    // throws: unknown keys are ignored, unreadable figures count as 0.
    static SubscriptionInfo formHString(const std::optional<QString>& value);

    VARNEL_RECORD(SubscriptionInfo, upload, download, total, expire)
};

struct Profile {
    qint64 id = 0;
    QString label;
    std::optional<QString> currentGroupName;
    QString url;
    std::optional<QDateTime> lastUpdateDate;
    std::chrono::microseconds autoUpdateDuration{0};
    std::optional<SubscriptionInfo> subscriptionInfo;
    bool autoUpdate = true;
    TextMap selectedMap; // group name -> proxy name
    QSet<QString> unfoldSet;
    OverwriteType overwriteType = OverwriteType::standard;
    std::optional<qint64> scriptId;
    std::optional<qint64> order; // list position, set by the database layer

    // A new profile: fresh id, auto-update every day, everything optional none.
    static Profile normal(const std::optional<QString>& label = std::nullopt, const QString& url = QString());

    // `id` and `order` always stay those of the source. The four optional fields can be cleared.
    struct Changes {
        std::optional<QString> label;
        std::optional<std::optional<QString>> currentGroupName;
        std::optional<QString> url;
        std::optional<std::optional<QDateTime>> lastUpdateDate;
        std::optional<std::chrono::microseconds> autoUpdateDuration;
        std::optional<std::optional<SubscriptionInfo>> subscriptionInfo;
        std::optional<bool> autoUpdate;
        std::optional<TextMap> selectedMap;
        std::optional<QSet<QString>> unfoldSet;
        std::optional<OverwriteType> overwriteType;
        std::optional<std::optional<qint64>> scriptId;
    };
    Profile copyWith(const Changes& changes) const;

    // The label trimmed when it is not blank, else the decimal id.
    QString realLabel() const;

    static Profile fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(Profile, id, label, currentGroupName, url, lastUpdateDate, autoUpdateDuration,
                  subscriptionInfo, autoUpdate, selectedMap, unfoldSet, overwriteType, scriptId, order)
};

// The first profile of the list with that id; none when the id is none or not in the list.
std::optional<Profile> findProfile(const QList<Profile>& profiles, std::optional<qint64> id);

// The first of the wanted ids that names one of the profiles; none when none does. A current profile
// id never names a profile that is not there (the setup would look for its missing file), as the
// conversion of old data drops a current id that names no converted profile.
std::optional<qint64> existingProfileId(const QList<Profile>& profiles,
                                        std::initializer_list<std::optional<qint64>> wanted);

// The link of a rule to one profile, or to every profile (a global rule, `profileId` none).
struct ProfileRuleLink {
    std::optional<qint64> profileId;
    qint64 ruleId = 0;
    std::optional<RuleScene> scene;
    std::optional<QString> order;

    struct Changes {
        std::optional<std::optional<qint64>> profileId;
        std::optional<qint64> ruleId;
        std::optional<std::optional<RuleScene>> scene;
        std::optional<std::optional<QString>> order;
    };
    ProfileRuleLink copyWith(const Changes& changes) const;

    // The link's database id: the present ones of profile id, rule id and scene name joined by "_".
    QString key() const;

    VARNEL_RECORD(ProfileRuleLink, profileId, ruleId, scene, order)
};

// An override script. Its text lives in <scripts folder>/<id>.js.
struct Script {
    qint64 id = 0;
    QString label;
    QDateTime lastUpdateTime;

    // A new script: fresh id, the label, saved now.
    static Script create(const QString& label);

    struct Changes {
        std::optional<QString> label;
        std::optional<QDateTime> lastUpdateTime;
    };
    Script copyWith(const Changes& changes) const;

    static Script fromJson(const Json& json);
    Json toJson() const;

    QString fileName() const; // "<id>.js"
    QString path(const QString& scriptsDir) const;
    // The script's text, or none when its file does not exist; other read failures throw.
    std::optional<QString> content(const QString& scriptsDir) const;
    // Writes the text (creating the file and its folders) and answers the script saved now.
    // Throws FileError (naming the file and why) when the file cannot be written. It waits for the disk:
    // the UI thread runs it through the file writer (common/ordered_file_writer.h).
    Script save(const QString& scriptsDir, const QString& text) const;

    VARNEL_RECORD(Script, id, label, lastUpdateTime)
};

// The first script of the list with that id; none when the id is none or not in the list.
std::optional<Script> findScript(const QList<Script>& scripts, std::optional<qint64> id);

struct FileInfo {
    qint64 size = 0;
    QDateTime lastModified;

    // "<size>  ·  <relative time>"; the caller turns the relative time into catalogue text.
    QString desc(const std::function<QString(const RelativeTime&)>& relativeText) const;

    VARNEL_RECORD(FileInfo, size, lastModified)
};

// Date-times in JSON: ISO-8601 text of the local time.
QString isoDateTimeText(const QDateTime& value);
QDateTime parseIsoDateTime(const QString& text, std::string_view key);

} // namespace varnel
