import QtQuick
import Varnel.Components

Column {
    id: page
    spacing: 20

    Section {
        title: "Empty states — the seven illustrations over their stars, recoloured to the theme"
        Repeater {
            model: [
                { label: "No proxies", c: proxy },
                { label: "No rules", c: rule },
                { label: "No scripts", c: script },
                { label: "No connections", c: connection },
                { label: "No logs", c: log },
                { label: "No profiles", c: profile },
                { label: "No data", c: data }
            ]
            Rectangle {
                required property var modelData
                width: 250
                height: 270
                radius: 14
                color: Theme.surfaceContainerLow
                NullStatus {
                    anchors.fill: parent
                    label: parent.modelData.label
                    illustration: parent.modelData.c
                }
            }
        }
        Rectangle {
            width: 250
            height: 270
            radius: 14
            color: Theme.surfaceContainerLow
            NullStatus {
                anchors.fill: parent
                label: "Missing asset"
                illustration: Component { EmptyIllustration { asset: ":/assets/images/empty/none.svg" } }
            }
        }
    }
    Component { id: proxy; ProxyEmptyIllustration {} }
    Component { id: rule; RuleEmptyIllustration {} }
    Component { id: script; ScriptEmptyIllustration {} }
    Component { id: connection; ConnectionEmptyIllustration {} }
    Component { id: log; LogEmptyIllustration {} }
    Component { id: profile; ProfileEmptyIllustration {} }
    Component { id: data; DataEmptyIllustration {} }

    Section {
        title: "SubscriptionInfoView — usage with and without expiry, expired, expiry only"
        Repeater {
            model: [
                { t: "Used 2.3 GB of 100 GB", i: { upload: 300e6, download: 2.2e9, total: 100e9, expire: 1893456000 } },
                { t: "Over the total, no expiry", i: { upload: 60e9, download: 70e9, total: 100e9, expire: 0 } },
                { t: "Expired, no total", i: { upload: 0, download: 0, total: 0, expire: 1600000000 } },
                { t: "Expiry only", i: { upload: 0, download: 0, total: 0, expire: 1893456000 } }
            ]
            CommonCard {
                id: usageCard
                required property var modelData
                width: 260
                height: 96
                info: ({ label: modelData.t, icon: "cloud" })
                SubscriptionInfoView {
                    x: 16
                    y: 4
                    width: 228
                    subscriptionInfo: usageCard.modelData.i
                    nowSecs: 1700000000
                }
            }
        }
    }
}
