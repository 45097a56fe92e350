import QtQuick
import Varnel.App
import Varnel.ScreenTest

// The theme screen with text scaling on at its smallest and largest: the whole client follows.
ScreenCase {
    name: "tools-theme-scale"
    seeds: ["profiles"]
    page: "theme"
    single: true
    widths: [500, 1000]
    property int shot: 0
    function prepare(frame) {
        App.tools.setTextScaleEnabled(true)
        // Shots alternate: small text at 500 wide, large text at 1000 wide.
        App.tools.setTextScale(shot % 2 === 0 ? 0.8 : 1.4)
        shot += 1
    }
}
