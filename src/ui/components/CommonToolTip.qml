import QtQuick

// Plain tooltip of the design system (CommonToolTipPopup). Put it in the item it explains (or set
// `parent` to that item) and bind `visible` to its hover. The popup is made the first time the tip
// shows and then follows `visible`: a window whose tips never show does not load the controls module
// behind them (the templates' types alone take most of a megabyte). A tip hides while what it explains
// takes no input: a dialog, sheet or menu that opens over it (from a press on it, too) disables what
// it covers, and a tip left standing would lie over that overlay.
Item {
    id: tip
    property string text
    // The popup once made (a ToolTip).
    property QtObject popup: null

    width: 0
    height: 0
    onVisibleChanged: tip._make()
    Component.onCompleted: tip._make()

    function _make() {
        if (!tip.visible || tip.popup || !tip.parent)
            return
        const component = Qt.createComponent("CommonToolTipPopup.qml", Component.PreferSynchronous, tip)
        tip.popup = component.createObject(tip, { parent: tip.parent, text: Qt.binding(() => tip.text),
                                                  visible: Qt.binding(() => tip.visible && tip.parent
                                                                           && tip.parent.enabled) })
    }
}
