import QtQuick
import Varnel.App
import Varnel.Components

// The sign-in form: zone, e-mail, password (hidden, with an eye button), remember toggle, password
// reset and registration links, the submit button, and after a failure the failure box with the
// diagnostics copy (the same box, without the copy, says why a stored session is signed out). Its state lives in the SignInCardModel it is given (the stage's, so that a card
// rebuilt when the window changes the layout keeps what was typed and a running submit); Tab walks
// zone, e-mail, password, remember, forgot password, submit, register.
AuthSurface {
    id: card
    objectName: "signInCard"
    property bool compact: false
    required property SignInCardModel cardModel
    readonly property SignInCardModel model: card.cardModel
    readonly property var t: card.cardModel.texts
    readonly property bool zh: card.cardModel.languageCode === "zh"
    readonly property real buttonHeight: card.compact ? 44 : 48
    readonly property real buttonGap: card.compact ? 8 : 10
    readonly property real fieldHeight: card.compact ? 46 : 52
    readonly property real maxWidth: card.compact ? 520 : 438
    property real availableHeight: 100000

    padding: card.compact ? 20 : 26
    implicitHeight: Math.min(form.implicitHeight + 2 * card.padding, card.availableHeight)
    // The height without the failure box: a stage that places the card by it keeps the card's top where
    // it was when the box appears, so the form does not jump.
    readonly property real restingHeight: Math.min(card.implicitHeight,
                                                   Math.max(0, card.implicitHeight - (failureBox.visible ? failureBox.height + 10 : 0)))

    function submit() {
        if (card.cardModel.submitting)
            return
        card.forceActiveFocus()
        card.cardModel.submit()
    }

    // A failure that arrives while the card is scrolled to the form (a short window holds the form but
    // not the box under it) is scrolled into view, its bottom first, its top when it is taller than the
    // view: in the card, then in the view the card itself scrolls in (the upright stage's). The box, the
    // card and the views around it settle over a few frames, so each change of their size places it
    // again, once the bindings of that change have all run, until the user scrolls.
    property bool revealingFailure: false
    function requestReveal() {
        if (card.revealingFailure)
            Qt.callLater(card.revealFailure)
    }
    onHeightChanged: card.requestReveal()
    function scrollIntoView(view, top, bottom) {
        const end = Math.max(0, view.contentHeight - view.height)
        let y = view.contentY
        if (bottom > y + view.height)
            y = bottom - view.height
        if (top < y)
            y = top
        view.contentY = Math.max(0, Math.min(end, y))
    }
    function revealFailure() {
        if (!card.revealingFailure || !failureBox.visible)
            return
        card.scrollIntoView(scroller, failureBox.y, failureBox.y + failureBox.height)
        for (let p = card.parent; p; p = p.parent) {
            if (p.contentItem !== undefined && p.contentY !== undefined && p.contentHeight !== undefined) {
                const at = failureBox.mapToItem(p.contentItem, 0, 0)
                card.scrollIntoView(p, at.y, at.y + failureBox.height)
                return
            }
        }
    }
    Connections {
        target: card.cardModel
        function onFailureChanged() {
            card.revealingFailure = card.cardModel.failureMessage !== ""
            card.requestReveal()
        }
    }

    Flickable {
        id: scroller
        objectName: "signInCardScroller"
        width: parent.width
        height: parent.height
        contentWidth: width
        contentHeight: form.implicitHeight
        clip: contentHeight > height
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        onHeightChanged: card.requestReveal()
        onContentHeightChanged: card.requestReveal()
        onMovementStarted: card.revealingFailure = false

        Column {
            id: form
            width: scroller.width
            spacing: 0

            Text {
                textFormat: Text.PlainText
                objectName: "signInTitle"
                width: form.width
                text: card.t.signIn || ""
                font.family: (card.compact ? Theme.titleLarge : Theme.headlineSmall).family
                font.pixelSize: (card.compact ? Theme.titleLarge : Theme.headlineSmall).pixelSize
                font.weight: Font.ExtraBold
                color: Theme.onSurface
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 8 }
            Text {
                textFormat: Text.PlainText
                width: form.width
                text: card.t.signInIntro || ""
                font: Theme.bodyMedium
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: card.compact ? 14 : 20 }

            // Zone: a field-like box that opens the zone menu.
            Item {
                id: zoneField
                objectName: "zoneField"
                width: form.width
                height: card.fieldHeight
                activeFocusOnTab: !card.cardModel.submitting
                opacity: card.cardModel.submitting ? 0.6 : 1
                property Route menuRoute: null
                readonly property string currentLabel: {
                    const z = card.cardModel.zones.find(e => e.value === card.cardModel.zone)
                    return z ? z.label : ""
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: "transparent"
                    border.width: zoneField.activeFocus ? 2 : 1
                    border.color: zoneField.activeFocus ? Theme.primary : Theme.outline
                }
                Rectangle {
                    x: zoneLabel.x - 4
                    width: zoneLabel.width * 0.78 + 8
                    height: 2
                    color: Theme.surfaceContainerLow
                }
                Text {
                    id: zoneLabel
                    textFormat: Text.PlainText
                    x: 14
                    y: -height / 2 * 0.78 - 1
                    scale: 0.78
                    transformOrigin: Item.TopLeft
                    text: card.t.site || ""
                    font: Theme.bodyLarge
                    color: Theme.onSurfaceVariant
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "zoneValue"
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.right: arrow.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: zoneField.currentLabel
                    font: Theme.bodyLarge
                    color: Theme.onSurface
                    elide: Text.ElideRight
                }
                Icon {
                    id: arrow
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow_drop_down"
                    color: Theme.onSurfaceVariant
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: !card.cardModel.submitting
                    cursorShape: Qt.PointingHandCursor
                    onClicked: zoneField.openMenu()
                }
                Keys.onSpacePressed: zoneField.openMenu()
                Keys.onReturnPressed: zoneField.openMenu()
                Component {
                    id: zoneMenu
                    ActionMenu {}
                }
                function openMenu() {
                    if (card.cardModel.submitting)
                        return
                    const nav = Navigation.of(zoneField)
                    if (!nav)
                        return
                    const p = zoneField.mapToItem(nav.overlayLayer, 0, zoneField.height + 4)
                    const entries = card.cardModel.zones.map(e => ({ value: e.value, icon: "public", text: e.label }))
                    zoneField.menuRoute = nav.showPopup(zoneMenu, { entries: entries, selectedValue: card.cardModel.zone },
                                                        { anchor: { x: p.x, y: p.y }, placement: "below" })
                    zoneField.menuRoute.then(function(v) {
                        if (v !== undefined && v !== null)
                            card.cardModel.zone = v
                    })
                }
            }
            Item { width: 1; height: card.compact ? 10 : 14 }
            AuthTextField {
                id: emailField
                objectName: "emailField"
                width: form.width
                height: card.fieldHeight
                labelText: card.t.email || ""
                enabled: !card.cardModel.submitting
                inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                text: card.cardModel.email
                onEdited: card.cardModel.email = emailField.text
                onAccepted: passwordField.input.forceActiveFocus()
            }
            Item { width: 1; height: card.compact ? 10 : 14 }
            AuthTextField {
                id: passwordField
                objectName: "passwordField"
                width: form.width
                height: card.fieldHeight
                labelText: card.t.password || ""
                enabled: !card.cardModel.submitting
                hidden: card.cardModel.passwordHidden
                text: card.cardModel.password
                onEdited: card.cardModel.password = passwordField.text
                onAccepted: card.submit()
                trailing: CommonIconButton {
                    objectName: "passwordEye"
                    icon: card.cardModel.passwordHidden ? "visibility" : "visibility_off"
                    enabled: !card.cardModel.submitting
                    activeFocusOnTab: false
                    onPressed: card.cardModel.passwordHidden = !card.cardModel.passwordHidden
                }
            }
            Item { width: 1; height: card.compact ? 10 : 12 }

            Item {
                id: actionRow
                width: form.width
                readonly property real fullRightWidth: card.compact ? card.cardModel.compactActionColumnWidth
                                                                    : card.cardModel.actionColumnWidth
                readonly property real leftNeed: Math.max(rememberButton.implicitWidth, forgotButton.implicitWidth)
                // A form too narrow for both columns with their labels on one line: the submit and
                // register buttons take the full width, and the two text buttons share a row below
                // them, rather than every label breaking into two lines.
                readonly property bool stacked: form.width < actionRow.leftNeed + 12 + actionRow.fullRightWidth
                readonly property real rightWidth: actionRow.stacked ? form.width : actionRow.fullRightWidth
                height: actionRow.stacked ? rightColumn.height + card.buttonGap + leftColumn.height
                                          : Math.max(leftColumn.height, rightColumn.height)
                Grid {
                    id: leftColumn
                    objectName: "auth-actions-left-column"
                    y: actionRow.stacked ? rightColumn.height + card.buttonGap : 0
                    width: actionRow.stacked ? actionRow.width : actionRow.width - actionRow.rightWidth - 12
                    // Side by side when both labels fit on one line (their text may shrink a little),
                    // else one under the other.
                    readonly property real fixedSum: 2 * (26 + 8)
                    readonly property real labelSum: rememberButton.implicitWidth + forgotButton.implicitWidth - leftColumn.fixedSum
                    // What each label keeps of its width when they share the row.
                    readonly property real rowShare: Math.min(1, (leftColumn.width - 12 - leftColumn.fixedSum)
                                                                 / Math.max(1, leftColumn.labelSum))
                    readonly property bool inRow: actionRow.stacked && leftColumn.rowShare >= 0.7
                    function rowWidth(button) {
                        return 34 + (button.implicitWidth - 34) * leftColumn.rowShare
                    }
                    columns: leftColumn.inRow ? 2 : 1
                    columnSpacing: 12
                    rowSpacing: card.buttonGap
                    AuthButton {
                        id: rememberButton
                        objectName: "rememberButton"
                        width: leftColumn.inRow ? leftColumn.rowWidth(rememberButton) : leftColumn.width
                        height: card.buttonHeight
                        kind: "text"
                        centered: false
                        horizontalPadding: 4
                        minimumFontSize: 10
                        color: card.cardModel.rememberPassword ? Theme.primary : Theme.onSurfaceVariant
                        icon: card.cardModel.rememberPassword ? "check_box" : "check_box_outline_blank"
                        text: card.t.rememberPassword || ""
                        enabled: !card.cardModel.submitting
                        onPressed: card.cardModel.rememberPassword = !card.cardModel.rememberPassword
                    }
                    AuthButton {
                        id: forgotButton
                        objectName: "forgotButton"
                        width: leftColumn.inRow ? leftColumn.rowWidth(forgotButton) : leftColumn.width
                        height: card.buttonHeight
                        kind: "text"
                        centered: false
                        horizontalPadding: 4
                        minimumFontSize: 10
                        color: Theme.onSurfaceVariant
                        icon: "key"
                        text: card.t.forgotPassword || ""
                        enabled: !card.cardModel.submitting
                        onPressed: card.cardModel.openForgotPassword()
                    }
                }
                Column {
                    id: rightColumn
                    objectName: "auth-actions-right-column"
                    anchors.right: parent.right
                    width: actionRow.rightWidth
                    spacing: card.buttonGap
                    AuthButton {
                        objectName: "auth-submit-button"
                        width: rightColumn.width
                        height: card.buttonHeight
                        kind: "filled"
                        centered: card.zh || actionRow.stacked
                        horizontalPadding: card.zh ? 10 : 12
                        icon: "login"
                        busy: card.cardModel.submitting
                        text: card.t.submit || ""
                        enabled: !card.cardModel.submitting
                        onPressed: card.submit()
                    }
                    AuthButton {
                        objectName: "auth-register-button"
                        width: rightColumn.width
                        height: card.buttonHeight
                        kind: "outlined"
                        centered: card.zh || actionRow.stacked
                        horizontalPadding: card.zh ? 10 : 12
                        icon: "person_add"
                        text: card.t.register || ""
                        enabled: !card.cardModel.submitting
                        onPressed: card.cardModel.openRegister()
                    }
                }
            }

            Item {
                width: 1
                height: 10
                visible: failureBox.visible
            }
            Rectangle {
                id: failureBox
                objectName: "failureBox"
                visible: card.cardModel.failureMessage !== ""
                width: form.width
                height: visible ? failureColumn.implicitHeight + 24 : 0
                onHeightChanged: card.requestReveal()
                onYChanged: card.requestReveal()
                radius: 14
                color: Theme.errorContainer
                Column {
                    id: failureColumn
                    x: 14
                    y: 12
                    width: failureBox.width - 28
                    spacing: 8
                    Text {
                        objectName: "failureMessage"
                        width: failureColumn.width
                        text: card.cardModel.failureMessage
                        textFormat: Text.PlainText
                        font: Theme.bodyMedium
                        color: Theme.onErrorContainer
                        wrapMode: Text.Wrap
                    }
                    AuthButton {
                        objectName: "copyDiagnosticsButton"
                        anchors.right: parent.right
                        height: 40
                        kind: "text"
                        color: Theme.onErrorContainer
                        icon: "content_copy"
                        text: card.t.copyDiagnosticInfo || ""
                        // A failure of the sign-in has its diagnostics; why a stored session is
                        // signed out has nothing to copy.
                        visible: card.cardModel.canCopyDiagnostics
                        onPressed: card.cardModel.copyDiagnostics()
                    }
                }
            }
        }
    }
}
