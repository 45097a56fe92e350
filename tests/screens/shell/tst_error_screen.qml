import QtQuick
import QtTest
import Varnel.Shell

// The start-up error screen in its bare frame: the report it copies, exactly, and the bar message.
TestCase {
    name: "InitErrorScreen"
    when: windowShown

    Component {
        id: screenComponent
        InitErrorScreen {}
    }

    function test_the_copied_report_data() {
        return [
            { tag: "plain", error: "settings unreadable", stack: "#0 init\n#1 main",
              report: "=== ERROR ===\nsettings unreadable\n\n=== STACK TRACE ===\n#0 init\n#1 main" },
            { tag: "empty error", error: "", stack: "#0 init",
              report: "=== ERROR ===\n\n\n=== STACK TRACE ===\n#0 init" },
            { tag: "trailing line feed kept", error: "e", stack: "trace\n",
              report: "=== ERROR ===\ne\n\n=== STACK TRACE ===\ntrace\n" },
        ]
    }
    function test_the_copied_report(data) {
        const copied = []
        const screen = createTemporaryObject(screenComponent, null, {
            error: data.error, stackTrace: data.stack, copyReport: function(text) { copied.push(text) }
        })
        verify(screen)
        tryCompare(screen, "visible", true)
        compare(screen.report, data.report)
        compare(screen.snackBar.visible, false)
        screen.copy()
        compare(copied, [data.report])
        verify(screen.snackBar.visible)
        // The bar leaves the button free to press again.
        const button = screen.copyButton.mapToItem(null, 0, 0, screen.copyButton.width, screen.copyButton.height)
        const bar = screen.snackBar.mapToItem(null, 0, 0, screen.snackBar.width, screen.snackBar.height)
        verify(button.y + button.height <= bar.y, "the button stands above the bar")
        // Pressing again copies the same report again.
        screen.copy()
        compare(copied, [data.report, data.report])
    }
}
