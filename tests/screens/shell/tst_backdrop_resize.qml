import QtQuick
import QtTest
import Varnel.App
import Varnel.Shell
import Varnel.ScreenTest

// The blurred backdrop of a dialog left open while the window crosses between the rail and the bottom
// bar: it shows the layout the window has now, as a dialog opened after the resize does, never the
// one it had when the dialog opened.
Item {
    id: root
    width: 650
    height: 570

    ScreenFrame {
        id: frame
        anchors.fill: parent
        seeds: ["profiles"]
        // A page that holds still: nothing on it changes between the pictures but the layout.
        page: "tools"
    }

    TestCase {
        name: "BackdropResize"
        when: windowShown

        function initTestCase() {
            verify(frame.start())
            tryVerify(() => frame.find("homeShell") !== null && frame.settled(), 10000)
        }
        function cleanupTestCase() {
            frame.stop()
        }
        // A case that failed leaves no dialog to the next.
        function cleanup() {
            const nav = frame.navigator
            while (nav && nav.depth > 0)
                nav.removeRoute(nav.topRoute)
            tryVerify(() => frame.settled(), 30000)
        }

        function resize(w, h, mobile) {
            root.width = w
            root.height = h
            tryVerify(() => frame.find("homeShell").mobile === mobile && frame.settled(), 10000)
        }
        function backdrop(from) {
            const start = from || frame.appRoot
            if (start.backdropBlur === true && start.visible)
                return start
            const kids = start.children || []
            for (let i = 0; i < kids.length; ++i) {
                const found = backdrop(kids[i])
                if (found)
                    return found
            }
            return null
        }
        function openDialog() {
            ScreenRig.showDialog("Update", "The server answered 503.")
            tryVerify(() => frame.find("messageDialog") !== null && frame.settled(), 30000)
            tryVerify(() => backdrop() !== null && backdrop().ready, 30000)
        }
        function closeDialog() {
            frame.navigator.back()
            tryVerify(() => frame.find("messageDialog") === null && frame.settled(), 30000)
        }
        // The window's colours on a grid (the dialog and its backdrop included).
        function samples() {
            const image = grabImage(root)
            const out = []
            for (let y = 10; y < root.height; y += 20) {
                for (let x = 10; x < root.width; x += 20)
                    out.push(image.pixel(x, y))
            }
            return out
        }
        function sameAs(reference) {
            const now = samples()
            if (now.length !== reference.length)
                return false
            for (let i = 0; i < now.length; ++i) {
                const a = now[i]
                const b = reference[i]
                if (Math.abs(a.r - b.r) > 0.02 || Math.abs(a.g - b.g) > 0.02 || Math.abs(a.b - b.b) > 0.02)
                    return false
            }
            return true
        }

        function test_the_backdrop_follows_the_layout_across_a_resize_data() {
            return [
                { tag: "rail to bottom bar", from: [650, 570, false], to: [500, 700, true] },
                { tag: "bottom bar to rail", from: [500, 700, true], to: [1000, 700, false] },
            ]
        }
        function test_the_backdrop_follows_the_layout_across_a_resize(data) {
            // What a dialog opened at the new size shows behind it.
            resize(data.to[0], data.to[1], data.to[2])
            openDialog()
            const reference = samples()
            closeDialog()

            resize(data.from[0], data.from[1], data.from[2])
            openDialog()
            resize(data.to[0], data.to[1], data.to[2])
            tryVerify(() => sameAs(reference), 30000, "the backdrop shows the layout after the resize")
            closeDialog()
        }
    }
}
