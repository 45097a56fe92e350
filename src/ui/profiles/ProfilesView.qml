import QtQuick
import QtQuick.Controls
import Varnel.App
import Varnel.Components

// The profiles page: every stored profile as a card in a grid (managed zones first), the current one
// selected. The app bar updates all profiles and opens the sort sheet; the floating buttons open the
// add-profile chooser and, for a managed current profile, its override profilesPage. Cards open the edit
// sheet, the read-only preview, sync, copy the link, export and delete through their menu.
CommonScaffold {
    id: profilesPage
    objectName: "profilesView"
    title: AppLocalizations.profiles
    isLoading: loading.value === true
    readonly property alias model: profiles
    readonly property real gap: 14 * Theme.cappedScaleFactor
    // The page of the override screen (it opens with { profileId }); "" leaves the entries inactive.
    property string overridePageUrl: "qrc:/qt/qml/Varnel/Overrides/OverwriteView.qml"
    readonly property var openOverride: profilesPage.overridePageUrl !== "" ? profilesPage.pushOverride : null
    // While a page or sheet of this page's navigator covers it, the page takes no input: a press on
    // the covering page's app-bar actions also reached the update-all and sort buttons below.
    // (Pointer handlers below an item that took a press still see it, so covering is not enough.)
    enabled: !profilesPage.ownNavigator || profilesPage.ownNavigator.depth === 0
    // The navigator this page is the base of; known once the page sits in it.
    property Item ownNavigator: null
    Component.onCompleted: Qt.callLater(() => profilesPage.ownNavigator = Navigation.of(profilesPage))
    onParentChanged: Qt.callLater(() => profilesPage.ownNavigator = Navigation.of(profilesPage))

    function copyText(name) {
        return AppLocalizations.localeName, App.profiles.text(name)
    }
    function navigator() {
        return Navigation.of(profilesPage)
    }
    function openEdit(id) {
        const nav = profilesPage.navigator()
        if (nav)
            nav.showExtend(editSheet, { profileId: id })
    }
    // The chooser belongs to the root navigator (the page's own navigator sits inside it).
    function openAdd() {
        const pageNav = profilesPage.navigator()
        const rootNav = pageNav && pageNav.parent ? Navigation.of(pageNav.parent) : null
        const nav = rootNav || pageNav
        if (nav)
            nav.showExtend(addSheet, {})
    }
    function openSort() {
        const nav = profilesPage.navigator()
        if (nav)
            nav.showSheet(sortSheet, {})
    }
    function pushOverride(id) {
        const nav = profilesPage.navigator()
        if (!nav)
            return
        const component = Qt.createComponent(profilesPage.overridePageUrl)
        if (component.status === Component.Ready)
            nav.pushPage(component, { profileId: id })
    }
    function openPreview(title, text, failure) {
        const nav = profilesPage.navigator()
        if (nav)
            nav.pushPage(editorPage, { title: title, content: text, failure: failure, languages: ["yaml"] })
    }

    StateValue {
        id: loading
        name: "loadingProvider"
        key: "profiles"
    }
    ProfileListModel {
        id: profiles
        onPreviewReady: (title, text, failure) => profilesPage.openPreview(title, text, failure)
    }

    actions: [
        CommonIconButton {
            objectName: "updateAllButton"
            visible: profiles.count > 0
            icon: "sync"
            onPressed: profiles.updateAll()
        },
        CommonIconButton {
            objectName: "sortButton"
            visible: profiles.count > 0
            icon: "sort"
            onPressed: profilesPage.openSort()
        }
    ]

    NullStatus {
        objectName: "emptyProfiles"
        anchors.fill: parent
        visible: profiles.count === 0
        label: AppLocalizations.nullProfileDesc
        illustration: Component { ProfileEmptyIllustration {} }
    }

    // Brings a card that took the keyboard focus into view.
    function reveal(item) {
        const top = item.mapToItem(scroll.contentItem, 0, 0).y
        const end = Math.max(0, scroll.contentHeight - scroll.height)
        if (top - 16 < scroll.contentY)
            scroll.contentY = Math.max(0, top - 16)
        else if (top + item.height + 16 > scroll.contentY + scroll.height)
            scroll.contentY = Math.min(end, top + item.height + 16 - scroll.height)
    }

    // The cards in rows: the cards of a row are as high as the row's highest and no higher, so a
    // row of plain cards stays low next to a row that holds a managed one. The repeater follows the
    // model's inserts, removals and moves, so a card keeps its item across them.
    Flickable {
        id: scroll
        objectName: "profilesGrid"
        anchors.fill: parent
        visible: profiles.count > 0
        contentWidth: width
        // 88 below the last row, or the floating buttons' height when they are taller (two of them).
        contentHeight: grid.height + 16 + Math.max(88, profilesPage.fabClearance)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        CellGrid {
            id: grid
            objectName: "profilesCells"
            x: 16
            y: 16
            width: Math.max(0, scroll.width - 32)
            crossAxisCount: Math.max(1, profiles.columns)
            mainAxisSpacing: profilesPage.gap
            crossAxisSpacing: profilesPage.gap
            sharedRowHeights: true
            Repeater {
                model: profiles
                delegate: ProfileItem {
                    page: profilesPage
                    onActiveFocusChanged: if (activeFocus) profilesPage.reveal(this)
                }
            }
        }
        ScrollBar.vertical: ThemedScrollBar {}
        // A moved card's item is restacked, which the grid does not see by itself.
        Connections {
            target: profiles
            function onRowsMoved() { grid.relayout() }
        }
    }

    floatingActionButton: Component {
        Column {
            spacing: 12
            ProfileActionButton {
                objectName: "ruleOverrideButton"
                anchors.right: parent.right
                visible: profiles.currentIsManaged
                icon: "rule"
                label: profilesPage.copyText("ruleOverride")
                maxLabelWidth: profilesPage.width * 0.55
                onPressed: if (profilesPage.openOverride) profilesPage.openOverride(profiles.currentProfileId)
            }
            ProfileActionButton {
                objectName: "nodeImportButton"
                anchors.right: parent.right
                icon: "add"
                label: profilesPage.copyText("nodeImport")
                maxLabelWidth: profilesPage.width * 0.55
                onPressed: profilesPage.openAdd()
            }
        }
    }

    Component {
        id: editSheet
        EditProfileView {}
    }
    Component {
        id: addSheet
        AddProfileView {}
    }
    Component {
        id: sortSheet
        ReorderableProfilesSheet {
            listModel: profiles
        }
    }
    Component {
        id: editorPage
        EditorPage {}
    }
}
