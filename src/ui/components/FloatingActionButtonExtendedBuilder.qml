import QtQuick
import Varnel.Components

// Shows `builder` for the extended flag of the nearest scaffold's floating button (true when there is
// none). The flag folds while the user scrolls toward the end of the page and unfolds toward the
// start.
//
//   builder: Component; its item may declare `isExtended`, which follows the flag
//   isExtended: the flag (read-only)
Item {
    id: root
    property Component builder: null
    property Item _provider: null
    readonly property bool isExtended: root._provider ? root._provider.isExtended : true

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight
    width: implicitWidth
    height: implicitHeight

    Component.onCompleted: {
        for (let p = root.parent; p; p = p.parent) {
            if (p.fabExtendedProvider === true) {
                root._provider = p
                break
            }
        }
    }
    Loader {
        id: loader
        sourceComponent: root.builder
        onLoaded: if ("isExtended" in item) item.isExtended = Qt.binding(() => root.isExtended)
    }
}
