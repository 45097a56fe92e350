import QtQuick
import Varnel.Components

Column {
    id: page
    spacing: 24
    // Narrow windows show one frame per line across the page; wide ones several side by side.
    readonly property bool narrow: page.width < 620
    readonly property real frameWidth: page.narrow ? page.width : 440
    readonly property real dialogFrameWidth: page.narrow ? page.width : 380

    Section {
        title: "Page frame — actions, loading bar, keyword chips, quick actions below 600 wide, floating button; search mode"
        DemoFrame {
            frameWidth: page.frameWidth
            frameHeight: 460
            caption: "CommonScaffold with rows of every delegate"
            DemoSettingsPage {
                id: settingsPage
                anchors.fill: parent
                isLoading: true
                actions: [ CommonIconButton { icon: "sort" } ]
                floatingActionButton: Component {
                    CommonFloatingActionButton { icon: "add"; label: L.text("add") }
                }
                Component.onCompleted: {
                    addKeyword("google.com")
                    addKeyword("github.com")
                }
            }
        }
        DemoFrame {
            frameWidth: page.frameWidth
            frameHeight: 460
            caption: "Search mode: query field, close button, back arrow"
            DemoSettingsPage {
                id: searching
                anchors.fill: parent
            }
            onReady: {
                searching.enterSearch()
                searching.queryInput.text = "port"
            }
        }
    }

    Section {
        title: "Dialogs — input with Reset, an invalid value kept open, key and value, options scrolled to the choice"
        DemoFrame {
            frameWidth: page.dialogFrameWidth
            frameHeight: 330
            caption: "InputDialog: Reset differs from the value"
            DemoSettingsPage { anchors.fill: parent }
            onReady: (nav) => nav.showDialog(inputDialog, { title: L.text("mixedPort"), value: "1080",
                                                            resetValue: "7890", labelText: L.text("port") })
        }
        DemoFrame {
            frameWidth: page.dialogFrameWidth
            frameHeight: 330
            caption: "InputDialog after Submit with an invalid value"
            DemoSettingsPage { anchors.fill: parent }
            onReady: (nav) => {
                nav.showDialog(inputDialog, { title: L.text("mixedPort"), value: "70000", labelText: L.text("port"),
                                              validator: (t) => Number(t) < 65536 ? null : L.text("portConflictTip") })
                nav.topHost.contentItem.submit()
            }
        }
        DemoFrame {
            frameWidth: page.dialogFrameWidth
            frameHeight: 360
            caption: "AddDialog with key and value; the empty value is refused"
            DemoSettingsPage { anchors.fill: parent }
            onReady: (nav) => {
                nav.showDialog(addDialog, { title: L.text("add"),
                                            keyField: { label: L.text("key"), value: "example.com" },
                                            valueField: { label: L.text("value"), value: "" } })
                nav.topHost.contentItem.submit()
            }
        }
        DemoFrame {
            frameWidth: page.dialogFrameWidth
            frameHeight: 640
            caption: "OptionsDialog opened on a long list: the choice is at the top"
            DemoSettingsPage { anchors.fill: parent }
            onReady: (nav) => nav.showDialog(optionsDialog, {
                title: L.text("interval"),
                options: ["10 s", "30 s", "1 min", "2 min", "5 min", "10 min", "15 min", "30 min", "1 h", "2 h", "6 h",
                          "12 h", "24 h"],
                value: "2 min" })
        }
    }

    Section {
        title: "List rows — delegates, sections, grouped input rows, selection rows"
        Rectangle {
            width: page.frameWidth
            height: rows.height + 16
            radius: 16
            color: Theme.surfaceContainerLow
            Column {
                id: rows
                y: 8
                width: parent.width
                ListSection {
                    width: parent.width
                    title: L.text("outboundMode")
                    isFirst: true
                    Repeater {
                        model: ["rule", "global", "direct"]
                        ListItem {
                            required property string modelData
                            width: parent.width
                            title: L.text(modelData)
                            leftPadding: 12
                            horizontalTitleGap: 8
                            delegate: RadioDelegate { value: modelData; groupValue: "rule" }
                        }
                    }
                }
                ListSection {
                    width: parent.width
                    title: L.text("tun")
                    ListItem {
                        width: parent.width
                        title: L.text("systemProxy")
                        leading: Component { Icon { name: "settings_ethernet"; size: 24 } }
                        delegate: SwitchDelegate { value: true }
                    }
                    ListItem {
                        width: parent.width
                        title: L.text("autoLaunch")
                        subtitle: L.text("autoLaunchDesc")
                        leading: Component { Icon { name: "rocket_launch"; size: 24 } }
                        delegate: SwitchDelegate { value: false }
                    }
                }
                ListHeader { width: parent.width; title: L.text("addedRules") }
                Column {
                    x: 16
                    width: parent.width - 32
                    CommonInputListItem { width: parent.width; isFirst: true; title: "DOMAIN-SUFFIX,google.com,Proxy" }
                    CommonInputListItem { width: parent.width; title: "IP-CIDR,192.168.0.0/16,DIRECT"; isSelected: true }
                    CommonInputListItem { width: parent.width; isLast: true; title: "MATCH,Proxy" }
                }
                ListHeader { width: parent.width; title: L.text("profiles") }
                CommonSelectedListItem { width: parent.width; title: "Subscription A"; isSelected: true }
                CommonSelectedListItem { width: parent.width; title: "Subscription B" }
                Item { width: 1; height: 8 }
                Column {
                    x: 16
                    width: parent.width - 32
                    CommonSelectedInputListItem { width: parent.width; isFirst: true; isSelecting: true; isSelected: true
                        title: "example.com"; subtitle: "127.0.0.1" }
                    CommonSelectedInputListItem { width: parent.width; isLast: true; isSelecting: true
                        title: "router.lan"; subtitle: "192.168.1.1" }
                }
            }
        }
    }

    Section {
        title: "Quick actions — compact and bordered, and as labelled pills"
        GlobalQuickActionsBar { compact: true; bordered: true }
        GlobalQuickActionsBar { compact: false; direction: "vertical" }
    }

    Component { id: inputDialog; InputDialog {} }
    Component { id: addDialog; AddDialog {} }
    Component { id: optionsDialog; OptionsDialog {} }
}
