import QtQuick
import Varnel.Components

Column {
    id: page
    spacing: 16

    component Small: Item {
        id: small
        property Component picture
        width: 100
        height: 100
        Loader {
            anchors.centerIn: parent
            scale: 0.55
            sourceComponent: small.picture
        }
    }
    component Framed: Rectangle {
        default property alias content: inner.data
        width: (page.width - 16) / 2
        height: 330
        radius: 14
        clip: true
        color: Theme.surface
        border.color: Theme.outlineVariant
        Item {
            id: inner
            anchors.fill: parent
            anchors.margins: 1
        }
    }

    Row {
        spacing: 16
        Section {
            width: (page.width - 16) / 2
            title: "ListInputPage — one entry selected: Delete and Select all"
            Framed {
                ListInputPage {
                    id: listPage
                    anchors.fill: parent
                    title: "Bypass domains"
                    items: ["localhost", "*.local", "127.0.0.1/8", "192.168.0.0/16", "10.0.0.0/8"]
                    Component.onCompleted: listPage.model.toggleSelected(listPage.model.idAt(1))
                }
            }
        }
        Section {
            width: (page.width - 16) / 2
            title: "MapInputPage — reordered, so Reset is offered"
            Framed {
                MapInputPage {
                    id: mapPage
                    anchors.fill: parent
                    title: "Hosts"
                    map: [{ key: "router.lan", value: "192.168.1.1" }, { key: "nas.lan", value: "192.168.1.20" },
                          { key: "printer.lan", value: "192.168.1.33" }]
                    Component.onCompleted: mapPage.model.move(2, 0)
                }
            }
        }
    }

    Section {
        title: "Empty states — the seven illustrations over their stars, recoloured to the theme (at 55 %), and a missing asset"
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
                id: box
                required property var modelData
                width: 124
                height: 160
                radius: 14
                color: Theme.surfaceContainerLow
                NullStatus {
                    anchors.fill: parent
                    label: box.modelData.label
                    illustration: Component { Small { picture: box.modelData.c } }
                }
            }
        }
        Rectangle {
            width: 124
            height: 160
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
        title: "SubscriptionInfoView — usage with expiry, over the total, expired, expiry only"
        Repeater {
            model: [
                { t: "Usage and expiry", i: { upload: 300e6, download: 2.2e9, total: 100e9, expire: 1893456000 } },
                { t: "Over the total", i: { upload: 60e9, download: 70e9, total: 100e9, expire: 0 } },
                { t: "Expired, no total", i: { upload: 0, download: 0, total: 0, expire: 1600000000 } },
                { t: "Expiry only", i: { upload: 0, download: 0, total: 0, expire: 1893456000 } }
            ]
            CommonCard {
                id: usageCard
                required property var modelData
                width: 262
                height: 96
                info: ({ label: modelData.t, icon: "cloud" })
                SubscriptionInfoView {
                    x: 16
                    y: 4
                    width: 230
                    subscriptionInfo: usageCard.modelData.i
                    nowSecs: 1700000000
                }
            }
        }
    }
}
