import QtQuick
import Varnel.Components

// The usage bar and expiry line of a subscription. `subscriptionInfo` holds upload, download, total
// (bytes) and expire (Unix seconds, 0 for none), or is null for nothing at all.
Column {
    id: root
    property var subscriptionInfo: null
    property string infiniteTimeText: "Long term effective"
    // The labels before the expiry date, in the host's language.
    property string expiresText: ComponentTexts.texts.expires
    property string expiredText: ComponentTexts.texts.expired
    // The moment compared with the expiry (Unix seconds; below 0: now).
    property real nowSecs: -1

    readonly property var shown: root.subscriptionInfo
        ? SubscriptionFormat.show(root.subscriptionInfo, root.infiniteTimeText, root.expiresText,
                                  root.expiredText, root.nowSecs)
        : ({ visible: false, hasBar: false, progress: 0, line: "", expired: false })

    spacing: 0
    visible: root.shown.visible

    Item {
        objectName: "usageBar"
        visible: root.shown.hasBar
        width: root.width
        height: 6
        Rectangle {
            anchors.fill: parent
            radius: 3
            color: Theme.alpha(Theme.primary, 38)
        }
        Rectangle {
            width: parent.width * root.shown.progress
            height: parent.height
            radius: 3
            color: Theme.primary
        }
    }
    Item {
        visible: root.shown.hasBar
        width: 1
        height: 8
    }
    // Where one line is too short the line breaks after the usage ("… · ") and only then is cut:
    // the parts keep their words together.
    Text {
        textFormat: Text.PlainText
        objectName: "usageLine"
        width: root.width
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        text: root.shown.line.split(" · ").map(part => part.replace(/ /g, "\u00a0")).join(" · ")
        font: Theme.labelMedium
        color: root.shown.hasBar ? Theme.alpha(Theme.onSurface, 204)
             : root.shown.expired ? Theme.error : Theme.onSurfaceVariant
    }
    Item {
        width: 1
        height: 4
    }
}
