#pragma once
// The data of "updateConfig": the settings the core applies without a full setup, each the
// same-named setting of the client's configuration patch; `tun` carries its effective enable flag.

#include <optional>

#include "common/enums.h"
#include "models/json.h"
#include "models/kestrix_config.h"
#include "models/record.h"

namespace varnel {

struct UpdateParams {
    Tun tun;                                                                       // "tun"
    qint64 mixedPort = 7890;                                                       // "mixed-port"
    bool allowLan = false;                                                         // "allow-lan"
    FindProcessMode findProcessMode = FindProcessMode::always;                     // "find-process-mode"
    Mode mode = Mode::rule;                                                        // "mode"
    LogLevel logLevel = LogLevel::error;                                           // "log-level"
    bool ipv6 = false;                                                             // "ipv6"
    bool tcpConcurrent = true;                                                     // "tcp-concurrent"
    ExternalControllerStatus externalController = ExternalControllerStatus::close; // "external-controller"
    bool unifiedDelay = true;                                                      // "unified-delay"
    bool geoAutoUpdate = true;                                                     // "geo-auto-update"
    qint64 geoUpdateInterval = 24;                                                 // "geo-update-interval"

    struct Changes {
        std::optional<Tun::Changes> tun; // a nested copy: only the given TUN fields change
        std::optional<qint64> mixedPort;
        std::optional<bool> allowLan;
        std::optional<FindProcessMode> findProcessMode;
        std::optional<Mode> mode;
        std::optional<LogLevel> logLevel;
        std::optional<bool> ipv6;
        std::optional<bool> tcpConcurrent;
        std::optional<ExternalControllerStatus> externalController;
        std::optional<bool> unifiedDelay;
        std::optional<bool> geoAutoUpdate;
        std::optional<qint64> geoUpdateInterval;
    };
    UpdateParams copyWith(const Changes& changes) const;

    // The twelve keys in the order above; the external controller as the address it carries.
    Json toJson() const;

    VARNEL_RECORD(UpdateParams, tun, mixedPort, allowLan, findProcessMode, mode, logLevel, ipv6,
                  tcpConcurrent, externalController, unifiedDelay, geoAutoUpdate, geoUpdateInterval)
};

} // namespace varnel
