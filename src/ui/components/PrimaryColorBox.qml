import QtQuick
import Varnel.Components

// Shows its content with the colour scheme seeded by `primaryColor` (the system's accent colour when
// none), in the current variant and brightness, whatever primary colour the user's theme has. The
// content reads the roles from `scheme` (scheme.primary, scheme.secondary, ...).
Item {
    id: root
    property var primaryColor: null
    // The system's accent colour; the host supplies it.
    property color systemColor: "#6750A4"
    readonly property var scheme: Theme.previewScheme(root.primaryColor ? root.primaryColor : root.systemColor,
                                                      Theme.schemeVariant, Theme.dark)
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Item {
        id: holder
        anchors.fill: parent
    }
}
