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
    }
}
