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
    readonly property real frameWidth: (page.width - 24) / 2

    Component { id: listPage; ListInputPage {} }
    Component { id: mapPage; MapInputPage {} }
    readonly property var bypass: ["localhost", "*.local", "127.0.0.1/8", "192.168.0.0/16", "10.0.0.0/8"]
    readonly property var hosts: [{ key: "router.lan", value: "192.168.1.1" }, { key: "nas.lan", value: "192.168.1.20" },
                                  { key: "printer.lan", value: "192.168.1.33" }]

    Section {
        title: "ListInputPage and MapInputPage — pushed pages that hand their entries back when left"
        DemoFrame {
            frameWidth: page.frameWidth
            frameHeight: 380
            caption: "One entry selected: Delete and Select all"
            onReady: (nav) => {
                nav.pushPage(listPage, { title: L.text("bypassDomain"), items: page.bypass })
                const p = nav.topHost.contentItem
                p.model.toggleSelected(p.model.idAt(1))
            }
        }
        DemoFrame {
            frameWidth: page.frameWidth
            frameHeight: 380
            caption: "Reordered, so Reset is offered"
            onReady: (nav) => {
                nav.pushPage(mapPage, { title: "Hosts", map: page.hosts })
                nav.topHost.contentItem.model.move(2, 0)
            }
        }
        DemoFrame {
            frameWidth: page.frameWidth
            frameHeight: 380
            caption: "Adding a key that is there already: the AddDialog refuses it"
            onReady: (nav) => {
                nav.pushPage(mapPage, { title: "Hosts", map: page.hosts })
                nav.topHost.contentItem.add()
                const d = nav.topHost.contentItem
                d.keyInput.text = "nas.lan"
                d.validateKey()
            }
        }
        DemoFrame {
            frameWidth: page.frameWidth
            frameHeight: 380
            caption: "No entries: the empty state and Add only"
            onReady: (nav) => nav.pushPage(listPage, { title: L.text("bypassDomain"), items: [] })
        }
    }

    Section {
        title: "DisabledMask — the same controls enabled and greyed (they keep their state and input)"
        Repeater {
            model: [false, true]
            DisabledMask {
                id: masked
                required property bool modelData
                disabled: modelData
                CommonCard {
                    width: 262
                    height: 120
                    info: ({ label: L.text("textScale") + (masked.modelData ? " (disabled)" : ""), icon: "text_fields" })
                    Column {
                        x: 16
                        y: 4
                        width: 230
                        spacing: 10
                        // A slider's look: track, filled part and handle.
                        Item {
                            width: parent.width
                            height: 20
                            Rectangle { y: 8; width: parent.width; height: 4; radius: 2; color: Theme.surfaceContainerHighest }
                            Rectangle { y: 8; width: parent.width * 0.6; height: 4; radius: 2; color: Theme.primary }
                            Rectangle { x: parent.width * 0.6 - 10; width: 20; height: 20; radius: 10; color: Theme.primary }
                        }
                        Row {
                            spacing: 12
                            CommonSwitch { checked: true; anchors.verticalCenter: parent.verticalCenter }
                            CommonChip { label: "1.2x"; anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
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
