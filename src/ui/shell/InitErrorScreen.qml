import QtQuick
import Varnel.Shell
import QtQuick.Window
import Varnel.Components

// What the user sees when the client cannot start: a bare window of its own (the default light
// colours, fixed English texts, none of the client's screens or managers) with the error and the
// trace, and one action that copies both as a report.
Window {
    id: window
    width: 650
    height: 570
    minimumWidth: 380
    minimumHeight: 400
    visible: true
    title: "Varnel"
    color: colors.background

    property string error
    property string stackTrace
    // Where the report goes; the system clipboard unless replaced (tests).
    property var copyReport: function(text) { Shell.copyText(text) }

    // The default light scheme of the toolkit, independent of the client's theme settings.
    readonly property QtObject colors: QtObject {
        readonly property color background: "#FEF7FF"
        readonly property color foreground: "#1D1B20"
        readonly property color error: "#B3261E"
        readonly property color errorText: "#FFFFFF"
        readonly property color errorContainer: "#F9DEDC"
        readonly property color errorContainerText: "#410E0B"
        readonly property color stackFill: "#EEEEEE"
        readonly property color stackBorder: Qt.rgba(0x9E / 255, 0x9E / 255, 0x9E / 255, 0.5)
    }
    readonly property string report: "=== ERROR ===\n" + window.error + "\n\n=== STACK TRACE ===\n" + window.stackTrace
    readonly property alias copyButton: copyButton
    readonly property alias snackBar: snackBar

    Rectangle {
        id: appBar
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        color: window.colors.error
        Text {
            textFormat: Text.PlainText
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Init Failed"
            font.pixelSize: 22
            color: window.colors.errorText
        }
    }

    Flickable {
        id: scroller
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: body.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: body
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 0

            Row {
                width: parent.width
                spacing: 12
                Icon {
                    id: problemIcon
                    name: "report_problem"
                    size: 32
                    color: window.colors.error
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - problemIcon.width - 12
                    wrapMode: Text.Wrap
                    text: "The application encountered a critical error during startup and cannot continue."
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    color: window.colors.foreground
                }
            }
            Item { width: 1; height: 24 }
            Text {
                textFormat: Text.PlainText
                text: "Error Details:"
                font.pixelSize: 15
                font.weight: Font.Bold
                color: window.colors.foreground
            }
            Item { width: 1; height: 8 }
            Rectangle {
                width: parent.width
                height: errorText.implicitHeight + 24
                radius: 8
                color: Qt.rgba(window.colors.errorContainer.r, window.colors.errorContainer.g,
                               window.colors.errorContainer.b, 128 / 255)
                border.color: Qt.rgba(window.colors.error.r, window.colors.error.g, window.colors.error.b, 128 / 255)
                border.width: 1
                TextEdit {
                    id: errorText
                    textFormat: TextEdit.PlainText
                    objectName: "errorText"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    text: window.error
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: window.colors.errorContainerText
                }
            }
            Item { width: 1; height: 24 }
            Text {
                textFormat: Text.PlainText
                text: "Stack Trace:"
                font.pixelSize: 15
                font.weight: Font.Bold
                color: window.colors.foreground
            }
            Item { width: 1; height: 8 }
            Rectangle {
                width: parent.width
                height: stackText.implicitHeight + 24
                radius: 8
                color: window.colors.stackFill
                border.color: window.colors.stackBorder
                border.width: 1
                TextEdit {
                    id: stackText
                    textFormat: TextEdit.PlainText
                    objectName: "stackText"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    text: window.stackTrace
                    font.family: Theme.monoFamily
                    font.pixelSize: 12
                    color: window.colors.foreground
                }
            }
            // Room below the trace, so that the floating button never covers its end.
            Item { width: 1; height: 80 }
        }
    }

    Rectangle {
        id: copyButton
        objectName: "copyDetailsButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        // Above the bar message while it shows, so that the bar never covers the button.
        anchors.bottomMargin: 16 + (snackBar.visible ? snackBar.height : 0)
        width: copyRow.implicitWidth + 40
        height: 56
        radius: 16
        color: window.colors.error
        Row {
            id: copyRow
            anchors.centerIn: parent
            spacing: 8
            Icon {
                name: "content_copy"
                size: 24
                color: window.colors.errorText
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: "Copy Details"
                font.pixelSize: 14
                font.weight: Font.Medium
                color: window.colors.errorText
            }
        }
        TapHandler {
            onTapped: window.copy()
        }
    }

    Rectangle {
        id: snackBar
        objectName: "snackBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 48
        color: "#322F35"
        visible: snackTimer.running
        Text {
            textFormat: Text.PlainText
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Error details copied to clipboard"
            font.pixelSize: 14
            color: "#F5EFF7"
        }
    }
    Timer {
        id: snackTimer
        interval: 2000
    }

    function copy() {
        if (typeof window.copyReport === "function")
            window.copyReport(window.report)
        snackTimer.restart()
    }
}
