import QtQuick
import Varnel.App
import Varnel.Components

// One profile's card: its label (with the "Official" badge of a managed profile), the invalid-
// subscription notice, the usage bar and last update of a subscription, and at the end a spinner
// while it updates or the button of its menu. A tap makes it the current profile.
CommonCard {
    id: card
    required property int index
    required property string profileId
    required property string label
    required property string url
    required property bool hasUrl
    required property bool isCurrent
    required property bool isManaged
    required property var subscriptionInfo
    required property string lastUpdateText
    required property bool invalidSubscription
    required property bool updating
    // A managed card's "Rule: <mode>" line; "" shows none.
    required property string ruleLine
    required property bool ruleEmphasis
    // The page: its model and the actions of the menu.
    property var page: null

    objectName: "profileCard_" + card.profileId
    pressable: true
    isSelected: card.isCurrent
    onPressed: card.page.model.select(card.profileId)

    function menuItems() {
        const p = card.page
        const id = card.profileId
        const texts = AppLocalizations
        const items = [
            { label: texts.edit, icon: "edit", onPressed: () => p.openEdit(id) },
            { label: texts.preview, icon: "visibility", onPressed: () => p.model.preview(id) }
        ]
        if (card.hasUrl)
            items.push({ label: texts.sync, icon: "sync", onPressed: () => p.model.sync(id) })
        const more = [
            { label: card.isManaged ? p.copyText("ruleOverride") : texts.override_, icon: "rule",
              onPressed: p.openOverride ? () => p.openOverride(id) : null }
        ]
        if (card.hasUrl)
            more.push({ label: texts.copyLink, icon: "content_copy", onPressed: () => p.model.copyLink(id) })
        more.push({ label: texts.exportFile, icon: "file_copy", onPressed: () => p.model.exportFile(id) })
        items.push({ label: texts.more, icon: "more_horiz", subItems: more })
        if (!card.isManaged)
            items.push({ label: texts.text("delete"), icon: "delete", isDanger: true, onPressed: () => p.model.remove(id) })
        return items
    }

    Item {
        implicitWidth: 280
        implicitHeight: column.implicitHeight + 24
        width: card.width
        height: card.height

        // The menu button sits at the end of the first line; the lines below it take the card's whole
        // width, so the usage and dates are not cut beside an empty corner.
        Column {
            id: column
            x: 16
            y: 12
            width: parent.width - 32
            spacing: 0

            Row {
                id: titleRow
                width: parent.width - 32
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    objectName: "profileLabel"
                    width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 8 : 0))
                    text: card.label
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: Theme.titleMedium
                    color: Theme.onSurface
                }
                Rectangle {
                    id: badge
                    objectName: "officialBadge"
                    visible: card.isManaged
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeText.implicitWidth + 16
                    height: badgeText.implicitHeight + 4
                    radius: height / 2
                    color: Theme.alpha(Theme.primary, 20)
                    Text {
                        id: badgeText
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: AppLocalizations.localeName, App.profiles.text("official")
                        font.family: Theme.labelSmall.family
                        font.pixelSize: Theme.labelSmall.pixelSize
                        font.weight: 700
                        color: Theme.primary
                    }
                }
            }
            Item {
                visible: ruleText.visible
                width: 1
                height: 6
            }
            Text {
                id: ruleText
                objectName: "ruleLine"
                visible: card.isManaged && card.ruleLine !== ""
                width: parent.width
                elide: Text.ElideRight
                text: card.ruleLine
                textFormat: Text.PlainText
                font.family: Theme.labelMedium.family
                font.pixelSize: Theme.labelMedium.pixelSize
                font.weight: card.ruleEmphasis ? 700 : 600
                color: card.ruleEmphasis ? Theme.primary : Theme.onSurfaceVariant
            }
            Item {
                visible: card.invalidSubscription
                width: 1
                height: 4
            }
            Text {
                textFormat: Text.PlainText
                objectName: "invalidNotice"
                visible: card.invalidSubscription
                width: parent.width
                wrapMode: Text.WordWrap
                text: AppLocalizations.localeName, App.profiles.text("invalidSubscription")
                font.family: Theme.labelMedium.family
                font.pixelSize: Theme.labelMedium.pixelSize
                font.weight: 600
                color: Theme.error
            }
            Item {
                width: 1
                height: 8
            }
            SubscriptionInfoView {
                objectName: "usage"
                visible: card.hasUrl && card.subscriptionInfo !== null && card.subscriptionInfo !== undefined
                width: parent.width
                subscriptionInfo: card.hasUrl ? card.subscriptionInfo : null
                infiniteTimeText: AppLocalizations.localeName, AppLocalizations.text("infiniteTime")
            }
            Text {
                textFormat: Text.PlainText
                objectName: "lastUpdate"
                width: parent.width
                elide: Text.ElideRight
                text: card.lastUpdateText
                font: Theme.labelMedium
                color: Theme.alpha(Theme.onSurface, card.hasUrl ? 153 : 204)
            }
        }

        // The trailing area: the spinner while updating, else the menu button.
        Item {
            anchors.right: parent.right
            anchors.rightMargin: 4
            y: column.y + titleRow.height / 2 - 20
            width: 40
            height: 40
            FadeThroughBox {
                anchors.fill: parent
                alignment: Qt.AlignCenter
                key: card.updating
                sourceComponent: card.updating ? spinner : menuButton
            }
            Component {
                id: spinner
                CommonCircleLoading {
                    objectName: "updatingSpinner"
                    width: 24
                    height: 24
                }
            }
            Component {
                id: menuButton
                CommonPopupBox {
                    id: box
                    objectName: "cardMenuBox"
                    width: 40
                    height: 40
                    popup: Component {
                        CommonPopupMenu {
                            items: card.menuItems()
                        }
                    }
                    CommonIconButton {
                        objectName: "cardMenuButton"
                        anchors.centerIn: parent
                        icon: "more_vert"
                        // It lies on the card, whose tap makes the profile current.
                        overTapper: true
                        onPressed: box.open()
                    }
                }
            }
        }
    }
}
