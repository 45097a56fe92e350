#pragma once
// Inputs of the client's heavier decisions and background work: what a core setup is made from, the
// inputs of the configuration and group workers, and the result of a migration or restore. All
// plain values, so a worker can take a copy.

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "common/enums.h"
#include "models/core/core_replies.h"
#include "models/kestrix_config.h"
#include "models/profile.h"
#include "models/record.h"
#include "models/rule.h"

namespace varnel {

struct SetupState {
    std::optional<qint64> profileId;
    std::optional<qint64> profileLastUpdateDate; // whole milliseconds since the epoch
    OverwriteType overwriteType = OverwriteType::standard;
    QList<Rule> addedRules;
    std::optional<Script> script;
    bool overrideDns = false;
    Dns dns;

    VARNEL_RECORD(SetupState, profileId, profileLastUpdateDate, overwriteType, addedRules, script,
                  overrideDns, dns)
};

struct MakeRealProfileState {
    QString profilesPath;
    qint64 profileId = 0;
    JsonValue rawConfig; // the profile as the core parsed it, after overrides
    KestrixConfig realPatchConfig;
    bool overrideDns = false;
    bool appendSystemDns = false;
    QList<Rule> addedRules;
    QString defaultUA;

    VARNEL_RECORD(MakeRealProfileState, profilesPath, profileId, rawConfig, realPatchConfig, overrideDns,
                  appendSystemDns, addedRules, defaultUA)
};

// Measured delays: test URL -> proxy name -> milliseconds (0 while testing, negative when failed).
using DelayMap = QMap<QString, QMap<QString, std::optional<qint64>>>;

struct ComputeGroupsState {
    ProxiesData proxiesData;
    ProxiesSortType sortType = ProxiesSortType::none;
    DelayMap delayMap;
    TextMap selectedMap;
    QString defaultTestUrl;

    VARNEL_RECORD(ComputeGroupsState, proxiesData, sortType, delayMap, selectedMap, defaultTestUrl)
};

struct MigrationData {
    std::optional<JsonValue> configMap; // the settings document's JSON form
    QList<Rule> rules;
    QList<Script> scripts;
    QList<Profile> profiles;
    QList<ProfileRuleLink> links;

    VARNEL_RECORD(MigrationData, configMap, rules, scripts, profiles, links)
};

} // namespace varnel
