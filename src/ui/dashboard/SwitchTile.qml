import QtQuick
import Varnel.App
import Varnel.Components

// The shape of the quick switch tiles: the header, then "Options" and a switch showing the setting.
// Toggling the switch writes the new value; pressing the card elsewhere opens the setting's sheet.
DashboardCard {
    id: root
    property bool checked: false
    // The sheet's file, beside this one. Its component is made on the first press: compiled with the
    // tile, the sheet and the rows and pages it uses would stay in memory for a sheet seldom opened.
    property string sheetUrl: ""
    property Component sheet: null
    signal toggled(bool value)

    cells: 1
    pressable: true
    onPressed: {
        const nav = Navigation.of(root)
        if (!nav || root.sheetUrl === "")
            return
        if (!root.sheet)
            root.sheet = Qt.createComponent(root.sheetUrl, Component.PreferSynchronous, root)
        nav.showSheet(root.sheet, {})
    }

    Item {
        implicitHeight: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0

        Item {
            // The switch's track fills its item: it ends as far from the card's edge as the text starts.
            x: Theme.baseInfoInset
            y: parent.height - height - 8
            width: parent.width - 2 * Theme.baseInfoInset
            height: Math.max(optionsText.implicitHeight, toggle.height) + 4

            TooltipText {
                id: optionsText
                objectName: "tileOptions"
                anchors.left: parent.left
                anchors.right: toggle.left
                anchors.rightMargin: 8
                anchors.verticalCenter: toggle.verticalCenter
                text: AppLocalizations.options
                font: DashboardStyle.titleSmallMinus
                color: Theme.alpha(Theme.onSurface, 204)
            }
            CommonSwitch {
                id: toggle
                objectName: "tileSwitch"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                checked: root.checked
                onToggled: (value) => root.toggled(value)
            }
        }
    }
}
