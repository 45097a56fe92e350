import QtQuick
import Varnel.App
import Varnel.Components

// The sheet of tiles that can be added: the addable tiles in an eight-column grid, each with its "+".
// It follows the addable list while open: an added tile leaves it, and with nothing left it is empty.
AdaptiveSheetScaffold {
    id: root
    // Called with the tile's value name and column span.
    property var addTile: null
    readonly property var addable: App.dashboard.layout.addable

    objectName: "addWidgetsSheet"
    title: AppLocalizations.add

    Flickable {
        id: scroller
        width: parent ? parent.width : 0
        height: root.isBottomSheet ? implicitHeight : (parent ? parent.height : 0)
        implicitHeight: grid.height + 32
        contentWidth: width
        contentHeight: grid.height + 32
        boundsBehavior: Flickable.StopAtBounds
        interactive: !root.isBottomSheet && contentHeight > height
        clip: true

        CellGrid {
            id: grid
            objectName: "addGrid"
            x: 16
            y: 16
            width: scroller.width - 32
            crossAxisCount: 8
            mainAxisSpacing: 16
            crossAxisSpacing: 16
            Repeater {
                model: root.addable
                GridItem {
                    id: cell
                    required property string widget
                    required property int columns
                    crossAxisCellCount: cell.columns
                    AddedContainer {
                        widget: cell.widget
                        // The bottom sheet's own surface lies behind the tiles there.
                        backdrop: root.isBottomSheet ? Theme.surfaceContainerLow : Theme.surface
                        onAdd: if (root.addTile) root.addTile(cell.widget, cell.columns)
                    }
                }
            }
        }
    }
}
