import QtQuick
import Varnel.Components

// A back guard. While it exists (and is enabled) the route it sits in is never closed by the back
// action directly: the navigator asks `popHandler(item)` first, and closes the route once only when
// the answer is true and this guard is still alive. The answer may be a bool or anything with then()
// (a Route, a promise) that later gives one. In base content (no route) the navigator's back() answers
// false after an agreeing guard, so the shell may leave the page or exit.
//
//   popHandler: function(item) -> bool | thenable      (null: always agree)
//   enabled: false stops guarding without removing the item
//
// Put it anywhere inside the page; it may also wrap the page's content.
Item {
    id: scope
    property var popHandler: null
    readonly property bool mounted: scope._owner !== null
    default property alias content: holder.data
    property Item _owner: null

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }

    function ask() {
        if (typeof scope.popHandler !== "function")
            return true
        return scope.popHandler(scope)
    }

    Component.onCompleted: {
        scope._owner = Navigation.hostOf(scope) || Navigation.of(scope)
        if (scope._owner)
            scope._owner.addGuard(scope)
    }
    Component.onDestruction: {
        if (scope._owner)
            scope._owner.removeGuard(scope)
        scope._owner = null
    }
}
