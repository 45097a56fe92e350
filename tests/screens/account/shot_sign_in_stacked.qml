import QtQuick
import Varnel.ScreenTest

// Upright windows: the card over the blurred terminal block (tiny at 600, small at 700).
ScreenCase {
    name: "sign-in-stacked"
    seeds: ["signedOut"]
    page: ""
    widths: [600, 700]
    height: 940
}
