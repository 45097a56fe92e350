import QtQuick
import QtQuick.Controls
import Varnel.App
import Varnel.Components

// One member of a group: its name (two lines, one for the min size), its description or type, and its
// delay. The card is drawn selected while the member is its group's current choice; in URLTest and
// Fallback groups a badge marks the member the user pinned. A press chooses the member, a press on the
// delay tests it. Everything shown comes from the card model's roles.
//
// The delay reads: a bolt while never tested, a spinner while its test runs, then the figure
// ("123 ms") or "Timeout" in the colour the model gives; a change fades through (out, then in).
//
// The frame is the plain card of the component library drawn in place (same colours and outline):
// pages show hundreds of these while scrolling, so a card is a handful of items, and its spinner,
// tooltip, badge and fade are made only while they are needed.
Item {
    id: card
    objectName: "proxyCard_" + card.groupName + "/" + card.name
    // The roles of ProxyCardsModel / ProxiesListModel.cards. The name is the member's key (what a pick
    // or a test sends); shownName is the same name as drawn.
    property string name
    property string shownName
    property string proxyType
    property string desc
    property string delayKind: "untested"
    property string delayText
    property color delayColor
    property bool selected: false
    property bool pinned: false
    property string groupName
    property string groupType
    property var testUrl
    // "expand", "shrink" or "min".
    property string cardType: "expand"

    readonly property bool active: area.containsMouse || area.pressed
    readonly property color contentColor: card.selected ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
    readonly property bool expand: card.cardType === "expand"
    readonly property real lineS: Theme.bodySmallHeight
    readonly property real lineL: Theme.labelSmallHeight
    // Top of the box of the second line (description or type), under the name's box.
    readonly property real secondLineY: nameText.y + nameText.height + 8

    // What the delay shows: follows the roles, through the fade while one runs.
    property string shownKind: card.delayKind
    property string shownText: card.delayText
    property color shownColor: card.delayColor
    readonly property bool testing: card.shownKind === "testing"
    readonly property bool untested: card.shownKind === "untested"

    function choose() { App.proxies.pickProxy(card.groupName, card.groupType, card.name) }
    function test() { App.proxies.testProxy(card.name, card.testUrl === undefined ? null : card.testUrl) }

    Accessible.role: Accessible.Button
    Accessible.name: card.shownName

    Rectangle {
        anchors.fill: parent
        radius: Theme.cardRadius
        color: card.selected ? Theme.secondaryContainer : Theme.surfaceContainerLow
        border.width: 1
        border.color: card.selected ? (card.active ? Theme.alpha(Theme.primary, 204) : Theme.primary)
                                    : (card.active ? Theme.alpha(Theme.primary, 153) : Theme.surfaceContainerHighest)
        antialiasing: true
        // State layer of the press and hover feedback.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: card.contentColor
            opacity: area.pressed ? 0.12 : 0.06
            visible: card.active
            antialiasing: true
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        // A press on the delay tests the member; anywhere else chooses it.
        onClicked: (mouse) => {
            const onDelay = !card.testing && mouse.x >= delay.x - 4 && mouse.x <= delay.x + delay.width + 4
                            && mouse.y >= delay.y - 4 && mouse.y <= delay.y + delay.height + 4
            if (onDelay)
                card.test()
            else
                card.choose()
        }
    }

    // Names and descriptions draw their emoji (flags, keycaps, joined sequences) whole in the bundled
    // emoji font, whatever the system has.
    EmojiText {
        id: nameText
        objectName: "proxyName"
        x: 12
        y: 10
        width: card.width - 24
        height: (card.cardType === "min" ? 1 : 2) * Theme.bodyMediumHeight
        text: card.shownName
        font: Theme.bodyMedium
        color: card.contentColor
        maximumLineCount: card.cardType === "min" ? 1 : 2
        elide: Qt.ElideRight
    }
    // expand: the description line; shrink and min: the type, with its full text on hover or a long
    // press when it is cut. Centred in a box of one body-small line.
    EmojiText {
        id: secondLine
        objectName: card.expand ? "proxyDesc" : "proxyType"
        x: 12
        y: card.secondLineY + (card.lineS - secondLine.height) / 2
        width: card.expand ? card.width - 24 : Math.max(0, delay.x - 4 - 12)
        text: card.expand ? card.desc : card.proxyType
        font: Theme.bodySmall
        color: card.contentColor
        opacity: 0.8
        elide: Qt.ElideRight
        maximumLineCount: 1
        Loader {
            anchors.fill: parent
            active: !card.expand && secondLine.truncated
            sourceComponent: MouseArea {
                id: tipArea
                property bool held: false
                hoverEnabled: true
                onClicked: card.choose()
                onPressAndHold: tipArea.held = true
                onReleased: tipArea.held = false
                // The core's text as it stands: the library's tip never reads it as markup.
                CommonToolTip {
                    objectName: "proxyTypeTip"
                    text: card.proxyType
                    visible: tipArea.containsMouse || tipArea.held
                }
            }
        }
    }

    // The delay: the bolt (a glyph of the icon font) or the figure in one text, the spinner apart.
    Text {
        id: delay
        objectName: card.untested ? "delayBolt" : card.testing ? "delaySpinnerBox" : "delayText"
        x: card.expand ? 12 : card.width - 12 - width
        y: card.expand ? card.secondLineY + card.lineS + 6 : card.secondLineY + (card.lineS - height) / 2
        width: card.testing ? card.lineL : Math.min(implicitWidth, (card.width - 24) / (card.expand ? 1 : 2))
        height: card.lineL
        text: card.testing ? "" : card.untested ? "bolt" : card.shownText
        color: card.untested ? Theme.onSurfaceVariant : card.shownColor
        font.family: card.untested ? Theme.iconFamily : Theme.labelSmall.family
        font.pixelSize: card.untested ? card.lineL : Theme.labelSmall.pixelSize
        font.weight: card.untested ? Font.Normal : Theme.labelSmall.weight
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        Loader {
            objectName: "delaySpinner"
            active: card.testing
            anchors.fill: parent
            sourceComponent: DelaySpinner {}
        }
    }

    // Only a change of the shown member's delay fades; a card being made, or given another member
    // (a reused grid cell), shows its delay at once.
    property bool _ready: false
    property string _shownFor
    Component.onCompleted: {
        card._ready = true
        card.showNow()
    }
    onNameChanged: card._delayChanged()
    onDelayKindChanged: card._delayChanged()
    onDelayTextChanged: card._delayChanged()
    onDelayColorChanged: if (!fade.active) card.shownColor = card.delayColor
    function _delayChanged() {
        if (!card._ready || card._shownFor !== card.name)
            card.showNow()
        else if (!fade.active && (card.shownKind !== card.delayKind || card.shownText !== card.delayText))
            fade.active = true
    }
    function showNow() {
        fadeEnd.stop()
        fade.active = false
        delay.opacity = 1
        card._show()
    }
    function _show() {
        card._shownFor = card.name
        card.shownKind = card.delayKind
        card.shownText = card.delayText
        card.shownColor = card.delayColor
    }
    function _fadeDone() {
        fade.active = false
        delay.opacity = 1
        // A change that came in meanwhile fades in as well.
        card._delayChanged()
    }
    Loader {
        id: fade
        active: false
        sourceComponent: SequentialAnimation {
            running: true
            NumberAnimation { target: delay; property: "opacity"; to: 0; duration: 90; easing.type: Easing.InCubic }
            ScriptAction { script: card._show() }
            NumberAnimation { target: delay; property: "opacity"; to: 1; duration: 210; easing.type: Easing.OutCubic }
            ScriptAction { script: fadeEnd.start() }
        }
    }
    // The animation cannot unload itself while it runs, so it ends from the next turn of the event
    // loop. A timer of the card's own, unlike a call queued for later, dies with the card: a card
    // destroyed in between (a scroll, a tab switch) is never called back.
    Timer {
        id: fadeEnd
        interval: 0
        onTriggered: card._fadeDone()
    }

    // The user's pin in a group whose choice the core computes.
    Loader {
        objectName: "pinBadge"
        active: card.pinned && (card.groupType === "URLTest" || card.groupType === "Fallback")
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        sourceComponent: Rectangle {
            width: badge.width + 8
            height: badge.height + 8
            radius: width / 2
            color: Theme.secondaryContainer
            SelectIcon {
                id: badge
                anchors.centerIn: parent
            }
        }
    }
}
