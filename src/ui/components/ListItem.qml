import QtQuick
import Varnel.Components

// One list row: leading, title, subtitle, trailing, whose tap is chosen by `delegate`:
//   null / Delegate {}  runs the row's own tap()
//   InputDelegate       opens an InputDialog (validating on user interaction) -> delegate.changed(text)
//   OptionsDelegate     opens an OptionsDialog -> delegate.changed(option)
//   OpenDelegate        opens its page: container transform on mobile views, pushed page otherwise
//                       -> delegate.changed(result), exactly once per opening
//   SwitchDelegate      trailing switch; a tap anywhere -> delegate.changed(!value)
//   RadioDelegate       leading radio mark; a row tap -> delegate.tap(); a mark press -> groupSelected
// A dismissed dialog or page still calls changed, with undefined. The row never writes a setting.
//
//   title / subtitle: texts (titleComponent / subtitleComponent replace them with own items)
//   leading / trailing: Components (a switch or radio delegate supplies its own)
//   leftPadding / rightPadding / topPadding / bottomPadding: 16 / 16 / 0 / 0 (a switch's track fills its
//   item, so a switch row ends it at the same inset as the text starts)
//   tileTitleAlignment: "top" | "center" | "bottom" (title block against leading and trailing)
//   horizontalTitleGap (16), minVerticalPadding (12), minTileHeight (-1: 56 with one line, 72 with two)
//   dialogTexts: optional { reset, submit } for the dialogs the row opens
Item {
    id: row
    property string title
    property string subtitle
    property Component titleComponent: null
    property Component subtitleComponent: null
    property Component leading: null
    property Component trailing: null
    property var delegate: null
    property real leftPadding: 16
    property real rightPadding: 16
    property real topPadding: 0
    property real bottomPadding: 0
    property string tileTitleAlignment: "center"
    property real horizontalTitleGap: 16
    property real minVerticalPadding: 12
    property real minTileHeight: -1
    property var dialogTexts: null
    readonly property string kind: row.delegate && row.delegate.delegateKind ? row.delegate.delegateKind : ""
    readonly property bool hasSubtitle: row.subtitle !== "" || row.subtitleComponent !== null
    readonly property real tileHeight: row.minTileHeight >= 0 ? row.minTileHeight : (row.hasSubtitle ? 72 : 56)
    readonly property alias container: container
    property Route openRoute: null

    signal tap()

    implicitWidth: 320
    implicitHeight: Math.max(row.tileHeight,
                             Math.max(leadingLoader.implicitHeight, texts.implicitHeight, trailingLoader.implicitHeight)
                             + 2 * row.minVerticalPadding) + row.topPadding + row.bottomPadding

    OpenContainer {
        id: container
        anchors.fill: parent
        tapToOpen: false
        openBuilder: row.kind === "open" ? row.delegate.openPage : null
        onClosed: (value) => {
            if (row.kind === "open")
                row.delegate.changed(value)
        }

        Item {
            id: tile
            anchors.fill: parent

            Rectangle {
                anchors.fill: parent
                color: Theme.onSurface
                opacity: tap.pressed ? 0.12 : hover.hovered ? 0.08 : 0
            }

            Loader {
                id: leadingLoader
                x: row.leftPadding
                y: row._alignedY(height)
                sourceComponent: row.kind === "radio" ? radioMark : row.leading
            }
            Column {
                id: texts
                x: row.leftPadding + (leadingLoader.item ? leadingLoader.width + row.horizontalTitleGap : 0)
                y: row._alignedY(height)
                width: Math.max(0, tile.width - x - row.rightPadding
                                   - (trailingLoader.item ? trailingLoader.width + row.horizontalTitleGap : 0))
                Loader {
                    width: parent.width
                    sourceComponent: row.titleComponent !== null ? row.titleComponent : titleText
                }
                Loader {
                    width: parent.width
                    active: row.hasSubtitle
                    sourceComponent: row.subtitleComponent !== null ? row.subtitleComponent : subtitleText
                }
            }
            Loader {
                id: trailingLoader
                x: tile.width - row.rightPadding - width
                y: row._alignedY(height)
                sourceComponent: row.kind === "switch" ? switchMark : row.trailing
            }
        }
    }

    function _alignedY(h) {
        const top = row.topPadding + row.minVerticalPadding
        const bottom = row.height - row.bottomPadding - row.minVerticalPadding
        if (row.tileTitleAlignment === "top")
            return top
        if (row.tileTitleAlignment === "bottom")
            return bottom - h
        return row.topPadding + (row.height - row.topPadding - row.bottomPadding - h) / 2
    }

    Component {
        id: titleText
        Text {
            objectName: "rowTitle"
            textFormat: Text.PlainText
            text: row.title
            font: Theme.bodyLarge
            color: Theme.onSurface
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
        }
    }
    Component {
        id: subtitleText
        Text {
            textFormat: Text.PlainText
            text: row.subtitle
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
        }
    }
    Component {
        id: switchMark
        CommonSwitch {
            objectName: "rowSwitch"
            checked: row.delegate.value
            onToggled: (value) => row.delegate.changed(value)
        }
    }
    Component {
        id: radioMark
        RadioMark {
            objectName: "rowRadio"
            checked: row.delegate.checked
            onPressedMark: row.delegate.groupSelected(row.delegate.checked ? undefined : row.delegate.value)
        }
    }

    HoverHandler {
        id: hover
    }
    // Through the tap gate, so that a chip or button on the row that claims the press acts alone.
    TopmostTapHandler {
        id: tap
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onActivated: row.activate()
    }
    activeFocusOnTab: true
    Keys.onSpacePressed: row.activate()
    Keys.onReturnPressed: row.activate()

    function _texts() {
        const t = row.dialogTexts || {}
        const out = {}
        if (t.reset)
            out.resetText = t.reset
        if (t.submit)
            out.submitText = t.submit
        return out
    }

    // The row's tap, by delegate.
    function activate() {
        const d = row.delegate
        switch (row.kind) {
        case "input": {
            const nav = Navigation.of(row)
            const props = Object.assign({ title: d.title, value: d.value, suffixText: d.suffixText,
                                          resetValue: d.resetValue, validator: d.validator,
                                          autovalidateMode: "onUserInteraction" }, row._texts())
            return nav.showDialog(Qt.createComponent("InputDialog.qml"), props).then(function(v) {
                d.changed(v)
            })
        }
        case "options": {
            const nav = Navigation.of(row)
            return nav.showDialog(Qt.createComponent("OptionsDialog.qml"),
                                  { title: d.title, options: d.options, value: d.value,
                                    textBuilder: d.textBuilder }).then(function(v) {
                d.changed(v)
            })
        }
        case "open": {
            const nav = Navigation.of(row)
            if (nav.isMobile)
                return container.openContainer()
            return nav.showExtend(d.openPage, {}, { forcePage: true, blur: d.blur,
                                                    maxWidth: d.maxWidth === null ? 360 : d.maxWidth })
                .then(function(v) {
                    d.changed(v)
                })
        }
        case "switch":
            d.changed(!d.value)
            return null
        case "radio":
            d.tap()
            return null
        default:
            row.tap()
            return null
        }
    }
}
