import QtQuick
import Varnel.App
import Varnel.Components

// The add-or-edit rule dialog. Closes with { ruleId, line } on Confirm ("" ruleId for a new rule), or
// with nothing when dismissed. A stored line the form cannot give back unchanged is shown read-only
// and Confirm is inactive.
CommonDialog {
    id: dialog
    objectName: "ruleDialog"
    property string ruleId
    property string line
    readonly property alias form: form
    title: form.editing ? AppLocalizations.editRule : AppLocalizations.addRule

    function submit() {
        const result = form.submit()
        if (result !== "")
            Navigation.close(dialog, { ruleId: dialog.ruleId, line: result })
    }
    function pickType() {
        const nav = Navigation.of(dialog)
        if (!nav || form.readOnly)
            return
        nav.showDialog(typeOptions, {
            options: form.actions,
            value: form.action
        }, { filter: false }).then((picked) => {
            if (typeof picked === "string")
                form.action = picked
        })
    }

    RuleFormModel {
        id: form
        Component.onCompleted: form.load(dialog.line)
    }
    Component {
        id: typeOptions
        OptionsDialog { title: AppLocalizations.ruleName }
    }

    actions: [
        CommonTextButton {
            objectName: "confirmButton"
            text: AppLocalizations.confirm
            enabled: !form.readOnly
            opacity: enabled ? 1 : 0.38
            onPressed: dialog.submit()
        }
    ]

    Column {
        width: dialog.contentWidth
        spacing: 24

        CommonFilledButton {
            objectName: "typeButton"
            tonal: true
            text: form.action
            enabled: !form.readOnly
            onPressed: dialog.pickType()
        }
        OutlinedTextField {
            objectName: "contentField"
            width: parent.width
            labelText: AppLocalizations.content
            text: form.content
            errorText: form.contentError
            readOnly: form.readOnly
            maxLines: form.readOnly ? 4 : 1
            onEdited: form.content = text
            onSubmitted: dialog.submit()
        }
        // The target: typed, or picked from the drop-down at the field's right end, inside its outline.
        OutlinedTextField {
            id: targetField
            objectName: "targetField"
            visible: !form.readOnly
            width: parent.width
            labelText: AppLocalizations.ruleTarget
            text: form.target
            errorText: form.targetError
            trailingRoom: 32
            onEdited: form.target = text
            onSubmitted: dialog.submit()
            CommonPopupBox {
                id: targetBox
                objectName: "targetBox"
                x: targetField.width - width - 4
                y: targetField.box.y + (targetField.box.height - height) / 2
                width: 40
                height: 48
                popup: targetMenu
                CommonIconButton {
                    objectName: "targetMenuButton"
                    anchors.centerIn: parent
                    icon: "arrow_drop_down"
                    onPressed: targetBox.open()
                }
            }
        }
        Row {
            objectName: "flagCards"
            visible: form.hasParams && !form.readOnly
            width: parent.width
            spacing: 8
            FlagCard {
                objectName: "srcCard"
                label: AppLocalizations.sourceIp
                checked: form.src
                onToggled: form.src = !form.src
            }
            FlagCard {
                objectName: "noResolveCard"
                label: AppLocalizations.noResolve
                checked: form.noResolve
                onToggled: form.noResolve = !form.noResolve
            }
        }
    }

    Component {
        id: targetMenu
        CommonPopupMenu {
            items: form.targets.map((t) => ({ label: t, onPressed: () => form.target = t }))
        }
    }

    component FlagCard: CommonCard {
        id: flag
        property string label
        property bool checked: false
        signal toggled()
        width: (dialog.contentWidth - 8) / 2
        height: 48
        type: "plain"
        isSelected: flag.checked
        pressable: true
        onPressed: flag.toggled()
        Text {
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            text: flag.label
            font: Theme.bodyMedium
            color: flag.contentColor
            elide: Text.ElideRight
        }
    }
}
