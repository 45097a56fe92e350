/*
 * Writes each parameter record as a JSON object with the hyphenated keys of the protocol,
 * independent of the C++ field names.
 */
#include "models/core/core_params.h"

#include "models/record_impl.h"

namespace varnel {

VARNEL_RECORD_IMPL(InitParams)
VARNEL_RECORD_IMPL(SetupParams)
VARNEL_RECORD_IMPL(ChangeProxyParams)
VARNEL_RECORD_IMPL(UpdateGeoDataParams)

Json InitParams::toJson() const {
    Json j = Json::object();
    j["home-dir"] = homeDir;
    j["version"] = version;
    return j;
}

Json SetupParams::toJson() const {
    // Starting from an object rather than a default Json makes an empty selection come out as {}
    // instead of null. Group names become JSON keys and therefore need std::string.
    Json map = Json::object();
    for (const auto& [group, proxy] : selectedMap) {
        map[group.toStdString()] = proxy;
    }
    Json j = Json::object();
    j["selected-map"] = std::move(map);
    j["test-url"] = testUrl;
    return j;
}

Json ChangeProxyParams::toJson() const {
    Json j = Json::object();
    j["group-name"] = groupName;
    j["proxy-name"] = proxyName;
    return j;
}

Json UpdateGeoDataParams::toJson() const {
    Json j = Json::object();
    j["geo-type"] = geoType;
    j["geo-name"] = geoName;
    return j;
}

} // namespace varnel
