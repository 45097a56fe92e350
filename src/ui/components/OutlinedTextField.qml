import QtQuick
import Varnel.Components

// Outlined text field of the design system (Qt Quick 6.4 has none in our look): a 4-radius outline in
// `outline` (primary and 2 wide while focused, error when `errorText` is set), a label that floats
// onto the outline when the field has focus or text, a hint while empty, a suffix after the text, the
// error under the field. It shows `minLines` to `maxLines` lines of wrapped text and scrolls beyond.
//
//   text, labelText, hintText, suffixText, errorText
//   minLines / maxLines (1 / 1)
//   submitOnEnter: Enter (and keypad Enter) emits submitted() instead of inserting a line break
//   edited(): the user changed the text; focusLost(): the field lost focus; submitted()
//   input: the inner TextEdit (focus, selection)
// Validation belongs to the owner: it sets `errorText` from its validator.
Item {
    id: root
    property alias text: edit.text
    property string labelText
    property string hintText
    property string suffixText
    // An icon before the text (none when empty); the text, hint and label move over to make room.
    property string prefixIcon
    readonly property real textStart: root.prefixIcon !== "" ? 12 + 24 + 12 : 16
    // Width kept free at the right end of the box for a control the caller lays over it.
    property real trailingRoom: 0
    readonly property alias box: box
    property string errorText
    property int minLines: 1
    property int maxLines: 1
    property bool submitOnEnter: true
    property bool readOnly: false
    readonly property alias input: edit
    readonly property bool hasError: root.errorText !== ""
    readonly property bool focused: edit.activeFocus
    readonly property bool floated: root.focused || edit.text !== ""
    readonly property real lineHeight: metrics.height
    readonly property int visibleLines: Math.max(root.minLines, Math.min(root.maxLines, edit.lineCount))
    readonly property color accent: root.hasError ? Theme.error : root.focused ? Theme.primary : Theme.onSurfaceVariant

    signal submitted()
    signal edited()
    signal focusLost()

    // Room above the outline for the floating label, so a clipping parent does not cut it.
    readonly property real labelRoom: root.labelText !== "" ? Math.ceil(floatingLabel.implicitHeight * floatingLabel.floatScale / 2) : 0

    implicitWidth: 280
    implicitHeight: root.labelRoom + box.height + (root.hasError ? errorLabel.implicitHeight + 4 : 0)

    function forceFocus() {
        edit.forceActiveFocus()
        edit.cursorPosition = edit.length
    }

    FontMetrics {
        id: metrics
        font: Theme.bodyLarge
    }

    Item {
        id: box
        y: root.labelRoom
        width: root.width
        height: Math.max(56, root.visibleLines * root.lineHeight + 32)

        OutlineBox {
            anchors.fill: parent
            radius: 4
            color: root.hasError ? Theme.error : root.focused ? Theme.primary : Theme.outline
            lineWidth: root.focused || root.hasError ? 2 : 1
            gapStart: floatingLabel.x - 4
            gapWidth: root.floated && root.labelText !== "" ? floatingLabel.implicitWidth * floatingLabel.scale + 8 : 0
        }

        Text {
            id: floatingLabel
            textFormat: Text.PlainText
            // One label that shrinks onto the outline; scaling keeps the motion smooth.
            readonly property real restY: 16 + (root.lineHeight - implicitHeight) / 2
            // On the outline it starts where the outline's gap is; resting, where the text does.
            x: root.floated ? 16 : root.textStart
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            y: root.floated ? -implicitHeight * scale / 2 : restY
            visible: root.labelText !== ""
            text: root.labelText
            font: Theme.bodyLarge
            color: root.floated ? root.accent : Theme.onSurfaceVariant
            readonly property real floatScale: Theme.bodySmall.pixelSize / Theme.bodyLarge.pixelSize
            scale: root.floated ? floatScale : 1
            transformOrigin: Item.TopLeft
            Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            Behavior on scale { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }

        Icon {
            objectName: "prefixIcon"
            visible: root.prefixIcon !== ""
            x: 12
            y: 16 + (root.lineHeight - 24) / 2
            name: root.prefixIcon
            size: 24
            color: Theme.onSurfaceVariant
        }

        Flickable {
            id: flick
            x: root.textStart
            y: 16
            width: Math.max(0, box.width - root.textStart - 16 - root.trailingRoom
                                   - (suffix.visible ? suffix.implicitWidth + 8 : 0))
            height: root.visibleLines * root.lineHeight
            contentWidth: width
            contentHeight: edit.contentHeight
            clip: true
            interactive: edit.contentHeight > height
            boundsBehavior: Flickable.StopAtBounds

            function ensureVisible(r) {
                if (contentY >= r.y)
                    contentY = r.y
                else if (contentY + height <= r.y + r.height)
                    contentY = r.y + r.height - height
            }

            TextEdit {
                id: edit
                textFormat: TextEdit.PlainText
                width: flick.width
                wrapMode: TextEdit.Wrap
                font: Theme.bodyLarge
                color: Theme.onSurface
                selectionColor: Theme.alpha(Theme.primary, 102)
                selectedTextColor: Theme.onSurface
                selectByMouse: true
                readOnly: root.readOnly
                activeFocusOnTab: true
                onCursorRectangleChanged: flick.ensureVisible(cursorRectangle)
                onTextChanged: if (edit.activeFocus) root.edited()
                onActiveFocusChanged: if (!edit.activeFocus) root.focusLost()
                cursorDelegate: Rectangle {
                    width: 2
                    color: root.hasError ? Theme.error : Theme.primary
                    visible: edit.activeFocus && !edit.readOnly
                }
                Keys.onReturnPressed: (event) => root._enter(event)
                Keys.onEnterPressed: (event) => root._enter(event)
                Keys.onTabPressed: (event) => {
                    const next = edit.nextItemInFocusChain(true)
                    if (next && next !== edit)
                        next.forceActiveFocus(Qt.TabFocusReason)
                    event.accepted = true
                }
            }
        }

        Text {
            id: hint
            textFormat: Text.PlainText
            x: root.textStart
            y: 16
            width: flick.width
            visible: edit.text === "" && root.hintText !== "" && (root.floated || root.labelText === "")
            text: root.hintText
            font: Theme.bodyLarge
            color: Theme.onSurfaceVariant
            elide: Text.ElideRight
        }

        Text {
            id: suffix
            textFormat: Text.PlainText
            anchors.right: parent.right
            anchors.rightMargin: 16
            y: 16
            height: root.lineHeight
            verticalAlignment: Text.AlignVCenter
            visible: root.suffixText !== ""
            text: root.suffixText
            font: Theme.bodyLarge
            color: Theme.onSurfaceVariant
        }

        TapHandler {
            // A press on the padding around the text still focuses the field.
            onTapped: if (!edit.activeFocus) root.forceFocus()
        }
        HoverHandler {
            cursorShape: Qt.IBeamCursor
        }
    }

    Text {
        id: errorLabel
        textFormat: Text.PlainText
        objectName: "errorLabel"
        x: 16
        y: box.y + box.height + 4
        width: root.width - 32
        visible: root.hasError
        text: root.errorText
        font: Theme.bodySmall
        color: Theme.error
        wrapMode: Text.Wrap
    }

    function _enter(event) {
        if (root.submitOnEnter) {
            event.accepted = true
            root.submitted()
        } else {
            event.accepted = false
        }
    }
}
