import QtQuick
import Varnel.App
import Varnel.Components

// The global rules with a switch each for one profile: a rule switched off here is left out of this
// profile only.
BaseScaffold {
    id: page
    objectName: "editGlobalRulesPage"
    enabled: !cover.covered
    property string profileId
    title: AppLocalizations.editGlobalRules
    CoverState { id: cover }
    readonly property alias rules: rules

    RuleListModel {
        id: rules
        switchesFor: page.profileId
    }

    NullStatus {
        objectName: "emptyRules"
        anchors.fill: parent
        visible: rules.count === 0
        label: AppLocalizations.nullTip(AppLocalizations.rule)
        illustration: Component { RuleEmptyIllustration {} }
    }
    ListView {
        id: list
        objectName: "ruleSwitchList"
        anchors.fill: parent
        anchors.margins: 16
        visible: rules.count > 0
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: rules
        delegate: RuleStatusItem {
            id: row
            required property string ruleId
            required line
            required active
            width: list.width
            onSwitched: (value) => rules.setOn(row.ruleId, value)
        }
    }
}
