import QtQuick
import Varnel.Components

// A group's card in the group sheet: the settings choice card with its label as plain text, emoji
// drawn by the bundled emoji font. Group names come from the profile, and a name that looks like
// markup must neither be styled nor make the label load images it names.
CommonCard {
    id: root
    property string text
    type: "plain"
    pressable: true
    implicitWidth: label.implicitWidth + 24
    implicitHeight: Theme.bodyMediumHeight + 24
    EmojiText {
        id: label
        objectName: "groupSheetCardLabel"
        // Read out as a plain text would be (the painted item exposes nothing by itself).
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        x: 12
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        // A name longer than the line is cut at its end, inside the card.
        width: Math.max(0, root.width - 24)
        elide: Qt.ElideRight
        maximumLineCount: 1
        text: root.text
        font: Theme.bodyMedium
        color: root.contentColor
    }
}
