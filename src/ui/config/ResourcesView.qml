import QtQuick
import Varnel.App
import Varnel.Components

// The resources page: the core executable in use with its actions, then one row per geo file with
// its size, age and download address. The navigation leaves the page out; other pages open it by
// its page label "resources" (Shell.pageUrl("resources")).
CommonScaffold {
    id: page
    objectName: "resourcesView"
    title: AppLocalizations.resources

    enabled: !cover.covered

    CoveredState {
        id: cover
        page: page
    }

    GenerateListView {
        id: list
        objectName: "resourcesList"
        anchors.fill: parent
        // Rows scrolled out of the list must neither show nor take presses over the title bar.
        clip: true

        CoreDataListItem {
            objectName: "coreDataItem"
            width: list.width
        }
        GeoDataListItem {
            objectName: "geoItem_GEOIP"
            width: list.width
            label: "GEOIP"
            geoKey: "geoip"
            fileName: "GEOIP.dat"
        }
        GeoDataListItem {
            objectName: "geoItem_GEOSITE"
            width: list.width
            label: "GEOSITE"
            geoKey: "geosite"
            fileName: "GEOSITE.dat"
        }
        GeoDataListItem {
            objectName: "geoItem_MMDB"
            width: list.width
            label: "MMDB"
            geoKey: "mmdb"
            fileName: "GEOIP.metadb"
        }
        GeoDataListItem {
            objectName: "geoItem_ASN"
            width: list.width
            label: "ASN"
            geoKey: "asn"
            fileName: "ASN.mmdb"
        }
    }
}
