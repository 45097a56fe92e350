import QtQuick
import Varnel.App
import Varnel.Components

// The rule override of a managed profile: the zone's mode as choice chips and, for the custom mode, the
// address of the user's rule source with its save button. Shows nothing for a profile no zone keeps.
Item {
    id: root
    objectName: "managedRuleSection"
    property string profileId
    property string overwriteType: "standard"
    readonly property alias section: section
    visible: section.shown
    implicitHeight: section.shown ? column.implicitHeight : 0

    function saveUrl() {
        if (section.canSave)
            section.saveCustomUrl()
    }

    ManagedRuleSection {
        id: section
        profileId: root.profileId
        overwriteType: root.overwriteType
    }

    Column {
        id: column
        width: root.width
        spacing: 12

        Text {
            textFormat: Text.PlainText
            objectName: "sectionDescription"
            width: parent.width
            text: AppLocalizations.localeName, section.description
            font: Theme.bodyMedium
            lineHeight: 1.45
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
        Flow {
            width: parent.width
            spacing: 10
            Repeater {
                // The zone's modes: at most four chips.
                model: section.modes
                delegate: ChoiceChip {
                    required property string modelData
                    required property int index
                    objectName: "modeChip_" + modelData
                    label: AppLocalizations.localeName, section.modeLabels[index] || ""
                    selected: section.shownMode === modelData
                    active: section.enabled && !section.busy
                    onPressed: section.selectMode(modelData)
                }
            }
        }
        LinearLoadingBar {
            objectName: "sectionBusy"
            width: parent.width
            height: 2
            visible: section.loading || section.busy
        }
        Column {
            width: parent.width
            spacing: 4
            visible: section.shownMode !== "original" && section.sourceLabel !== ""
            Text {
                textFormat: Text.PlainText
                text: AppLocalizations.localeName, App.overrides.text("currentSource")
                font.family: Theme.labelLarge.family
                font.pixelSize: Theme.labelLarge.pixelSize
                font.weight: Font.Bold
                color: Theme.onSurface
            }
            TextEdit {
                textFormat: TextEdit.PlainText
                objectName: "sourceLabel"
                width: parent.width
                readOnly: true
                selectByMouse: true
                text: section.sourceLabel
                font: Theme.bodyMedium
                color: Theme.onSurfaceVariant
                wrapMode: TextEdit.WrapAnywhere
            }
        }
        Column {
            width: parent.width
            spacing: 8
            visible: opacity > 0
            opacity: section.showUrlPart ? 1 : 0
            height: section.showUrlPart ? implicitHeight : 0
            Behavior on opacity { NumberAnimation { duration: 180 } }
            OutlinedTextField {
                objectName: "customUrlField"
                width: parent.width
                labelText: AppLocalizations.localeName, App.overrides.text("urlLabel")
                hintText: AppLocalizations.localeName, App.overrides.text("urlHint")
                prefixIcon: "link"
                readOnly: !section.enabled || section.busy
                text: section.url
                onEdited: section.url = text
                onSubmitted: root.saveUrl()
            }
            Text {
                textFormat: Text.PlainText
                objectName: "urlHint"
                width: parent.width
                text: AppLocalizations.localeName, section.urlHint
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            CommonFilledButton {
                objectName: "saveUrlButton"
                tonal: true
                text: AppLocalizations.localeName, App.overrides.text("saveUrl")
                enabled: section.canSave
                opacity: enabled ? 1 : 0.38
                onPressed: root.saveUrl()
            }
        }
    }

    component ChoiceChip: Rectangle {
        id: chip
        property string label
        property bool selected: false
        property bool active: true
        signal pressed()
        implicitWidth: chipText.implicitWidth + 32
        implicitHeight: 32
        radius: 8
        color: chip.selected ? Theme.secondaryContainer : "transparent"
        border.width: chip.selected ? 0 : 1
        border.color: Theme.outlineVariant
        opacity: chip.active ? 1 : 0.38
        Text {
            id: chipText
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: chip.label
            font: Theme.labelLarge
            color: chip.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
        }
        TapHandler {
            enabled: chip.active
            onTapped: chip.pressed()
        }
    }
}
