#include "storage/migration/old_to_now.h"

#include "common/app_path.h"
#include "common/file.h"
#include "common/print.h"
#include "common/snowflake.h"

#include "common/worker.h"
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace varnel {

namespace {

// The text of an old id: a text as it is, an integer in decimal (never through a double).
QString idText(const Json& id, std::string_view what) {
    if (id.is_string()) {
        return QString::fromStdString(id.get<std::string>());
    }
    if (id.is_number_integer()) {
        return QString::number(id.get<qint64>());
    }
    json::fail(what, "a text", id);
}

bool present(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && !it->is_null();
}

// A present value that must be an object; null or missing gives nullptr.
Json* objectAt(Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        return nullptr;
    }
    if (!it->is_object()) {
        json::fail(key, "an object", *it);
    }
    return &*it;
}

// A list value taken out of obj (the key goes with it); missing or null gives an empty list. The
// lists of an old document are its bulk (every rule of the user): the conversion reads each once and
// turns it into records, so the document never holds them beside their records, nor passes them on
// in the settings it becomes.
Json takeList(Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        return Json::array();
    }
    if (it->is_null()) {
        obj.erase(it);
        return Json::array();
    }
    if (!it->is_array()) {
        json::fail(key, "a list", *it);
    }
    Json list = std::move(*it);
    obj.erase(key);
    return list;
}

// A list value read in place; missing or null gives nullptr.
const Json* listAt(const Json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) {
        return nullptr;
    }
    if (!it->is_array()) {
        json::fail(key, "a list", *it);
    }
    return &*it;
}

// The old id of a rule: always a text.
QString oldRuleId(const Json& rule) {
    auto it = rule.find("id");
    if (it == rule.end() || !it->is_string()) {
        json::fail("id", "a text", it == rule.end() ? Json(nullptr) : *it);
    }
    return QString::fromStdString(it->get_ref<const std::string&>());
}

Json valueOrNull(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? Json(nullptr) : *it;
}

class IdTable {
public:
    qint64 map(const QString& old) {
        auto it = m_ids.constFind(old);
        if (it != m_ids.cend()) {
            return *it;
        }
        const qint64 id = snowflake().id();
        m_ids.insert(old, id);
        return id;
    }
    std::optional<qint64> known(const QString& old) const {
        auto it = m_ids.constFind(old);
        return it == m_ids.cend() ? std::nullopt : std::optional<qint64>(*it);
    }

private:
    QHash<QString, qint64> m_ids;
};

} // namespace

bool mayNameFile(const QString& id) {
    return !id.isEmpty() && !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) &&
           !id.contains(QLatin1String("..")) && !id.contains(QLatin1Char(':')) && !id.contains(QChar(u'\0'));
}

MigrationData oldToNow(Json d, const QString& sourceDir, const QString& targetDir) {
    json::requireObject(d, "settings");
    IdTable ids;
    MigrationData out;

    // 1-2. Access control moves into the VPN section.
    if (Json* access = objectAt(d, "accessControl")) {
        (*access)["enable"] = valueOrNull(d, "isAccessControl");
        if (Json* vpn = objectAt(d, "vpnProps")) {
            (*vpn)["accessControl"] = *access;
        }
    }
    if (Json* vpn = objectAt(d, "vpnProps")) {
        (*vpn)["accessControlProps"] = valueOrNull(*vpn, "accessControl");
    }
    // 3-5. Renamed sections.
    d["davProps"] = valueOrNull(d, "dav");
    Json appSetting = Json::object();
    if (Json* old = objectAt(d, "appSetting")) {
        appSetting = *old;
    }
    appSetting["restoreStrategy"] = valueOrNull(appSetting, "recoveryStrategy");
    d["appSettingProps"] = appSetting;
    d["proxiesStyleProps"] = valueOrNull(d, "proxiesStyle");

    // 6. Scripts.
    Json scripts = takeList(d, "scripts");
    if (scripts.empty()) {
        if (Json* props = objectAt(d, "scriptProps")) {
            scripts = takeList(*props, "scripts");
        }
    }
    const QString targetScripts = QDir(targetDir).filePath(QStringLiteral("scripts"));
    for (const Json& item : scripts) {
        json::requireObject(item, "script");
        if (!present(item, "id") || !present(item, "content") || !present(item, "label")) {
            continue;
        }
        const QString oldId = idText(item["id"], "id");
        const qint64 id = ids.map(oldId);
        const QString content = json::requireText(item, "content");
        const QString label = json::requireText(item, "label");
        // The new id is ours and always decimal: a safe file name whatever the old id was.
        safeWriteAsString(QDir(targetScripts).filePath(QString::number(id) + QStringLiteral(".js")), content);
        out.scripts.append(Script{.id = id, .label = label, .lastUpdateTime = QDateTime::currentDateTime()});
    }
    scripts = Json();

    // 7. Global rules.
    {
        Json rules = takeList(d, "rules");
        out.rules.reserve(static_cast<qsizetype>(rules.size()));
        out.links.reserve(static_cast<qsizetype>(rules.size()));
        for (Json& item : rules) {
            json::requireObject(item, "rule");
            const qint64 ruleId = ids.map(oldRuleId(item));
            item["id"] = ruleId;
            out.rules.append(Rule::fromJson(item));
            out.links.append(ProfileRuleLink{.profileId = std::nullopt, .ruleId = ruleId});
            item = Json(); // each rule's text goes as soon as its record is made
        }
    }

    // 8. Profiles.
    const QString sourceProfiles = QDir(sourceDir).filePath(QStringLiteral("profiles"));
    const QString targetProfiles = QDir(targetDir).filePath(QStringLiteral("profiles"));
    Json profiles = takeList(d, "profiles");
    for (Json& item : profiles) {
        json::requireObject(item, "profile");
        if (!present(item, "id")) {
            continue;
        }
        const QString oldId = idText(item["id"], "id");
        const qint64 profileId = ids.map(oldId);
        item["id"] = profileId;
        // Moved out: writing new keys into the item (an ordered map) would move what a pointer into
        // it names; the profile's record does not read the old section.
        if (objectAt(item, "overwrite")) {
            Json taken = std::move(item["overwrite"]);
            item.erase("overwrite");
            Json* overwrite = &taken;
            if (Json* standard = objectAt(*overwrite, "standardOverwrite")) {
                Json added = takeList(*standard, "addedRules");
                for (Json& rule : added) {
                    json::requireObject(rule, "rule");
                    const qint64 ruleId = ids.map(oldRuleId(rule));
                    rule["id"] = ruleId;
                    out.rules.append(Rule::fromJson(rule));
                    out.links.append(
                        ProfileRuleLink{.profileId = profileId, .ruleId = ruleId, .scene = RuleScene::added});
                    rule = Json();
                }
                if (const Json* disabledIds = listAt(*standard, "disabledRuleIds")) {
                    for (const Json& disabled : *disabledIds) {
                        if (auto ruleId = ids.known(idText(disabled, "disabledRuleIds"))) {
                            out.links.append(ProfileRuleLink{
                                .profileId = profileId, .ruleId = *ruleId, .scene = RuleScene::disabled});
                        }
                    }
                }
            }
            if (Json* scriptOverwrite = objectAt(*overwrite, "scriptOverwrite")) {
                const Json sid = valueOrNull(*scriptOverwrite, "scriptId");
                std::optional<qint64> scriptId;
                if (!sid.is_null()) {
                    scriptId = ids.known(idText(sid, "scriptId"));
                }
                item["scriptId"] = scriptId ? Json(*scriptId) : Json(nullptr);
            }
            item["overwriteType"] = valueOrNull(*overwrite, "type");
        }
        // The old id comes from outside (an archive): it names a file only when it cannot lead
        // anywhere but into the profiles folder.
        const QString sourceFile = QDir(sourceProfiles).filePath(oldId + QStringLiteral(".yaml"));
        if (!mayNameFile(oldId)) {
            commonPrint().log(
                QStringLiteral("[MIGRATION] profile %1 keeps no file: its old id cannot name one")
                    .arg(profileId),
                LogLevel::warning);
        } else if (!QFileInfo(sourceFile).isFile()) {
            commonPrint().log(
                QStringLiteral("[MIGRATION] profile %1 keeps no file: none was found").arg(profileId),
                LogLevel::warning);
        } else {
            safeCopy(sourceFile,
                     QDir(targetProfiles).filePath(QString::number(profileId) + QStringLiteral(".yaml")));
        }
        out.profiles.append(Profile::fromJson(item));
        item = Json();
    }
    profiles = Json();

    // 9. The current profile under its new id.
    const Json current = valueOrNull(d, "currentProfileId");
    std::optional<qint64> currentId;
    if (current.is_string() || current.is_number_integer()) {
        currentId = ids.known(idText(current, "currentProfileId"));
    }
    d["currentProfileId"] = currentId ? Json(*currentId) : Json(nullptr);

    out.configMap = JsonValue(std::move(d));
    return out;
}

QCoro::Task<MigrationData> oldToNowTask(Json document) {
    const QString home = appPath().homeDirPath();
    // Named, not a temporary inside the co_await: g++ 12 mishandles temporaries with captures there.
    auto work = [document = std::move(document), home]() mutable {
        return oldToNow(std::move(document), home, home);
    };
    MigrationData data = co_await runOnDiskWorker(std::move(work));
    co_return data;
}

} // namespace varnel
