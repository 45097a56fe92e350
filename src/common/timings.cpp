/*
 * Holds the one shared set of durations and makes shortened or lengthened copies of it. scaled()
 * works on a copy and leaves its source alone; a caller puts the copy into effect by assigning it
 * through the reference that timings() returns.
 */
#include "common/timings.h"

#include <algorithm>

namespace varnel {

namespace {
Millis scale(Millis value, double factor) {
    return Millis(
        std::max<long long>(1, static_cast<long long>(static_cast<double>(value.count()) * factor)));
}
} // namespace

Timings Timings::scaled(double f) const {
    Timings t = *this;
    // The pointers lead into the copy t. A field named neither here nor below keeps its full
    // length, so a new one in Timings has to be added to this function too.
    for (Millis* m : {&t.debounceDefault,     &t.debounceShort,       &t.debounceQuiet,
                      &t.throttleRenderPause, &t.throttleViews,       &t.throttleDefault,
                      &t.retryDelay,          &t.defaultTimeout,      &t.timeoutCleanupDelay,
                      &t.platformInfo,        &t.coreConnectionWait,  &t.coreStartWait,
                      &t.coreStopListener,    &t.coreShortCall,       &t.coreDelayTest,
                      &t.coreProcessExit,     &t.helperRequest,       &t.helperRegisterSettle,
                      &t.helperRegisterPoll,  &t.coreVersionQuery,    &t.profileValidation,
                      &t.exitWatchdog,        &t.connectMinimum,      &t.localIpDelay,
                      &t.updateLoop,          &t.profileAutoUpdate,   &t.updateCheckDelay,
                      &t.connectionsPoll,     &t.memoryPoll,          &t.ipCheck,
                      &t.statusMessage,       &t.loadingMinimum,      &t.scriptTimeout,
                      &t.linkHandOver,        &t.systemProxyCommand,  &t.databaseBusy,
                      &t.davConnect,          &t.davTransfer,         &t.authConfigFetch,
                      &t.authPanelConnect,    &t.authPanelSend,       &t.authPanelReceive,
                      &t.bootstrapConnect,    &t.bootstrapCall,       &t.bootstrapPortProbe,
                      &t.bootstrapExit,       &t.restoreDatabaseRead, &t.httpStall}) {
        *m = scale(*m, f);
    }
    t.authPostLoginSyncDelay = scale(t.authPostLoginSyncDelay, f);
    t.authLinksFetch = scale(t.authLinksFetch, f);
    t.authRuleSourceFetch = scale(t.authRuleSourceFetch, f);
    t.authCoreReadyPoll = scale(t.authCoreReadyPoll, f);
    t.consoleDrain = scale(t.consoleDrain, f);
    t.httpDeadline = scale(t.httpDeadline, f);
    t.davDeadline = scale(t.davDeadline, f);
    t.authPanelDeadline = scale(t.authPanelDeadline, f);
    t.authSignInDeadline = scale(t.authSignInDeadline, f);
    // The desktop shell's durations.
    for (Millis* m : {&t.connectivityPoll, &t.frameWait, &t.relativeTimeRefresh}) {
        *m = scale(*m, f);
    }
    t.authAttachPoll = scale(t.authAttachPoll, f);
    t.editorSearch = scale(t.editorSearch, f);
    t.profileEditUpdate = scale(t.profileEditUpdate, f);
    return t;
}

Timings& timings() {
    // Built on the first call with the defaults from the header. Access is not locked, so replace
    // the values only while no other thread reads them.
    static Timings instance;
    return instance;
}

} // namespace varnel
