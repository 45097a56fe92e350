import QtQuick
import Varnel.ScreenTest

// The small wide stage scaled into a 700 × 650 body.
ScreenCase {
    name: "sign-in-small"
    seeds: ["signedOut"]
    page: ""
    widths: [700]
    height: 690
}
