import QtQuick
import Varnel.Components

// A section of rows: a ListHeader with `title` (when there are rows and a title), then the rows with a
// hairline divider between each two neighbours. With `isFirst` the header's top inset is 8 (scaled by
// the text-scale factor) instead of 24. No rows: nothing at all, whatever the title.
//
//   title, isFirst, rows (default content), rowContainer
Column {
    id: root
    property string title
    property bool isFirst: false
    default property alias rows: rowHolder.data
    // Rows made at run time go here (createObject(section.rowContainer, ...)).
    readonly property alias rowContainer: rowHolder
    readonly property int rowCount: rowHolder.visibleRows.length
    readonly property bool hasHeader: root.rowCount > 0 && root.title !== ""

    ListHeader {
        objectName: "sectionHeader"
        width: root.width
        visible: root.hasHeader
        title: root.title
        padding: root.isFirst ? { left: 16 * Theme.cappedScaleFactor, top: 8 * Theme.scaleFactor,
                                  right: 8 * Theme.cappedScaleFactor, bottom: 8 * Theme.cappedScaleFactor }
                              : null
    }
    Column {
        id: rowHolder
        width: root.width
        // The rows in their order on screen; repeaters and other items without height are no rows.
        readonly property var visibleRows: {
            const out = []
            for (let i = 0; i < children.length; ++i) {
                const c = children[i]
                if (c.visible && c.height > 0)
                    out.push(c)
            }
            return out.sort((a, b) => a.y - b.y)
        }
    }
    // Dividers drawn over the seams between rows. This layer has no height, so the column leaves it
    // at the top and the dividers are placed in the section's own coordinates.
    Item {
        width: root.width
        height: 0
        z: 1
        Repeater {
            model: Math.max(0, rowHolder.visibleRows.length - 1)
            CommonDivider {
                required property int index
                objectName: "sectionDivider"
                width: root.width
                y: {
                    const r = rowHolder.visibleRows[index]
                    return r ? rowHolder.y + r.y + r.height : 0
                }
            }
        }
    }
}
