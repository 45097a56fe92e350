/*
 * Builds the start-up record of runtime values and gives it a text form and a hash, both taken
 * from one tuple of its fields so that they cover the same data.
 */
#include "models/app_state.h"

#include "models/record_impl.h"

namespace varnel {

VARNEL_RECORD_IMPL(Package)
VARNEL_RECORD_IMPL(SystemUiOverlayStyle)

AppState AppState::initial(Brightness brightness, qint64 version) {
    // Fields not named here keep their initialisers from the header.
    return AppState{.brightness = brightness, .version = version};
}

namespace {
// The names stand in the order of the tuple in fields(), since the text form matches the two by
// position; add, remove or move a field in both places.
constexpr std::string_view kAppStateFields =
    "isInit, backBlock, pageLabel, packages, sortNum, viewSize, sideWidth, delayMap, groups, checkIpNum, "
    "brightness, runTime, providers, localIp, requests, version, logs, traffics, totalTraffic, "
    "realTunEnable, "
    "loading, systemUiOverlayStyle, coreStatus";

// The bounded lists take part by their current items.
auto fields(const AppState& s) {
    return std::make_tuple(s.isInit, s.backBlock, s.pageLabel, s.packages, s.sortNum, s.viewSize, s.sideWidth,
                           s.delayMap, s.groups, s.checkIpNum, s.brightness, s.runTime, s.providers,
                           s.localIp, s.requests.list(), s.version, s.logs.list(), s.traffics.list(),
                           s.totalTraffic, s.realTunEnable, s.loading, s.systemUiOverlayStyle, s.coreStatus);
}
} // namespace

QString AppState::toString() const {
    return record_detail::textForm("AppState", kAppStateFields, fields(*this));
}

std::size_t AppState::hash(std::size_t seed) const {
    return record_detail::hashFields("AppState", seed, fields(*this));
}

} // namespace varnel
