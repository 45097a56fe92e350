import QtQuick
import Varnel.Components

// The rounded panel of the sign-in card and of each section of the account page: the content with
// the given padding on the low surface-container colour, a thin outline and a soft shadow below.
Item {
    id: surface
    default property alias content: holder.data
    property real padding: 24

    implicitWidth: holder.childrenRect.width + 2 * surface.padding
    implicitHeight: holder.childrenRect.height + 2 * surface.padding

    Rectangle {
        // The shadow: a blurred-looking band 10 below, the shadow colour at 6%.
        x: 2
        y: 10
        width: parent.width - 4
        height: parent.height
        radius: 20
        color: Theme.alpha(Theme.shadow, 15)
        opacity: 0.6
    }
    Rectangle {
        anchors.fill: parent
        radius: 20
        color: Theme.surfaceContainerLow
        border.width: 1
        border.color: Theme.alpha(Theme.outlineVariant, 166)
    }
    Item {
        id: holder
        x: surface.padding
        y: surface.padding
        width: Math.max(0, surface.width - 2 * surface.padding)
        height: Math.max(0, surface.height - 2 * surface.padding)
    }
}
