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
    function openPreview(title, text) {
        const nav = profilesPage.navigator()
        if (nav)
            nav.pushPage(editorPage, { title: title, content: text, languages: ["yaml"] })
    }

    StateValue {
        id: loading
        name: "loadingProvider"
        key: "profiles"
    }
    ProfileListModel {
        id: profiles
        onPreviewReady: (title, text) => profilesPage.openPreview(title, text)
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

    // Every card is as high as the tallest kind of card the list holds. The sample texts hold a
    // Chinese character too: a line in the fallback CJK font is taller than a Latin one.
    ProfileItem {
        id: measure
        readonly property string sample: "M\u56fd"
        visible: false
        width: 280
        index: -1
        profileId: ""
        label: measure.sample
        url: profiles.anyUsage ? "u" : ""
        hasUrl: profiles.anyUsage
        isCurrent: false
        isManaged: profiles.anyManaged
        subscriptionInfo: profiles.anyUsage ? ({ upload: 1, download: 1, total: 2, expire: 0 }) : null
        lastUpdateText: measure.sample
        invalidSubscription: profiles.anyInvalidSubscription
        updating: false
        ruleLine: profiles.anyManaged ? measure.sample : ""
        ruleEmphasis: true
    }

    GridView {
        id: grid
        objectName: "profilesGrid"
        anchors.fill: parent
        visible: profiles.count > 0
        leftMargin: 16
        rightMargin: 16 - profilesPage.gap
        topMargin: 16
        bottomMargin: 88
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        readonly property int columns: Math.max(1, profiles.columns)
        cellWidth: Math.max(1, (grid.width - 32 + profilesPage.gap) / grid.columns)
        cellHeight: measure.implicitHeight + profilesPage.gap
        model: profiles
        delegate: ProfileItem {
            width: grid.cellWidth - profilesPage.gap
            height: measure.implicitHeight
            page: profilesPage
        }
        ScrollBar.vertical: ThemedScrollBar {}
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
