import QtQuick
import Varnel.App
import Varnel.Components

// The fallback filter of the DNS section: the geoip flag and code and the geosite, IP CIDR and
// domain lists. Each row writes its one field of the filter; the DNS page's reset restores them all.
ListSection {
    id: section
    objectName: "fallbackFilterOptions"
    title: AppLocalizations.fallbackFilter

    ConfigSwitchRow {
        objectName: "geoipItem"
        width: section.width
        field: "dns.fallbackFilter.geoip"
        title: "Geoip"
    }
    ConfigInputRow {
        objectName: "geoipCodeItem"
        width: section.width
        field: "dns.fallbackFilter.geoipCode"
        title: AppLocalizations.geoipCode
        validator: (text) => ConfigTexts.requiredError(text, AppLocalizations.geoipCode)
    }
    ConfigListRow {
        objectName: "geositeItem"
        width: section.width
        field: "dns.fallbackFilter.geosite"
        title: "Geosite"
    }
    ConfigListRow {
        objectName: "ipcidrItem"
        width: section.width
        field: "dns.fallbackFilter.ipcidr"
        title: AppLocalizations.ipcidr
    }
    ConfigListRow {
        objectName: "domainItem"
        width: section.width
        field: "dns.fallbackFilter.domain"
        title: AppLocalizations.domain
    }
}
