import QtQuick
import QtTest
import Varnel.App
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// Without a profile the dashboard has no start button; the default tiles are there, in as many columns
// as the content width the shell reports gives.
Item {
    id: root
    width: 800
    height: 600

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: []
        page: "dashboard"
    }

    TestCase {
        name: "DashboardNoProfile"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
            tryVerify(() => frame.find("dashboardPage") !== null)
        }
        function cleanupTestCase() {
            frame.stop()
        }

        function test_no_start_button_and_the_default_tiles() {
            const button = frame.find("startButton")
            verify(button !== null)
            verify(!button.visible)
            compare(App.dashboard.layout.tiles.tiles().map(t => t.widget),
                    ["networkSpeed", "systemProxyButton", "tunButton", "outboundMode", "networkDetection",
                     "trafficUsage", "intranetIp"])
            // The columns come from the content width the shell reports: the page's own width.
            const page = frame.find("dashboardPage")
            tryCompare(App.dashboard.layout, "columns", App.dashboard.layout.columnsFor(page.width))
            compare(frame.find("dashboardGrid").crossAxisCount, App.dashboard.layout.columns)
        }
    }
}
