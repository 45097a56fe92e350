import QtQuick
import Varnel.App
import Varnel.Components

// The five listening ports: the mixed port, and behind the expand button the port, SOCKS, redirect
// and transparent-proxy ports. The form (PortsForm) checks them; Submit (or Enter) saves all five at
// once when every field is right, and opens the further fields when one of them is wrong. Reset
// asks first, then puts the defaults back and closes. Dismissing saves nothing.
CommonDialog {
    id: dialog
    objectName: "portsDialog"
    title: AppLocalizations.port

    PortsForm {
        id: form
        Component.onCompleted: {
            const p = App.config.ports()
            if (p.length === 5)
                form.load(p[0], p[1], p[2], p[3], p[4])
        }
    }
    // The dialog outlives its callbacks only as long as it is shown.
    property var _life: ({ alive: true })
    Component.onDestruction: dialog._life.alive = false

    function handleUpdate() {
        if (!form.submit())
            return false
        App.config.setPorts(form.values())
        Navigation.close(dialog, true)
        return true
    }
    function handleReset() {
        const nav = Navigation.of(dialog)
        if (!nav)
            return null
        const life = dialog._life
        const route = nav.showDialog(resetQuestion, {})
        route.then(function(ok) {
            if (ok !== true || !life.alive)
                return
            App.config.resetPorts()
            Navigation.close(dialog, true)
        })
        return route
    }

    Column {
        id: fields
        width: dialog.contentWidth
        spacing: 16

        PortField {
            fieldIndex: 0
            width: fields.width
        }
        Item {
            id: more
            objectName: "moreFields"
            width: fields.width
            height: form.expanded ? moreColumn.implicitHeight : 0
            clip: true
            visible: height > 0
            Behavior on height {
                NumberAnimation {
                    duration: 200
                    easing.type: Easing.OutCubic
                }
            }
            Column {
                id: moreColumn
                width: parent.width
                spacing: 16
                Repeater {
                    model: 4
                    PortField {
                        required property int index
                        fieldIndex: index + 1
                        width: moreColumn.width
                    }
                }
            }
        }
    }

    component PortField: OutlinedTextField {
        property int fieldIndex: 0
        objectName: "portField" + fieldIndex
        labelText: (form.labels, form.labels[fieldIndex])
        text: form.texts[fieldIndex]
        errorText: form.errors[fieldIndex] || ""
        submitOnEnter: true
        onEdited: form.edit(fieldIndex, text)
        onSubmitted: dialog.handleUpdate()
    }

    actions: [
        Item {
            width: dialog.width - 48
            height: 40
            CommonIconButton {
                objectName: "expandButton"
                anchors.verticalCenter: parent.verticalCenter
                filledTonal: true
                icon: ""
                onPressed: form.toggleExpanded()
                CommonExpandIcon {
                    anchors.centerIn: parent
                    expand: form.expanded
                    color: Theme.onSecondaryContainer
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                CommonTextButton {
                    objectName: "resetButton"
                    text: AppLocalizations.reset
                    onPressed: dialog.handleReset()
                }
                CommonTextButton {
                    objectName: "submitButton"
                    text: AppLocalizations.submit
                    onPressed: dialog.handleUpdate()
                }
            }
        }
    ]

    Component {
        id: resetQuestion
        CommonMessageDialog {
            title: AppLocalizations.tip
            message: AppLocalizations.resetTip
        }
    }
}
