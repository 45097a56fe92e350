import QtQuick
import Varnel.ScreenTest

// A wide but low window (900 × 450 body): the short stage.
ScreenCase {
    name: "sign-in-short"
    seeds: ["signedOut"]
    page: ""
    widths: [900]
    height: 490
}
