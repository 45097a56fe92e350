import QtQuick
import Varnel.App
import Varnel.Components

// The home page's first destination: the tiles the user chose, in a grid whose column count follows
// the content width; an edit mode in which the tiles shake and can be dragged, deleted and added, each
// change stored at once; the core status control with its restart; and the start button.
CommonScaffold {
    id: page
    readonly property var layout: App.dashboard.layout
    property bool isEdit: false
    // The editable grid while edit mode lasts.
    readonly property Item editGrid: editLoader.item ? editLoader.item.grid : null
    readonly property Item viewGrid: viewLoader.item ? viewLoader.item.grid : null
    readonly property real gap: Theme.mAp(14)
    property bool _alive: true
    // The add sheet's component, made when edit mode first asks for it (compiled with the page, the
    // sheet would stay in memory for every session).
    property Component _addSheet: null

    objectName: "dashboardPage"
    title: AppLocalizations.dashboard
    floatingActionButton: Component { StartButton {} }
    // Tiles fill the page from its top: the start button would lie on one while the page rests.
    keepsFabBand: true
    Component.onDestruction: page._alive = false

    // Stores the edited order once the running drop has landed, then calls done (also when there is
    // no edited grid, or the page has gone meanwhile: then nothing is stored).
    function handleSave(done) {
        const grid = page.editGrid
        if (!grid) {
            if (done)
                done()
            return
        }
        grid.whenSettled(function() {
            if (!page._alive)
                return
            if (page.editGrid === grid)
                App.dashboard.saveWidgets(grid.currentChildren.map(t => t.widget))
            if (done)
                done()
        })
    }
    // The edit and save buttons: leaving edit mode saves first.
    function toggleEdit() {
        if (page.isEdit)
            page.handleSave(function() { page.isEdit = false })
        else
            // After the press has been delivered: the save button then appearing under the pointer
            // must not take the same release as a press of its own.
            Qt.callLater(function() { if (page._alive) page.isEdit = true })
    }
    function showAddSheet() {
        const nav = Navigation.of(page)
        if (!nav)
            return null
        if (!page._addSheet)
            page._addSheet = Qt.createComponent("AddWidgetsSheet.qml", Component.PreferSynchronous, page)
        return nav.showSheet(page._addSheet, { addTile: page.addTile })
    }
    function addTile(widget, columns) {
        if (page.editGrid)
            page.editGrid.handleAdd({ widget: widget, crossAxisCellCount: columns })
    }

    actions: [
        CoreStatusControl {
            visible: !page.isEdit
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        },
        CommonIconButton {
            objectName: "addTileButton"
            icon: "add_circle_outline"
            visible: page.isEdit && page.layout.addable.count > 0
            onPressed: page.showAddSheet()
        },
        FadeRotationScaleBox {
            id: editSwitch
            objectName: "editSwitch"
            width: 40
            height: 40
            alignment: Qt.AlignCenter
            key: page.isEdit
            sourceComponent: page.isEdit ? saveButton : editButton
        }
    ]
    Component {
        id: editButton
        CommonIconButton {
            objectName: "editButton"
            icon: "edit"
            onPressed: page.toggleEdit()
        }
    }
    Component {
        id: saveButton
        CommonIconButton {
            objectName: "saveButton"
            icon: "save"
            onPressed: page.toggleEdit()
        }
    }

    Item {
        anchors.fill: parent

        Loader {
            id: viewLoader
            anchors.fill: parent
            active: !page.isEdit
            sourceComponent: Flickable {
                id: viewScroll
                readonly property alias grid: grid
                objectName: "dashboardScroll"
                contentWidth: width
                contentHeight: grid.height + 16 + Math.max(16, page.fabClearance)
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                CellGrid {
                    id: grid
                    objectName: "dashboardGrid"
                    x: 16
                    y: 16
                    width: Math.max(0, viewScroll.width - 32)
                    crossAxisCount: page.layout.columns
                    mainAxisSpacing: page.gap
                    crossAxisSpacing: page.gap
                    Repeater {
                        model: page.layout.tiles
                        GridItem {
                            id: cell
                            required property string widget
                            required property int columns
                            crossAxisCellCount: cell.columns
                            DashboardTile { widget: cell.widget }
                        }
                    }
                }
            }
        }
        Loader {
            id: editLoader
            anchors.fill: parent
            active: page.isEdit
            sourceComponent: Flickable {
                id: editScroll
                readonly property alias grid: superGrid
                objectName: "dashboardEditScroll"
                contentWidth: width
                contentHeight: superGrid.height + 16 + Math.max(16, page.fabClearance)
                boundsBehavior: Flickable.StopAtBounds
                // Drags belong to the tiles; the page scrolls with the wheel and the bar.
                interactive: !superGrid.dragging
                clip: true

                SuperGrid {
                    id: superGrid
                    objectName: "dashboardEditGrid"
                    x: 16
                    y: 16
                    width: Math.max(0, editScroll.width - 32)
                    crossAxisCount: page.layout.columns
                    mainAxisSpacing: page.gap
                    crossAxisSpacing: page.gap
                    tiles: page.layout.tiles.tiles()
                    tileDelegate: Component { DashboardTile {} }
                    onUpdated: page.handleSave()
                }
            }
        }
        // While editing, back ends edit mode (saving first) and the page stays.
        Loader {
            active: page.isEdit
            sourceComponent: Component {
                SystemBackBlock {
                    CommonPopScope {
                        popHandler: function() {
                            page.toggleEdit()
                            return false
                        }
                    }
                }
            }
        }
    }
}
