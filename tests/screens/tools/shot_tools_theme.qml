import QtQuick
import Varnel.ScreenTest

// The theme screen on first start (dark card selected, default colour, slider greyed at 100%).
ScreenCase {
    name: "tools-theme"
    seeds: ["profiles"]
    page: "theme"
    single: true
}
