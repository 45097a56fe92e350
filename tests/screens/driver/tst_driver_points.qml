import QtQuick
import QtTest
import Varnel.App
import Varnel.Shell
import Varnel.ScreenTest
import "../../../benchmarks/client/points.js" as Driver

// The points the client benchmark's driver (benchmarks/client/drive.py) presses, pressed here in the
// same order in the client's default window: each must set off what the driver waits for next. A
// point left on an empty spot after a change of layout fails here, not eight minutes into a run.
Item {
    id: root
    width: 650
    height: 570

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["signedOut", "en"]
        environment: ({ STANDIN_SYNTHETIC_CONNECTIONS: "8", STANDIN_SYNTHETIC_CHURN: "0" })
    }

    TestCase {
        name: "DriverPoints"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
            verify(ScreenRig.startPanel())
            tryVerify(() => frame.find("signInCard") !== null && frame.settled(), 10000)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        // Presses the named point once its own target is there: shown, enabled and under the point,
        // with no route opening or closing. What the point is for may come late (the start button
        // shows only once the post-login import brought a profile); the driver waits for the same.
        // target: an objectName, or a function answering the item (looked up anew at every look).
        function press(name, target) {
            const at = Driver.points[name]
            verify(at !== undefined, "the driver has a point " + name)
            const item = () => typeof target === "function" ? target() : frame.find(target)
            tryVerify(() => {
                const it = item()
                return it !== null && it.visible && it.enabled
                       && it.contains(it.mapFromItem(root, at[0], at[1])) && frame.settled()
            }, 30000, name + ": " + (typeof target === "function" ? "its target" : target)
                      + " shown and enabled under the point")
            mouseClick(root, at[0], at[1])
        }
        function shown(name) {
            const item = frame.find(name)
            return item !== null && item.visible
        }

        function test_the_driver_points_land_where_it_means() {
            // The sign-in stage: the e-mail field takes the typing.
            press("email", "emailField")
            tryVerify(() => frame.find("emailField").input.activeFocus, 30000, "email: the e-mail field")
            const form = frame.find("signInCard").model
            form.email = "demo@varnel.test"
            form.password = "varnel-demo"
            form.submit()

            // The Welcome notice over the dashboard: its Close.
            tryVerify(() => shown("messageDialog") && shown("dashboardPage"), 20000)
            press("notice_close", () => frame.find("confirmButton", frame.find("messageDialog")))
            tryVerify(() => frame.find("messageDialog") === null, 30000, "notice_close: the notice's Close")

            // The dashboard's start button.
            press("start", "startButton")
            tryVerify(() => ScreenRig.isStart(), 20000, "start: the start button")

            // An empty spot: a press there sets nothing off.
            TapRecorder.arm(frame.appRoot)
            press("dashboard_blank", "dashboardPage")
            compare(TapRecorder.acted(), [], "dashboard_blank: nothing")
            TapRecorder.disarm()

            // The rail's settings destination, then the connections row of its list.
            press("rail_tools", "railDestination_tools")
            tryVerify(() => shown("toolsPage"), 30000, "rail_tools: the settings page")
            const fetches = ScreenRig.coreRequests("getConnections").length
            press("tools_connections", "more_connections")
            tryVerify(() => shown("connectionsPage") && frame.settled(), 10000, "tools_connections: the connections page")
            tryVerify(() => ScreenRig.coreRequests("getConnections").length > fetches, 10000)

            // The connections page's close all.
            const closes = ScreenRig.coreRequests("closeConnections").length
            press("close_all", "closeAllButton")
            tryVerify(() => ScreenRig.coreRequests("closeConnections").length > closes, 30000,
                      "close_all: the close-all button")

            // Back to the dashboard through the rail, after a press on the blank spot (on this page the
            // title, whose tap scrolls the list to its top).
            press("dashboard_blank", "connectionsPage")
            press("rail_dashboard", "railDestination_dashboard")
            tryVerify(() => shown("dashboardPage") && !shown("connectionsPage"), 30000,
                      "rail_dashboard: the dashboard")
        }
    }
}
