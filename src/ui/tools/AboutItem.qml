import QtQuick
import Varnel.App
import Varnel.Components

// The about row: credits, then the version and the update check. The button is off while a check
// runs (the check's busy flag lives in App.tools, so it holds across leaving and opening the page).
ListItem {
    id: row
    title: AppLocalizations.localeName, ToolsFormat.aboutTitle()
    tileTitleAlignment: "top"
    leading: Component {
        Icon { name: "info" }
    }
    subtitleComponent: Component {
        Column {
            spacing: 8
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: AppLocalizations.localeName, ToolsFormat.creditsText()
                font: Theme.bodyMedium
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            Flow {
                width: parent.width
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    objectName: "versionText"
                    height: updateButton.height
                    verticalAlignment: Text.AlignVCenter
                    text: AppLocalizations.localeName, App.tools.versionText()
                    font: Theme.labelSmall
                    color: Theme.onSurfaceVariant
                }
                Item {
                    id: updateButton
                    objectName: "checkUpdateButton"
                    readonly property bool checking: App.tools.checkingUpdate
                    enabled: !updateButton.checking
                    implicitWidth: content.implicitWidth + 24
                    implicitHeight: 40
                    width: implicitWidth
                    height: implicitHeight
                    opacity: updateButton.enabled ? 1 : 0.38

                    Rectangle {
                        anchors.fill: parent
                        radius: height / 2
                        color: Theme.primary
                        opacity: tap.pressed ? 0.12 : hover.hovered ? 0.08 : 0
                    }
                    Row {
                        id: content
                        anchors.centerIn: parent
                        spacing: 8
                        CommonCircleLoading {
                            objectName: "checkingIndicator"
                            width: 14
                            height: 14
                            visible: updateButton.checking
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: AppLocalizations.checkUpdate
                            font: Theme.labelLarge
                            color: Theme.primary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    HoverHandler {
                        id: hover
                        cursorShape: Qt.PointingHandCursor
                    }
                    TapHandler {
                        id: tap
                        // Exclusive, so the row around it does not take the same tap.
                        gesturePolicy: TapHandler.ReleaseWithinBounds
                        onTapped: App.tools.checkUpdate()
                    }
                }
            }
        }
    }
}
