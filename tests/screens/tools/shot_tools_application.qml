import QtQuick
import Varnel.ScreenTest
import "steps.js" as Steps

// The application settings as the tools page opens them.
ScreenCase {
    name: "tools-application"
    seeds: ["profiles"]
    page: "tools"
    function prepare(frame) {
        Steps.openEntry(frame, "applicationEntry")
    }
}
