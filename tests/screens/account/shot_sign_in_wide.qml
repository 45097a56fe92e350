import QtQuick
import Varnel.ScreenTest

// The signed-out start in wide windows: regular (1280) and compact (1000) stages.
ScreenCase {
    name: "sign-in-wide"
    seeds: ["signedOut"]
    page: ""
    widths: [1280, 1000]
    height: 740
}
