import QtQuick
import Varnel.ScreenTest
import "steps.js" as Steps

// The end of the tools page: the last entries and the about row with the version and the update button.
ScreenCase {
    name: "tools-about"
    seeds: ["profiles"]
    page: "tools"
    function prepare(frame) {
        const list = Steps.find(frame, "toolsList")
        if (list)
            list.positionViewAtEnd()
    }
}
