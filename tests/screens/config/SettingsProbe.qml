import QtQuick
import Varnel.App
import Varnel.ScreenTest

// Every settings field the configuration rows edit, each watched on its own (ConfigField), and the
// names of the fields that differ between two snapshots ("dns.listen", "app.testUrl", ...).
Item {
    id: probe
    readonly property var names: [
        "logLevel", "globalUa", "keepAliveInterval", "hosts", "ipv6", "allowLan", "unifiedDelay",
        "findProcessMode", "tcpConcurrent", "geodataLoader", "externalController", "mixedPort", "port",
        "socksPort", "redirPort", "tproxyPort", "geoAutoUpdate", "geoUpdateInterval", "dns.enable", "dns.listen",
        "dns.preferH3", "dns.useHosts", "dns.useSystemHosts", "dns.respectRules", "dns.ipv6",
        "dns.defaultNameserver", "dns.enhancedMode", "dns.fakeIpRange", "dns.fakeIpFilter",
        "dns.nameserverPolicy", "dns.nameserver", "dns.fallback", "dns.proxyServerNameserver",
        "dns.fallbackFilter.geoip", "dns.fallbackFilter.geoipCode", "dns.fallbackFilter.geosite",
        "dns.fallbackFilter.ipcidr", "dns.fallbackFilter.domain", "geoXUrl.mmdb", "geoXUrl.asn",
        "geoXUrl.geoip", "geoXUrl.geosite", "app.testUrl", "network.appendSystemDns", "overrideDns"
    ]
    Instantiator {
        id: fields
        // Bound once the rig has published its root (and again for each new rig).
        model: ScreenRig.started ? probe.names : []
        ConfigField {
            required property string modelData
            field: modelData
        }
    }

    // Field name -> the value's JSON text.
    function snapshot() {
        const out = {}
        for (let i = 0; i < fields.count; ++i) {
            const f = fields.objectAt(i)
            out[f.field] = JSON.stringify(f.value === undefined ? null : f.value)
        }
        return out
    }
    function diff(a, b) {
        return probe.names.filter(n => a[n] !== b[n])
    }
    function value(snapshotValue, name) {
        return JSON.parse(snapshotValue[name])
    }
}
