import QtQuick
import Varnel.App
import Varnel.Components

// The proxies page: the tab view or the list view of the groups (by the display style), the page's
// search over member names, a menu with the display settings and (while the core reports any) the
// providers, and in tab mode the adjust action and the floating delay-test button.
CommonScaffold {
    id: page
    objectName: "proxiesView"
    title: AppLocalizations.proxies
    isLoading: loading.value === true
    searchEnabled: true
    autoAddSearch: true
    onSearch: (query) => App.proxies.setQuery(query)

    StateValue {
        id: style
        name: "proxiesStyleSettingProvider"
    }
    StateValue {
        id: loading
        name: "loadingProvider"
        key: "proxies"
    }
    StateValue {
        id: providers
        name: "providersProvider"
    }
    StateValue {
        id: pageLabel
        name: "currentPageLabelProvider"
        // Leaving the page ends its search, so it opens unfiltered next time.
        onValueChanged: if (pageLabel.value !== undefined && pageLabel.value !== "proxies") page.handleExitSearching()
    }
    StateValue {
        id: mobile
        name: "isMobileViewProvider"
    }

    readonly property bool tabMode: !style.value || style.value.type !== "list"
    readonly property bool hasProviders: !!providers.value && providers.value.length > 0
    readonly property Item view: body.item

    actions: [
        CommonIconButton {
            objectName: "proxiesAdjust"
            visible: page.tabMode
            icon: "adjust"
            onPressed: if (page.tabMode && page.view) page.view.scrollToGroupSelected()
        },
        CommonPopupBox {
            id: menuBox
            objectName: "proxiesMenu"
            width: 48
            height: 48
            popup: menu
            CommonIconButton {
                anchors.centerIn: parent
                icon: "more_vert"
                onPressed: menuBox.open(mobile.value === true ? Qt.point(0, 0) : Qt.point(0, 20))
            }
        }
    ]

    floatingActionButton: page.tabMode ? fab : null
    // The shown group's list folds the button, not the pager that holds the groups.
    scrollTarget: page.tabMode && page.view && page.view.currentGrid ? page.view.currentGrid : null
    Component {
        id: fab
        DelayTestButton {
            busyKey: App.proxies.currentTestKey()
            onTestRequested: if (page.view && page.view.delayTestCurrentGroup) page.view.delayTestCurrentGroup()
        }
    }

    Loader {
        id: body
        anchors.fill: parent
        // Made once the style is known, so the first view made is the one to show.
        active: style.value !== undefined
        sourceComponent: page.tabMode ? tabView : listView
    }
    Component {
        id: tabView
        ProxiesTabView {}
    }
    Component {
        id: listView
        ProxiesListView {}
    }

    Component {
        id: menu
        CommonPopupMenu {
            items: {
                const entries = [{ label: AppLocalizations.settings, icon: "tune", onPressed: page.openSettings,
                                   isDanger: false, subItems: [] }]
                if (page.hasProviders)
                    entries.push({ label: AppLocalizations.providers, icon: "poll", onPressed: page.openProviders,
                                   isDanger: false, subItems: [] })
                return entries
            }
        }
    }
    function openSettings() {
        const nav = Navigation.of(page)
        if (nav)
            nav.showSheet(settingsSheet, {}, { isScrollControlled: true })
    }
    function openProviders() {
        const nav = Navigation.of(page)
        if (nav)
            nav.showExtend(providersView, {}, {})
    }
    Component {
        id: settingsSheet
        AdaptiveSheetScaffold {
            objectName: "proxiesSettingSheet"
            title: AppLocalizations.settings
            ProxiesSetting {
                width: parent.width
                height: parent.height > 0 ? parent.height : implicitHeight
            }
        }
    }
    Component {
        id: providersView
        ProvidersView {}
    }
}
