import QtQuick
import QtTest
import Varnel.Components
import Varnel.Shell
import Varnel.ScreenTest

// The title bar and the window's shortcuts on the real client: the buttons act through the window
// service, close and Ctrl+W lead to the window's close (to the tray with minimise-on-exit, whatever
// back block is held), a double tap on the bar maximises and restores.
Item {
    id: root
    width: 800
    height: 600

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: []
    }

    TestCase {
        name: "Window"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
        }
        function cleanupTestCase() {
            frame.stop()
        }
        function init() {
            ScreenRig.clearCalls()
        }

        function header() {
            return frame.appRoot.header
        }

        function test_minimise_button_asks_the_window_service() {
            mouseClick(header().minimizeButton)
            compare(ScreenRig.windowCalls(), ["minimize"])
        }

        function test_maximise_button_toggles_and_its_icon_follows() {
            const button = header().maximizeButton
            compare(button.icon, "crop_square")
            mouseClick(button)
            compare(ScreenRig.windowCalls(), ["maximize"])
            verify(ScreenRig.windowMaximized())
            compare(button.icon, "filter_none")
            mouseClick(button)
            compare(ScreenRig.windowCalls(), ["maximize", "unmaximize"])
            compare(button.icon, "crop_square")
        }

        function test_double_tap_on_the_bar_maximises_and_restores() {
            const bar = header().dragArea
            mouseDoubleClickSequence(bar, bar.width / 2, bar.height / 2)
            compare(ScreenRig.windowCalls(), ["maximize"])
            mouseDoubleClickSequence(bar, bar.width / 2, bar.height / 2)
            compare(ScreenRig.windowCalls(), ["maximize", "unmaximize"])
        }

        function test_dragging_the_bar_moves_the_window() {
            const bar = header().dragArea
            mouseDrag(bar, bar.width / 2, bar.height / 2, 60, 0)
            verify(ScreenRig.windowCalls().indexOf("startDragging") >= 0)
        }

        function test_close_and_ctrl_w_go_back_to_the_tray_data() {
            return [
                { tag: "close button", ctrlW: false },
                { tag: "Ctrl+W", ctrlW: true },
            ]
        }
        function test_close_and_ctrl_w_go_back_to_the_tray(data) {
            ScreenRig.setMinimizeOnExit(true)
            const hides = ScreenRig.hides()
            if (data.ctrlW)
                keyClick(Qt.Key_W, Qt.ControlModifier)
            else
                mouseClick(header().closeButton)
            tryVerify(() => ScreenRig.hides() === hides + 1)
            compare(ScreenRig.exits(), 0)
        }

        // Escape closes what is open over the pages and nothing more: with nothing open it neither
        // hides the window nor ends the client (that is the close button's and Ctrl+W's).
        function test_escape_on_the_home_shell_leaves_the_window_alone_data() {
            return [
                { tag: "minimize on exit", minimize: true },
                { tag: "exit", minimize: false },
            ]
        }
        function test_escape_on_the_home_shell_leaves_the_window_alone(data) {
            ScreenRig.setMinimizeOnExit(data.minimize)
            compare(frame.navigator.depth, 0)
            const hides = ScreenRig.hides()
            const exits = ScreenRig.exits()
            keyClick(Qt.Key_Escape)
            compare(ScreenRig.hides(), hides)
            compare(ScreenRig.exits(), exits)
            // Something open goes with Escape, the window stays.
            const route = frame.navigator.showDialog(plainDialog, {})
            keyClick(Qt.Key_Escape)
            verify(route.none)
            compare(ScreenRig.hides(), hides)
            compare(ScreenRig.exits(), exits)
        }

        // A back block holds the back action only: the close button and Ctrl+W do what the settings
        // say while one is held, also with a search open and its field holding the keyboard.
        function test_close_and_ctrl_w_act_while_back_is_blocked_data() {
            return [
                { tag: "a block, close button", search: false, ctrlW: false },
                { tag: "a block, Ctrl+W", search: false, ctrlW: true },
                { tag: "a search, close button", search: true, ctrlW: false },
                { tag: "a search, Ctrl+W", search: true, ctrlW: true },
            ]
        }
        function test_close_and_ctrl_w_act_while_back_is_blocked(data) {
            ScreenRig.setMinimizeOnExit(true)
            const holder = data.search ? searchComponent.createObject(frame.navigator.baseLayer)
                                       : blockComponent.createObject(frame.appRoot)
            if (data.search) {
                holder.enterSearch()
                verify(holder.isSearching)
            }
            tryVerify(() => BackBlock.blocked)
            const hides = ScreenRig.hides()
            if (data.ctrlW)
                keyClick(Qt.Key_W, Qt.ControlModifier)
            else
                mouseClick(header().closeButton)
            tryVerify(() => ScreenRig.hides() === hides + 1)
            compare(ScreenRig.exits(), 0)
            holder.destroy()
            tryVerify(() => !BackBlock.blocked)
        }
    }

    Component {
        id: blockComponent
        SystemBackBlock {}
    }
    Component {
        id: searchComponent
        CommonScaffold {
            anchors.fill: parent
            title: "Search"
            searchEnabled: true
        }
    }
    Component {
        id: plainDialog
        Rectangle { width: 100; height: 100 }
    }
}
