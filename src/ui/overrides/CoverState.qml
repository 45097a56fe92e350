import QtQuick
import Varnel.Components

// Whether the page this sits in is covered by a later route of its navigator. A covered page should
// take no input: pointer handlers below a route still see a press that the route took, so a press on
// the top page's app-bar actions would also reach the covered page's actions at the same spot.
Item {
    id: state
    readonly property bool covered: state._nav !== null && state._nav.topHost !== state._host
    property Item _nav: null
    property Item _host: null
    visible: false

    function _find() {
        state._nav = Navigation.of(state)
        state._host = Navigation.hostOf(state)
    }
    Component.onCompleted: Qt.callLater(state._find)
    onParentChanged: Qt.callLater(state._find)
}
