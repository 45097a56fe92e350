import QtQuick
import Varnel.App
import Varnel.Components

// The global rules: rules added ahead of every profile's own. Add, edit, select, delete and reorder;
// back first drops a selection.
BaseScaffold {
    id: page
    objectName: "addedRulesView"
    enabled: !cover.covered
    title: AppLocalizations.addedRules
    CoverState { id: cover }
    readonly property alias rules: rules

    function openRule(ruleId, line) {
        const nav = Navigation.of(page)
        if (!nav)
            return
        nav.showDialog(ruleDialog, { ruleId: ruleId, line: line }).then((result) => {
            if (result && result.line)
                rules.put(result.ruleId, result.line)
        })
    }

    RuleListModel {
        id: rules
        profileId: ""
    }
    Component {
        id: ruleDialog
        RuleDialog {}
    }
    CommonPopScope {
        popHandler: function() { return !rules.clearSelection() }
    }

    actions: [
        RuleListActions {
            rules: page.rules
            onAddRequested: page.openRule("", "")
        }
    ]

    NullStatus {
        objectName: "emptyRules"
        anchors.fill: parent
        visible: rules.count === 0
        label: AppLocalizations.nullTip(AppLocalizations.rule)
        illustration: Component { RuleEmptyIllustration {} }
    }
    RuleList {
        anchors.fill: parent
        visible: rules.count > 0
        rules: page.rules
        topMargin: 16
        bottomMargin: 16
        onEditRequested: (ruleId, line) => page.openRule(ruleId, line)
    }
}
