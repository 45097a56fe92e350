#pragma once
// The argument records the client sends with core operations. Each is written as a JSON object with
// the core's keys; the request carries that object encoded as a JSON text (see CoreHandlerInterface).

#include <QString>

#include "common/enums.h"
#include "models/json.h"
#include "models/record.h"

namespace varnel {

// The data of "initKestrix".
struct InitParams {
    QString homeDir; // "home-dir": where the core reads and writes its files
    int version = 0; // "version": the operating system's major version

    Json toJson() const;
    VARNEL_RECORD(InitParams, homeDir, version)
};

// The data of "setupConfig"; the configuration itself is the "config.yaml" written before the call.
struct SetupParams {
    TextMap selectedMap; // "selected-map": group name -> chosen proxy
    QString testUrl;     // "test-url"

    Json toJson() const;
    VARNEL_RECORD(SetupParams, selectedMap, testUrl)
};

// The data of "changeProxy".
struct ChangeProxyParams {
    QString groupName; // "group-name"
    QString proxyName; // "proxy-name"

    Json toJson() const;
    VARNEL_RECORD(ChangeProxyParams, groupName, proxyName)
};

// The data of "updateGeoData".
struct UpdateGeoDataParams {
    QString geoType; // "geo-type": "GEOIP", "GEOSITE", "MMDB" or "ASN"
    QString geoName; // "geo-name": the file's name in the home directory

    Json toJson() const;
    VARNEL_RECORD(UpdateGeoDataParams, geoType, geoName)
};

} // namespace varnel
