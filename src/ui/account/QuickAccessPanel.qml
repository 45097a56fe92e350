import QtQuick
import Varnel.App
import Varnel.Components

// The account page's quick access: the zone's shortcuts as strips (the latest notice, the invite link,
// the official store, the support centre and the Telegram group), two to a row from 720 wide.
AuthSurface {
    id: panel
    objectName: "quickAccessPanel"
    property AccountPageModel pageModel: null
    readonly property var t: panel.pageModel ? panel.pageModel.texts : ({})
    readonly property real inner: Math.max(0, panel.width - 48)

    Column {
        width: panel.inner
        spacing: 0
        SectionLabel {
            width: parent.width
            text: panel.t.quickAccessTitle || ""
            trailing: BusyRing {
                objectName: "linksLoading"
                width: 18
                height: 18
                visible: !!panel.pageModel && panel.pageModel.loadingLinks
                color: Theme.primary
            }
        }
        Item { width: 1; height: 8 }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: panel.t.quickAccessDescription || ""
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
            wrapMode: Text.Wrap
        }
        Item { width: 1; height: 14 }
        Flow {
            width: parent.width
            spacing: 12
            Repeater {
                id: strips
                model: panel.pageModel ? panel.pageModel.quickAccess : null
                delegate: QuickActionStrip {
                    id: strip
                    required property int index
                    readonly property bool twoColumns: panel.inner >= 720
                    // Two entries side by side share one height: that of the taller.
                    readonly property Item partner: strip.twoColumns ? strips.itemAt(strip.index ^ 1) : null
                    width: strip.twoColumns ? (panel.inner - 12) / 2 : panel.inner
                    height: Math.max(strip.implicitHeight, strip.partner ? strip.partner.implicitHeight : 0)
                    onActivated: panel.pageModel.activate(strip.kind)
                }
            }
        }
    }
}
