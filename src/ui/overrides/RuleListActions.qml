import QtQuick
import Varnel.App
import Varnel.Components

// The actions of a rule list's header: while rules are selected, delete and "Select all"; otherwise
// "Add".
Row {
    id: root
    property RuleListModel rules: null
    signal addRequested()
    spacing: 8

    CommonIconButton {
        objectName: "deleteRulesButton"
        visible: !!root.rules && root.rules.selectedCount > 0
        icon: "delete"
        filledTonal: true
        compact: true
        onPressed: root.rules.deleteSelected()
    }
    CommonFilledButton {
        objectName: "selectAllButton"
        visible: !!root.rules && root.rules.selectedCount > 0
        compact: true
        text: AppLocalizations.selectAll
        onPressed: root.rules.selectAll()
    }
    CommonFilledButton {
        objectName: "addRuleButton"
        visible: !root.rules || root.rules.selectedCount === 0
        compact: true
        tonal: true
        text: AppLocalizations.add
        onPressed: root.addRequested()
    }
}
