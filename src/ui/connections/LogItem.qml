import QtQuick
import Varnel.App
import Varnel.Components

// One log entry: its text (selectable) in the colour of its level, then a chip with the level's name
// and the time. Pressing the chip hands the level name to `keywordPressed`; the row itself does
// nothing on a tap.
ListItem {
    id: row
    required property string payload
    required property string levelName
    required property string dateTime
    required property color levelColor
    signal keywordPressed(string keyword)

    objectName: "logRow"
    width: ListView.view ? ListView.view.width : implicitWidth
    leftPadding: 16
    rightPadding: 16
    topPadding: 4
    bottomPadding: 4
    minVerticalPadding: 12
    tileTitleAlignment: "center"

    titleComponent: TextEdit {
        textFormat: TextEdit.PlainText
        objectName: "logPayload"
        text: row.payload
        font: Theme.bodyLarge
        color: row.levelColor.valid ? row.levelColor : Theme.onSurface
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: true
        selectionColor: Theme.alpha(Theme.primary, 102)
    }
    subtitleComponent: Item {
        implicitHeight: 16 + Math.max(chip.implicitHeight, time.implicitHeight)
        CommonChip {
            id: chip
            objectName: "logLevelChip"
            y: 16
            label: row.levelName
            onPressed: row.keywordPressed(row.levelName)
        }
        Text {
            id: time
            textFormat: Text.PlainText
            objectName: "logTime"
            anchors.right: parent.right
            anchors.verticalCenter: chip.verticalCenter
            text: row.dateTime
            font: Theme.bodySmall
            color: Theme.alpha(Theme.onSurface, 204)
        }
    }
}
