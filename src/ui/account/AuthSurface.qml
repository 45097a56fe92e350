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

    ElevationShadow {
        // The shadow 10 below, blurred by 20, the shadow colour at 6%.
        x: -blur
        y: 10 - blur
        width: parent.width + 2 * blur
        height: parent.height + 2 * blur
        radius: 20
        blur: 20
        color: Theme.alpha(Theme.shadow, 15)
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
