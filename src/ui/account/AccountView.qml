import QtQuick
import Varnel.App
import Varnel.Components
import Varnel.Shell

// The account page: the signed-in account's zone, e-mail, balance and commission with the last sync,
// the zone's quick access links, the managed profile's subscription overview, and the sync and
// sign-out actions. Without a session it shows only the no-session note.
CommonScaffold {
    id: page
    objectName: "accountPage"
    title: pageModel.texts.pageTitle || ""
    readonly property alias model: pageModel
    readonly property var t: pageModel.texts

    AccountPageModel {
        id: pageModel
        locale: AppLocalizations.localeName
        Component.onCompleted: pageModel.start()
    }

    Flickable {
        id: scroller
        objectName: "accountScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 16 + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            objectName: "accountContent"
            y: 16
            width: Math.min(1120, scroller.width - 32)
            x: (scroller.width - width) / 2
            spacing: 16
            readonly property bool wide: content.width >= 920

            AuthSurface {
                objectName: "noSessionPanel"
                visible: !pageModel.signedIn
                width: content.width
                height: visible ? implicitHeight : 0
                Text {
                    textFormat: Text.PlainText
                    width: content.width - 48
                    text: page.t.noSession || ""
                    font: Theme.bodyMedium
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }

            // ---- summary ----
            AuthSurface {
                id: summary
                objectName: "summaryPanel"
                visible: pageModel.signedIn
                width: content.width
                height: visible ? implicitHeight : 0
                Column {
                    width: summary.width - 48
                    spacing: 0
                    SectionLabel {
                        width: parent.width
                        text: page.t.summaryTitle || ""
                        trailing: Rectangle {
                            objectName: "zoneBadge"
                            width: badgeText.implicitWidth + 20
                            height: badgeText.implicitHeight + 8
                            radius: height / 2
                            color: Theme.alpha(Theme.primary, 20)
                            border.width: 1
                            border.color: Theme.alpha(Theme.primary, 41)
                            Text {
                                id: badgeText
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: pageModel.zoneLabel
                                font.family: Theme.labelMedium.family
                                font.pixelSize: Theme.labelMedium.pixelSize
                                font.weight: Font.Bold
                                color: Theme.primary
                            }
                        }
                    }
                    Item { width: 1; height: 18 }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "accountEmail"
                        width: parent.width
                        text: pageModel.email
                        font.family: Theme.headlineSmall.family
                        font.pixelSize: Theme.headlineSmall.pixelSize
                        font.weight: Font.ExtraBold
                        lineHeight: 1.05
                        color: Theme.onSurface
                        elide: Text.ElideRight
                    }
                    Item { width: 1; height: 16 }
                    Flow {
                        width: parent.width
                        spacing: 12
                        MetricChip {
                            objectName: "balanceChip"
                            label: page.t.balance || ""
                            value: pageModel.balanceText
                        }
                        MetricChip {
                            objectName: "commissionChip"
                            label: page.t.commission || ""
                            value: pageModel.commissionText
                        }
                    }
                    Item { width: 1; height: 18 }
                    Rectangle {
                        width: parent.width
                        height: syncRow.implicitHeight + 24
                        radius: 14
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.alpha(Theme.outlineVariant, 166)
                        Row {
                            id: syncRow
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 28
                            spacing: 10
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "schedule"
                                size: 18
                                color: Theme.onSurfaceVariant
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "lastSyncText"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 28 - 26
                                text: pageModel.lastSyncText
                                font: Theme.bodyMedium
                                color: Theme.onSurface
                                elide: Text.ElideRight
                            }
                            BusyRing {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 16
                                height: 16
                                visible: pageModel.loadingSnapshot
                                color: Theme.primary
                            }
                        }
                    }
                }
            }

            // ---- quick access ----
            QuickAccessPanel {
                visible: pageModel.signedIn
                width: content.width
                height: visible ? implicitHeight : 0
                pageModel: pageModel
            }

            // ---- subscription and actions ----
            Item {
                visible: pageModel.signedIn
                width: content.width
                height: visible ? (content.wide ? Math.max(subscription.implicitHeight, actions.implicitHeight)
                                                : subscription.implicitHeight + 16 + actions.implicitHeight) : 0
                AuthSurface {
                    id: subscription
                    objectName: "subscriptionPanel"
                    width: content.wide ? (content.width - 16) * 5 / 9 : content.width
                    height: implicitHeight
                    Column {
                        width: subscription.width - 48
                        spacing: 14
                        SectionLabel {
                            width: parent.width
                            text: page.t.subscriptionTitle || ""
                        }
                        Column {
                            width: parent.width
                            spacing: 10
                            visible: pageModel.subscriptionInfo !== undefined && pageModel.subscriptionInfo !== null
                            SubscriptionInfoView {
                                width: parent.width
                                subscriptionInfo: pageModel.subscriptionInfo || null
                                infiniteTimeText: AppLocalizations.localeName, AppLocalizations.text("infiniteTime")
                            }
                            Text {
                                textFormat: Text.PlainText
                                width: parent.width
                                text: page.t.subscriptionNote || ""
                                font: Theme.bodySmall
                                color: Theme.onSurfaceVariant
                                wrapMode: Text.Wrap
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "noSubscriptionText"
                            width: parent.width
                            visible: !pageModel.subscriptionInfo
                            text: page.t.noSubscription || ""
                            font: Theme.bodyMedium
                            color: Theme.onSurfaceVariant
                            wrapMode: Text.Wrap
                        }
                    }
                }
                AuthSurface {
                    id: actions
                    objectName: "actionsPanel"
                    x: content.wide ? subscription.width + 16 : 0
                    y: content.wide ? 0 : subscription.height + 16
                    width: content.wide ? content.width - subscription.width - 16 : content.width
                    height: implicitHeight
                    Column {
                        width: actions.width - 48
                        spacing: 0
                        SectionLabel {
                            width: parent.width
                            text: page.t.actionsTitle || ""
                        }
                        Item { width: 1; height: 14 }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "syncNote"
                            width: parent.width
                            text: pageModel.canSync ? (page.t.syncNote || "") : (page.t.nothingToSync || "")
                            font: Theme.bodyMedium
                            color: Theme.onSurfaceVariant
                            wrapMode: Text.Wrap
                        }
                        Item { width: 1; height: 18 }
                        AuthButton {
                            objectName: "syncButton"
                            visible: pageModel.canSync
                            width: parent.width
                            height: visible ? 48 : 0
                            kind: "filled"
                            icon: "sync"
                            busy: pageModel.syncing
                            enabled: !pageModel.syncing
                            text: pageModel.syncing ? (page.t.syncingButton || "") : (page.t.syncButton || "")
                            onPressed: pageModel.sync()
                        }
                        Item { width: 1; height: pageModel.canSync ? 12 : 0 }
                        AuthButton {
                            objectName: "logoutButton"
                            width: parent.width
                            height: 48
                            kind: "outlined"
                            color: Theme.error
                            icon: "logout"
                            busy: pageModel.signingOut
                            enabled: !pageModel.signingOut
                            text: pageModel.signingOut ? (page.t.signingOutButton || "") : (page.t.logoutButton || "")
                            onPressed: pageModel.logout()
                        }
                    }
                }
            }
        }
    }
}
