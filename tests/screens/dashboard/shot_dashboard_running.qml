import QtQuick
import Varnel.App
import Varnel.ScreenTest

// Every tile while the proxy runs: speed line, traffic ring, run time on the start button.
ScreenCase {
    name: "dashboard-running"
    seeds: ["profiles", "running"]
    page: "dashboard"
    widths: [500, 800, 1280]
    height: 820
    function prepare(frame) {
        App.dashboard.saveWidgets(["networkSpeed", "outboundModeV2", "outboundMode", "trafficUsage",
                                   "networkDetection", "tunButton", "systemProxyButton", "intranetIp",
                                   "memoryInfo"])
        // A few seconds of real traffic through the proxy for the speed line and the totals (direct:
        // the seeded profile's nodes lead nowhere on this machine).
        App.dashboard.changeMode("direct")
        // The new mode reaches the core after a quiet period: until then a fetch fails at once.
        for (let i = 0; i < 4; ++i) {
            for (let attempt = 0; attempt < 30 && !ScreenRig.sendThroughProxy(300000 * (i + 1), 2000); ++attempt) {}
        }
    }
}
