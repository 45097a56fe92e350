import QtQuick
import Varnel.ScreenTest

// The stage in the window's default size (650 × 570): the theme and language buttons above the card.
ScreenCase {
    name: "sign-in-default"
    seeds: ["signedOut"]
    page: ""
    widths: [650]
    height: 570
}
