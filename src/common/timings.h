#pragma once
// Every fixed duration of the client in one place. Production code reads them through timings();
// tests shrink them with ScopedTimings so that long waits run in milliseconds.
// Add a field here (with its production value) rather than writing a duration literal elsewhere.

#include <chrono>

namespace varnel {

using Millis = std::chrono::milliseconds;

struct Timings {
    // Coalescing
    Millis debounceDefault{
        600}; // applyProfile, updateConfig, updateGroups, savePreferences, changeProxy, autoLaunch
    Millis debounceShort{300};  // checkIp, updateStatus, handleWill
    Millis debounceQuiet{5000}; // updateDelay, loadedProvider
    Millis throttleRenderPause{5000};
    Millis throttleViews{300};   // logs and requests views
    Millis throttleDefault{600}; // a throttle window when the caller gives none

    // Retry and time limits
    Millis retryDelay{200};
    Millis defaultTimeout{180000};    // withTimeout and core replies
    Millis timeoutCleanupDelay{300};  // clean-up hook after a time-out
    Millis platformInfo{2000};        // accent colour, palette, package info, OS version
    Millis coreConnectionWait{10000}; // a call waits this long for a connected core
    Millis coreStartWait{15000};      // how long a started core may take to connect back
    Millis coreStopListener{6000};
    Millis coreShortCall{2000};       // operations with their own 2 s limit
    Millis coreDelayTest{6000};       // the delay-test call's own limit (the core tests for 5 s)
    Millis coreProcessExit{3000};     // how long a shutdown waits for a killed core process to end
    Millis helperRequest{2000};       // each helper-service HTTP request
    Millis helperRegisterSettle{300}; // after the elevated install is launched, before checking
    Millis helperRegisterPoll{1000};  // between the checks of a freshly installed helper service
    Millis coreVersionQuery{500};     // the installed core's version on the core executable screen
    Millis profileValidation{20000};
    Millis httpStall{60000}; // a client request fails when nothing is sent or received for this long
    // ... and when it has not ended within this long, however steadily a byte trickles in now and then
    Millis httpDeadline{90000};
    Millis exitWatchdog{3000};
    Millis consoleDrain{200};   // the process's end waits at most this long for its last console lines
    Millis connectMinimum{300}; // status stays "connecting" at least this long
    Millis localIpDelay{300};   // the local address is shown as unknown this long before it is read again

    // Loops and polling
    Millis updateLoop{1000};
    Millis profileAutoUpdate{1200000};
    Millis updateCheckDelay{12000};
    Millis connectionsPoll{1000};
    Millis memoryPoll{2000};
    Millis ipCheck{10000};
    Millis statusMessage{3000};
    Millis loadingMinimum{1000};
    Millis scriptTimeout{10000};
    Millis authAttachPoll{200}; // a sign-in waiting for the controller to attach: between checks (24)
    Millis editorSearch{150};   // the code editor searches again once its text or find term rests this long
    Millis profileEditUpdate{300}; // the edit sheet waits this long before downloading a changed URL

    // Desktop integration
    Millis linkHandOver{3000};       // a second instance waits this long to hand its link to the first
    Millis systemProxyCommand{5000}; // each desktop settings command that sets or clears the system proxy
    Millis databaseBusy{5000};       // a statement waits this long for a lock another connection holds
    Millis connectivityPoll{5000};   // the network interfaces are read again this often for a change
    Millis frameWait{100};           // "after the next frame" at the latest, for a window that draws nothing
    Millis relativeTimeRefresh{60000}; // ages shown as "3 minutes ago" are read again this often

    // Backups over WebDAV
    Millis davConnect{8000};    // the connection check of a WebDAV account
    Millis davTransfer{60000};  // each WebDAV request may stall this long without sending or receiving
    Millis davDeadline{600000}; // ... and a whole WebDAV operation ends after this long, trickle or not
    Millis restoreDatabaseRead{30000}; // reading the database of a backup archive being restored

    // Service account: fetches of the remote configuration, panel requests, bootstrap runs of the core
    Millis authConfigFetch{8000};       // each of connecting, sending and receiving of a configuration fetch
    Millis authPanelConnect{5000};      // panel requests: connecting
    Millis authPanelSend{5000};         // panel requests: sending
    Millis authPanelReceive{10000};     // panel requests: each wait for the answer
    Millis authPanelDeadline{25000};    // panel requests: the whole request (a sign-in, a sync step)
    Millis authSignInDeadline{60000};   // a sign-in over every configuration, route and request
    Millis bootstrapConnect{10000};     // a bootstrap core connecting back
    Millis bootstrapCall{15000};        // each control call of a bootstrap run
    Millis bootstrapPortProbe{100};     // between the probes of its mixed port (50 probes)
    Millis bootstrapExit{2000};         // a killed bootstrap core ending
    Millis authPostLoginSyncDelay{500}; // sign-in succeeded -> the subscription sync starts
    Millis authLinksFetch{10000};       // each of connecting, sending and receiving of a links document
    Millis authRuleSourceFetch{12000};  // each of connecting, sending and receiving of a rule source
    Millis authCoreReadyPoll{200};      // a managed import waiting for the core: between checks (50)

    // Returns a copy with every duration multiplied by factor (at least 1 ms each).
    Timings scaled(double factor) const;
};

// The process-wide timings; mutable so that tests can swap them.
Timings& timings();

} // namespace varnel
