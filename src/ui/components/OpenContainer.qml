import QtQuick
import Varnel.Components

// Container transform: a closed form (its children, in practice a list row) that grows into a full
// page when opened and shrinks back onto the row when the page closes. While the transitions run, the
// closed form itself is drawn inside the growing container and an empty box of its measured size
// holds its place, so the row is never drawn twice; while the page is open the row keeps its place,
// hidden.
//
//   content (default): the closed form
//   openBuilder: Component of the page; the page closes with Navigation.close(item, value) or with its
//                own `closeContainer(value)` when it declares that property
//   transitionDuration: both runs (300); transitionType: "fade" (the only one)
//   tapToOpen: a tap on the closed form opens it (true)
//   closed(value): the value the page closed with, undefined when it was dismissed (back)
//   openContainer(): opens it; answers the Route
//   route: the open route, or null
Item {
    id: oc
    default property alias content: closedForm.data
    property Component openBuilder: null
    property int transitionDuration: 300
    property string transitionType: "fade"
    property bool tapToOpen: true
    property Route route: null

    // The hideable's two fields: a placeholder size (the closed form is then drawn elsewhere) and
    // whether the closed form is painted.
    property bool hasPlaceholder: false
    property real placeholderWidth: 0
    property real placeholderHeight: 0
    property bool isVisible: true
    readonly property bool childInTree: !oc.hasPlaceholder
    readonly property alias closedForm: closedForm
    readonly property alias hideable: hideable

    signal closed(var value)

    implicitWidth: oc.hasPlaceholder ? oc.placeholderWidth : closedForm.implicitWidth
    implicitHeight: oc.hasPlaceholder ? oc.placeholderHeight : closedForm.implicitHeight

    Item {
        id: hideable
        width: oc.width
        height: oc.height
        visible: oc.isVisible
        enabled: oc.isVisible

        Item {
            id: closedForm
            // The closed form keeps the size it had in the list wherever it is drawn.
            width: oc.hasPlaceholder ? oc.placeholderWidth : hideable.width
            height: oc.hasPlaceholder ? oc.placeholderHeight : hideable.height
            implicitWidth: closedForm.children.length ? closedForm.children[0].implicitWidth : 0
            implicitHeight: closedForm.children.length ? closedForm.children[0].implicitHeight : 0
        }
        TapHandler {
            enabled: oc.tapToOpen && oc.route === null
            onTapped: oc.openContainer()
        }
    }

    function openContainer() {
        if (oc.route !== null)
            return oc.route
        const nav = Navigation.of(oc)
        if (!nav || !oc.openBuilder)
            return null
        const r = nav._openContainer(oc, oc.openBuilder, {})
        oc.route = r
        r.then(function(v) {
            oc.closed(v)
        })
        return r
    }

    // Measures the closed form in `target`'s coordinates and moves it out of its place (the place keeps
    // an empty box of its size). Answers the rectangle.
    function _takeOut(target, slot) {
        const p = hideable.mapToItem(target, 0, 0)
        const r = Qt.rect(p.x, p.y, hideable.width, hideable.height)
        oc.placeholderWidth = r.width
        oc.placeholderHeight = r.height
        oc.hasPlaceholder = true
        closedForm.parent = slot
        closedForm.x = 0
        closedForm.y = 0
        return r
    }
    // The closed form back in its place: painted when `show`, else kept invisible with its size.
    function _putBack(show) {
        closedForm.parent = hideable
        closedForm.x = 0
        closedForm.y = 0
        oc.hasPlaceholder = false
        oc.isVisible = show
    }
    function _routeGone() {
        oc.route = null
    }
}
