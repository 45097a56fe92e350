/*
 * Makes changed copies of a set of update parameters and writes them out as JSON. A caller patches
 * an existing value through copyWith, which leaves the source untouched, and can then serialise
 * the result with toJson.
 */
#include "models/core/update_params.h"

#include "models/record_impl.h"

namespace varnel {

VARNEL_RECORD_IMPL(UpdateParams)

UpdateParams UpdateParams::copyWith(const Changes& c) const {
    UpdateParams p = *this;
    if (c.tun) {
        // The patch goes to the current tun, so a change holding only enable keeps its other
        // fields.
        p.tun = tun.copyWith(*c.tun);
    }
    // value_or tests presence, not truth: a given 0 or false replaces the current value.
    p.mixedPort = c.mixedPort.value_or(mixedPort);
    p.allowLan = c.allowLan.value_or(allowLan);
    p.findProcessMode = c.findProcessMode.value_or(findProcessMode);
    p.mode = c.mode.value_or(mode);
    p.logLevel = c.logLevel.value_or(logLevel);
    p.ipv6 = c.ipv6.value_or(ipv6);
    p.tcpConcurrent = c.tcpConcurrent.value_or(tcpConcurrent);
    p.externalController = c.externalController.value_or(externalController);
    p.unifiedDelay = c.unifiedDelay.value_or(unifiedDelay);
    p.geoAutoUpdate = c.geoAutoUpdate.value_or(geoAutoUpdate);
    p.geoUpdateInterval = c.geoUpdateInterval.value_or(geoUpdateInterval);
    return p;
}

Json UpdateParams::toJson() const {
    Json j = Json::object();
    j["tun"] = tun.toJson();
    j["mixed-port"] = mixedPort;
    j["allow-lan"] = allowLan;
    j["find-process-mode"] = json::enumJson(findProcessMode);
    j["mode"] = json::enumJson(mode);
    j["log-level"] = json::enumJson(logLevel);
    j["ipv6"] = ipv6;
    j["tcp-concurrent"] = tcpConcurrent;
    j["external-controller"] = json::enumJson(externalController);
    j["unified-delay"] = unifiedDelay;
    j["geo-auto-update"] = geoAutoUpdate;
    j["geo-update-interval"] = geoUpdateInterval;
    return j;
}

} // namespace varnel
