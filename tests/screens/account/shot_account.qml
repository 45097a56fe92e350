import QtQuick
import Varnel.ScreenTest

// The account page of the signed-in demo account: side by side from 920 wide, stacked below.
ScreenCase {
    name: "account"
    seeds: ["profiles"]
    page: "account"
    widths: [500, 1280]
    height: 900
}
