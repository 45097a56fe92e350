#!/usr/bin/env python3
"""Writes the named text accessors of AppLocalizations from the English catalogue.

Every plain key that screens or services read by name gets a QML property and a C++ getter of the
same name (a trailing "_" where the name is a C++ keyword). Keys read only under a composed name, keys
that no code reads, the argument-taking keys and `proxies` (written by hand) get none.

Usage: gen_accessors.py [--check]
"""

import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
CATALOGUE = ROOT / "src/l10n/catalogue/en.json"
HEADER = ROOT / "src/l10n/app_localizations.h"
BEGIN = "    // BEGIN generated accessors (scripts/l10n/gen_accessors.py)\n"
END = "    // END generated accessors\n"

# Read only under names composed from a value's name.
COMPOSED_ONLY = """global direct action_start action_view action_mode action_proxy action_tun tonalSpotScheme
fidelityScheme monochromeScheme neutralScheme vibrantScheme expressiveScheme contentScheme rainbowScheme
fruitSaladScheme restoreStrategy_compatible restoreStrategy_override expand shrink min tab list requestsDesc
connectionsDesc logsDesc""".split()

# Carried by every table, read by no code.
UNREAD = """about accessControl accessControlAllowDesc accessControlDesc accessControlNotAllowDesc
accessControlSettings action addedOriginRules adminAutoLaunch adminAutoLaunchDesc ago agree allApps allowBypass
allowBypassDesc app appAccessControl appDesc autoSetSystemDns blacklistMode cancelFilterSystemApp cancelSelectAll
checkError checking clearData clipboardExport clipboardImport color columns compatible compatibleDesc
confirmClearAllData confirmForceCrashCore contactMe coreConfigChangeDetected coreInfo country crashTest crashlytics
crashlyticsTip dataCollectionContent dataCollectionTip days defaultSort delaySort desc developerMode
developerModeEnableTip disclaimer disclaimerDesc discovery dnsHijacking en enableOverride exclude excludeDesc
expirationTime externalResources fileDesc filterSystemApp fontFamily fourColumns general generalDesc getOriginRules
icon iconConfiguration importFromURL init intelligentSelected internet ipv6InboundDesc ja just loadTest loading log
logsTest messageTest messageTestTip minutes mode months nameSort networkRequestException noIcon noNetworkApp noProxy
noProxyDesc oneColumn onlyOtherApps other otherContributors overrideDesc overrideInvalidTip overrideOriginRules
overwriteTypeCustom overwriteTypeCustomDesc pleaseInputAdminPassword pleaseUploadFile profileParseErrorDesc project
proxiesSetting proxyPort proxyPortDesc pruneCache qrcodeDesc regExp reload rename routeAddress routeAddressDesc
routeMode routeMode_bypassPrivate routeMode_config ru saveTip selected selectedCountTitle speedStatistics startVpn
stopVpn subRule systemApp systemFont themeDesc threeColumns toggle tools turnOff turnOn twoColumns
unableToUpdateCurrentProfileDesc unknown urlDesc view vpnConfigChangeDetected vpnDesc vpnSystemProxyDesc vpnTip
whitelistMode years zh_CN""".split()

HAND_WRITTEN = {"proxies"}

KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield
decltype default delete do double dynamic_cast else enum explicit export extern false float for friend goto if
inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public
register reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch
template this thread_local throw true try typedef typeid typename union unsigned using virtual void volatile
wchar_t while xor xor_eq final override import module signals slots emit""".split())


def accessor_keys(entries):
    skip = set(COMPOSED_ONLY) | set(UNREAD) | HAND_WRITTEN
    return [k for k, v in entries.items() if isinstance(v, str) and k not in skip]


def member(key):
    return key + "_" if key in KEYWORDS else key


def render(keys):
    lines = [BEGIN, "    // clang-format off\n"]
    for k in keys:
        lines.append(f"    Q_PROPERTY(QString {member(k)} READ {member(k)} NOTIFY languageChanged)\n")
    lines.append("\npublic:\n")
    for k in keys:
        lines.append(f'    QString {member(k)}() const {{ return text(QStringLiteral("{k}")); }}\n')
    lines.append("    // clang-format on\n")
    lines.append(END)
    return "".join(lines)


def main(argv):
    entries = json.loads(CATALOGUE.read_text(encoding="utf-8"))
    assert len(UNREAD) == 143, len(UNREAD)
    assert len(COMPOSED_ONLY) == 26, len(COMPOSED_ONLY)
    keys = accessor_keys(entries)
    header = HEADER.read_text(encoding="utf-8")
    start, end = header.index(BEGIN), header.index(END) + len(END)
    updated = header[:start] + render(keys) + header[end:]
    if "--check" in argv:
        if updated != header:
            print(f"{HEADER} accessors are out of date", file=sys.stderr)
            return 1
        print(f"{len(keys)} accessors up to date")
        return 0
    HEADER.write_text(updated, encoding="utf-8")
    print(f"{len(keys)} accessors written")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
