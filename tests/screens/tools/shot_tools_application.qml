import QtQuick
import Varnel.ScreenTest
import Varnel.Tools

// The application settings as pushed from the tools page.
ScreenCase {
    name: "tools-application"
    seeds: ["profiles"]
    page: "tools"
    property Component view: Component { ApplicationSettingView {} }
    function prepare(frame) {
        frame.navigator.pushPage(view, {})
    }
}
