import QtQuick
import Varnel.ScreenTest

// The logs page with the core's lines streaming in, every level in turn.
ScreenCase {
    name: "logs"
    seeds: ["profiles", "running"]
    page: "logs"
    single: true
    widths: [500, 1000]
    environment: ({ STANDIN_LOG_BURST: "20" })
    function prepare(frame) {
        ScreenRig.setOpenLogs(true)
    }
}
