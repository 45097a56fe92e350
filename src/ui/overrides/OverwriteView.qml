import QtQuick
import Varnel.App
import Varnel.Components
import Varnel.Profiles

// The override page of one profile: for a managed profile its rule override first, then the override
// type (standard rules or a script) and what that type uses: the profile's added rules with the
// switches of the global rules, or the script it runs. Preview shows the final configuration; leaving
// the page applies the current profile when its setup changed.
CommonScaffold {
    id: page
    objectName: "overwriteView"
    enabled: !cover.covered
    property string profileId
    readonly property alias model: override
    readonly property alias rules: rules
    readonly property alias scripts: scripts
    readonly property bool standard: override.overwriteType === "standard"
    title: AppLocalizations.localeName, override.title
    CoverState { id: cover }

    function navigator() {
        return Navigation.of(page)
    }
    function openRule(ruleId, line) {
        const nav = page.navigator()
        if (!nav)
            return
        nav.showDialog(ruleDialog, { ruleId: ruleId, line: line }).then((result) => {
            if (result && result.line)
                rules.put(result.ruleId, result.line)
        })
    }
    function openGlobalSwitches() {
        const nav = page.navigator()
        if (nav)
            nav.pushPage(globalSwitches, { profileId: page.profileId })
    }
    function openScripts() {
        const nav = page.navigator()
        if (nav)
            nav.pushPage(scriptsPage, {})
    }
    function openPreview(title, text, failure) {
        const nav = page.navigator()
        if (nav)
            nav.pushPage(editorPage, { title: title, content: text, failure: failure, languages: ["yaml"] })
    }

    OverridePageModel {
        id: override
        profileId: page.profileId
        onPreviewReady: (title, text, failure) => page.openPreview(title, text, failure)
    }
    RuleListModel {
        id: rules
        // Dropped with the standard section: a type switch forgets the selection.
        profileId: page.standard ? page.profileId : "-"
    }
    ScriptListModel {
        id: scripts
        chosenFor: page.profileId
    }
    CommonPopScope {
        popHandler: function() { return !rules.clearSelection() }
    }
    Component.onDestruction: override.leave()

    Component {
        id: ruleDialog
        RuleDialog {}
    }
    Component {
        id: globalSwitches
        EditGlobalRulesPage {}
    }
    Component {
        id: scriptsPage
        ScriptsView {}
    }
    Component {
        id: editorPage
        EditorPage {}
    }

    actions: [
        CommonFilledButton {
            objectName: "previewButton"
            compact: true
            text: AppLocalizations.preview
            onPressed: override.preview()
        }
    ]

    // One scrolling list: the sections above and below are its header and footer, the profile's added
    // rules its rows (none while the type is script), so only the rows in view are made.
    RuleList {
        id: body
        objectName: "overrideBody"
        anchors.fill: parent
        rules: page.rules
        bottomMargin: 16
        onEditRequested: (ruleId, line) => page.openRule(ruleId, line)
        header: Component {
            Column {
                width: body.width
                Item {
                    width: parent.width
                    height: managed.visible ? managed.implicitHeight + 16 : 0
                    visible: override.managed
                    ManagedRuleSectionView {
                        id: managed
                        x: 16
                        y: 16
                        width: parent.width - 32
                        profileId: override.managed ? page.profileId : ""
                        overwriteType: override.overwriteType
                    }
                }
                InfoHeader {
                    objectName: "typeHeader"
                    width: parent.width
                    info: ({ label: (AppLocalizations.localeName, override.typeHeader) })
                }
                Flickable {
                    width: parent.width
                    height: 72
                    contentWidth: typeRow.width + 32
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    Row {
                        id: typeRow
                        x: 16
                        spacing: 16
                        TypeCard {
                            objectName: "standardCard"
                            info: ({ label: AppLocalizations.standard, icon: "star" })
                            isSelected: page.standard
                            onPressed: override.setType("standard")
                        }
                        TypeCard {
                            objectName: "scriptCard"
                            info: ({ label: AppLocalizations.script, icon: "rocket" })
                            isSelected: !page.standard
                            onPressed: override.setType("script")
                        }
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "typeDescription"
                    x: 16
                    width: parent.width - 32
                    topPadding: 12
                    text: AppLocalizations.localeName, override.typeDescription
                    font: Theme.bodySmall
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
                // Standard: the header of the profile's added rules (the rows follow in the list).
                Column {
                    objectName: "standardContent"
                    width: parent.width
                    visible: page.standard
                    topPadding: 24
                    bottomPadding: 8
                    InfoHeader {
                        width: parent.width
                        info: ({ label: AppLocalizations.addedRules })
                        RuleListActions {
                            rules: page.rules
                            onAddRequested: page.openRule("", "")
                        }
                    }
                }
            }
        }
        footer: Component {
            Column {
                width: body.width
                // Standard: the way to the global-rule switches.
                ForwardCard {
                    objectName: "globalRulesCard"
                    visible: page.standard
                    label: AppLocalizations.controlGlobalAddedRules
                    onPressed: page.openGlobalSwitches()
                }
                // Script: the script this profile runs.
                Column {
                    objectName: "scriptContent"
                    width: parent.width
                    visible: !page.standard
                    topPadding: 24
                    spacing: 8
                    InfoHeader {
                        width: parent.width
                        info: ({ label: AppLocalizations.overrideScript })
                    }
                    ListView {
                        id: scriptRows
                        objectName: "scriptChoices"
                        width: parent.width
                        height: contentHeight
                        interactive: false
                        spacing: 8
                        model: scripts
                        delegate: CommonCard {
                            id: scriptCard
                            required property string scriptId
                            required property string label
                            required property bool chosen
                            x: 16
                            width: scriptRows.width - 32
                            height: 56
                            type: "filled"
                            pressable: true
                            onPressed: scripts.choose(scriptCard.scriptId)
                            Row {
                                anchors.verticalCenter: parent.verticalCenter
                                x: 8
                                spacing: 8
                                RadioMark {
                                    objectName: "scriptRadio"
                                    anchors.verticalCenter: parent.verticalCenter
                                    checked: scriptCard.chosen
                                    onPressedMark: scripts.choose(scriptCard.scriptId)
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: scriptCard.width - 80
                                    text: scriptCard.label
                                    font: Theme.bodyLarge
                                    color: Theme.onSurface
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                    ForwardCard {
                        objectName: "configureScriptsCard"
                        label: AppLocalizations.goToConfigureScript
                        onPressed: page.openScripts()
                    }
                }
            }
        }
    }

    component TypeCard: CommonCard {
        width: 150
        height: 56
        y: 8
        type: "plain"
        pressable: true
    }
    component ForwardCard: Item {
        id: forward
        property string label
        signal pressed()
        width: parent ? parent.width : 320
        height: 72
        CommonCard {
            x: 16
            y: 8
            width: forward.width - 32
            height: 56
            type: "plain"
            pressable: true
            onPressed: forward.pressed()
            Text {
                textFormat: Text.PlainText
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 64
                text: forward.label
                font: Theme.bodyLarge
                color: Theme.onSurface
                elide: Text.ElideRight
            }
            Icon {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow_forward"
                size: 20
                color: Theme.onSurfaceVariant
            }
        }
    }
}
