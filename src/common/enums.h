#pragma once
// The client's enumerations. Each value's index is its position; the stored text is the value name
// unless the enumeration gives its own table of stored texts (EnumStoredTexts below).
//
// Every enumeration is declared through VARNEL_ENUM, which also records its value names, so that
// the name, stored text, text form ("LogLevel.error") and parsing come from one generic table
// instead of a switch per enumeration:
//
//   enumName(LogLevel::error)            -> "error"
//   enumStored(DnsMode::fakeIp)          -> "fake-ip"
//   enumToString(LogLevel::error)        -> "LogLevel.error"   (toQString for Qt)
//   enumFromStored<DnsMode>("fake-ip")   -> DnsMode::fakeIp    (nullopt on unknown text)
//   parseEnum<DnsMode>("fakeIp")         -> throws EnumParseError
//
// JSON: to_json/from_json are provided for every enumeration (found by ADL from nlohmann), writing
// the stored text and failing with EnumParseError on an unknown text; an enumeration with a
// fallback value (FindProcessMode) reads anything unknown as that value instead.
//
// A trailing underscore in a declared value (ChipType::delete_) only avoids a C++ keyword; it is not
// part of the value name.

#include <QHashFunctions>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace varnel {

// Specialised by VARNEL_ENUM: typeName and names (value names in index order).
template <typename E> struct EnumTraits;

// Specialise for an enumeration whose stored (JSON, wire, configuration) texts differ from its names.
template <typename E> struct EnumStoredTexts;

// Specialise for an enumeration that reads an unknown stored text as a fixed value.
template <typename E> struct EnumFallback;

template <typename E>
concept VarnelEnum = std::is_enum_v<E> && requires {
    EnumTraits<E>::typeName;
    EnumTraits<E>::names;
};

// Raised when a text does not name a value of the enumeration.
class EnumParseError : public std::invalid_argument {
public:
    EnumParseError(std::string_view typeName, std::string_view text);
};

namespace enum_detail {

constexpr bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

constexpr std::size_t countNames(std::string_view list) {
    std::size_t n = 1;
    for (char c : list) {
        if (c == ',') {
            ++n;
        }
    }
    return n;
}

template <std::size_t N> constexpr std::array<std::string_view, N> splitNames(std::string_view list) {
    std::array<std::string_view, N> out{};
    std::size_t index = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || list[i] == ',') {
            std::string_view part = list.substr(start, i - start);
            while (!part.empty() && isSpace(part.front())) {
                part.remove_prefix(1);
            }
            while (!part.empty() && isSpace(part.back())) {
                part.remove_suffix(1);
            }
            if (!part.empty() && part.back() == '_') {
                part.remove_suffix(1);
            }
            out[index++] = part;
            start = i + 1;
        }
    }
    return out;
}

template <typename E> constexpr bool hasStoredTexts = requires {
    EnumStoredTexts<E>::texts;
};
template <typename E> constexpr bool hasFallback = requires {
    EnumFallback<E>::value;
};

} // namespace enum_detail

// ---- Generic operations -------------------------------------------------------------------------

template <VarnelEnum E> constexpr std::size_t enumCount() {
    return EnumTraits<E>::names.size();
}

template <VarnelEnum E> constexpr int enumIndex(E value) {
    return static_cast<int>(value);
}

template <VarnelEnum E> constexpr std::string_view enumTypeName() {
    return EnumTraits<E>::typeName;
}

// All values in index order.
template <VarnelEnum E> constexpr std::array<E, EnumTraits<E>::names.size()> enumValues() {
    std::array<E, EnumTraits<E>::names.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<E>(i);
    }
    return out;
}

template <VarnelEnum E> constexpr std::optional<E> enumFromIndex(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= enumCount<E>()) {
        return std::nullopt;
    }
    return static_cast<E>(index);
}

template <VarnelEnum E> constexpr std::string_view enumName(E value) {
    return EnumTraits<E>::names[static_cast<std::size_t>(value)];
}

// The text a value is stored or sent under: its name unless the enumeration has a table of its own.
template <VarnelEnum E> constexpr std::string_view enumStored(E value) {
    if constexpr (enum_detail::hasStoredTexts<E>) {
        return EnumStoredTexts<E>::texts[static_cast<std::size_t>(value)];
    } else {
        return enumName(value);
    }
}

// Exact, case-sensitive lookup by value name.
template <VarnelEnum E> constexpr std::optional<E> enumFromName(std::string_view name) {
    for (std::size_t i = 0; i < enumCount<E>(); ++i) {
        if (EnumTraits<E>::names[i] == name) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

// Exact, case-sensitive lookup by stored text. An unknown text gives the enumeration's fallback
// value when it has one, otherwise nullopt.
template <VarnelEnum E> constexpr std::optional<E> enumFromStored(std::string_view text) {
    for (std::size_t i = 0; i < enumCount<E>(); ++i) {
        if (enumStored(static_cast<E>(i)) == text) {
            return static_cast<E>(i);
        }
    }
    if constexpr (enum_detail::hasFallback<E>) {
        return EnumFallback<E>::value;
    } else {
        return std::nullopt;
    }
}

// Reads a stored text; an unknown text throws EnumParseError (or gives the fallback value).
template <VarnelEnum E> E parseEnum(std::string_view text) {
    if (auto v = enumFromStored<E>(text)) {
        return *v;
    }
    throw EnumParseError(enumTypeName<E>(), text);
}

template <VarnelEnum E> E parseEnum(const QString& text) {
    const std::string s = text.toStdString();
    return parseEnum<E>(std::string_view(s));
}

template <VarnelEnum E> std::optional<E> enumFromName(const QString& name) {
    const std::string s = name.toStdString();
    return enumFromName<E>(std::string_view(s));
}

template <VarnelEnum E> std::optional<E> enumFromStored(const QString& text) {
    const std::string s = text.toStdString();
    return enumFromStored<E>(std::string_view(s));
}

// Literal texts would otherwise be ambiguous between the std::string_view and QString forms.
template <VarnelEnum E> E parseEnum(const char* text) {
    return parseEnum<E>(std::string_view(text));
}
template <VarnelEnum E> constexpr std::optional<E> enumFromName(const char* name) {
    return enumFromName<E>(std::string_view(name));
}
template <VarnelEnum E> constexpr std::optional<E> enumFromStored(const char* text) {
    return enumFromStored<E>(std::string_view(text));
}
template <VarnelEnum E> E parseEnum(const std::string& text) {
    return parseEnum<E>(std::string_view(text));
}
template <VarnelEnum E> constexpr std::optional<E> enumFromName(const std::string& name) {
    return enumFromName<E>(std::string_view(name));
}
template <VarnelEnum E> constexpr std::optional<E> enumFromStored(const std::string& text) {
    return enumFromStored<E>(std::string_view(text));
}

// The text form: enumeration name, a full stop and the value name ("LogLevel.error").
template <VarnelEnum E> std::string enumToString(E value) {
    std::string out(enumTypeName<E>());
    out += '.';
    out += enumName(value);
    return out;
}

template <VarnelEnum E> QString toQString(E value) {
    return QString::fromStdString(enumToString(value));
}

template <VarnelEnum E> QString enumNameQ(E value) {
    const auto n = enumName(value);
    return QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size()));
}

template <VarnelEnum E> QString enumStoredQ(E value) {
    const auto n = enumStored(value);
    return QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size()));
}

namespace enum_detail {

template <typename Json, typename E> void writeJson(Json& j, E value) {
    j = std::string(enumStored(value));
}

template <typename Json, typename E> void readJson(const Json& j, E& value) {
    if (j.is_string()) {
        const auto& s = j.template get_ref<const typename Json::string_t&>();
        value = parseEnum<E>(std::string_view(s));
        return;
    }
    if constexpr (hasFallback<E>) {
        if (!j.is_null()) {
            value = EnumFallback<E>::value;
            return;
        }
    }
    throw EnumParseError(enumTypeName<E>(), j.dump());
}

} // namespace enum_detail

// Declares `enum class Name { values... }` with its name table and JSON conversion. The per-type
// to_json/from_json templates are more specialised than nlohmann's integer conversion of enums, so
// they win overload resolution.
#define VARNEL_ENUM(Name, ...)                                                                               \
    enum class Name { __VA_ARGS__ };                                                                         \
    template <> struct EnumTraits<Name> {                                                                    \
        static constexpr std::string_view typeName = #Name;                                                  \
        static constexpr auto names =                                                                        \
            ::varnel::enum_detail::splitNames<::varnel::enum_detail::countNames(#__VA_ARGS__)>(              \
                #__VA_ARGS__);                                                                               \
    };                                                                                                       \
    template <typename Json> void to_json(Json& j, const Name& value) {                                      \
        ::varnel::enum_detail::writeJson(j, value);                                                          \
    }                                                                                                        \
    template <typename Json> void from_json(const Json& j, Name& value) {                                    \
        ::varnel::enum_detail::readJson(j, value);                                                           \
    }

// ---- Enumerations of the core configuration and the core protocol ---------------------------------

VARNEL_ENUM(Mode, rule, global, direct)
VARNEL_ENUM(LogLevel, debug, info, warning, error, silent)
VARNEL_ENUM(FindProcessMode, always, off)
VARNEL_ENUM(GeodataLoader, standard, memconservative)
VARNEL_ENUM(ExternalControllerStatus, close, open)
VARNEL_ENUM(TunStack, gvisor, system, mixed)
VARNEL_ENUM(DnsMode, normal, fakeIp, redirHost, hosts)
VARNEL_ENUM(RouteMode, bypassPrivate, config)
VARNEL_ENUM(GroupType, Selector, URLTest, Fallback, LoadBalance, Relay)
VARNEL_ENUM(CoreEventType, log, delay, request, loaded, crash)
VARNEL_ENUM(ActionMethod, message, initKestrix, getIsInit, forceGc, shutdown, validateConfig, updateConfig,
            getConfig, getProxies, changeProxy, getTraffic, getTotalTraffic, resetTraffic, asyncTestDelay,
            getConnections, closeConnections, resetConnections, closeConnection, getExternalProviders,
            getExternalProvider, updateGeoData, updateExternalProvider, sideLoadExternalProvider, startLog,
            stopLog, startListener, stopListener, getCountryCode, getMemory, getCoreVersion, crash,
            setupConfig, deleteFile, setState, startTun, stopTun, getRunTime, updateDns, getAndroidVpnOptions,
            getCurrentProfileName)
VARNEL_ENUM(ResultType, success, error)
VARNEL_ENUM(AuthorizeCode, none, success, error)
VARNEL_ENUM(WindowsHelperServiceStatus, none, presence, running)
VARNEL_ENUM(CoreStatus, connecting, connected, disconnected)

// ---- Enumerations of settings, profiles and rules ------------------------------------------------

VARNEL_ENUM(DashboardWidget, networkSpeed, outboundModeV2, outboundMode, trafficUsage, networkDetection,
            tunButton, vpnButton, systemProxyButton, intranetIp, memoryInfo)
VARNEL_ENUM(HotAction, start, view, mode, proxy, tun)
VARNEL_ENUM(KeyboardModifier, alt, capsLock, control, fn, meta, shift)
// A binding's modifiers are kept in a QSet. The hash lives with the type so that every file hashes
// modifiers alike: a file that did not see it would fall back to std::hash and look a modifier up in
// another bucket than the one the file that filled the set put it in.
inline std::size_t qHash(KeyboardModifier modifier, std::size_t seed = 0) {
    return ::qHash(static_cast<int>(modifier), seed);
}
VARNEL_ENUM(ProxiesType, tab, list)
VARNEL_ENUM(ProxiesSortType, none, delay, name)
VARNEL_ENUM(ProxiesLayout, loose, standard, tight)
VARNEL_ENUM(ProxyCardType, expand, shrink, min)
VARNEL_ENUM(ProxiesIconStyle, none, standard, icon)
VARNEL_ENUM(AccessControlMode, acceptSelected, rejectSelected)
VARNEL_ENUM(AccessSortType, none, name, time)
VARNEL_ENUM(RestoreStrategy, compatible, override)
VARNEL_ENUM(RestoreOption, all, onlyProfiles)
VARNEL_ENUM(OverwriteType, standard, script)
VARNEL_ENUM(RuleScene, added, disabled, custom)
VARNEL_ENUM(ProfileType, file, url)
VARNEL_ENUM(Language, yaml, javaScript, json)

// ---- Enumerations of the view and of coordination ------------------------------------------------

VARNEL_ENUM(PageLabel, dashboard, account, proxies, profiles, tools, logs, requests, resources, connections)
VARNEL_ENUM(NavigationItemMode, mobile, desktop, more)
VARNEL_ENUM(ViewMode, mobile, laptop, desktop)
VARNEL_ENUM(SupportPlatform, Windows, MacOS, Linux, Android)
VARNEL_ENUM(TrafficUnit, B, KB, MB, GB, TB)
VARNEL_ENUM(ChipType, action, delete_)
VARNEL_ENUM(CommonCardType, plain, filled)
VARNEL_ENUM(QueryTag, proxies)
VARNEL_ENUM(LoadingTag, profiles, backup_restore, proxies)
VARNEL_ENUM(HomeBackAction, popNested, handleExit)
VARNEL_ENUM(FunctionTag, updateConfig, updateStatus, updateGroups, applyProfile, savePreferences, changeProxy,
            checkIp, handleWill, updateDelay, autoLaunch, renderPause, logs, requests, loadedProvider)

// ---- Stored texts that differ from the value names -----------------------------------------------

template <> struct EnumStoredTexts<DnsMode> {
    static constexpr std::array<std::string_view, 4> texts{"normal", "fake-ip", "redir-host", "hosts"};
};

// ExternalControllerStatus is stored as the address it carries ("external-controller").
template <> struct EnumStoredTexts<ExternalControllerStatus> {
    static constexpr std::array<std::string_view, 2> texts{"", "127.0.0.1:9090"};
};

// The core's process lookup: any text the client does not know reads as always.
template <> struct EnumFallback<FindProcessMode> {
    static constexpr FindProcessMode value = FindProcessMode::always;
};

static_assert(EnumStoredTexts<DnsMode>::texts.size() == enumCount<DnsMode>());
static_assert(EnumStoredTexts<ExternalControllerStatus>::texts.size() ==
              enumCount<ExternalControllerStatus>());
static_assert(enumCount<ActionMethod>() == 40);
static_assert(enumCount<FunctionTag>() == 14);
static_assert(enumName(ChipType::delete_) == "delete");

// ---- Data the values carry -----------------------------------------------------------------------

// The address ExternalControllerStatus carries: empty when closed.
constexpr std::string_view externalControllerText(ExternalControllerStatus status) {
    return enumStored(status);
}

// ResultType is sent as the code of a core reply: 0 for success, -1 for error.
constexpr int resultTypeCode(ResultType type) {
    return type == ResultType::success ? 0 : -1;
}
std::optional<ResultType> resultTypeFromCode(long long code);

// GroupType in proxy-group entries of the configuration uses the format's keywords ("select", ...).
std::string_view groupTypeKeyword(GroupType type);
std::optional<GroupType> groupTypeFromKeyword(std::string_view keyword);

namespace GroupTypeExtension {
// URLTest and Fallback: the core computes the current choice of these groups.
constexpr bool isComputedSelected(GroupType type) {
    return type == GroupType::URLTest || type == GroupType::Fallback;
}
// The value names in index order; an entry of the core's proxy list with one of these types is a group.
const std::array<std::string_view, 5>& valueList();
} // namespace GroupTypeExtension

namespace LogLevelExt {
// The opaque ARGB colour of a level in the log list, or none for the default text colour (info).
std::optional<std::uint32_t> color(LogLevel level);
} // namespace LogLevelExt

// The platform this client runs on.
inline constexpr SupportPlatform currentPlatform = SupportPlatform::Windows;

// A dashboard tile's grid cell: the number of dashboard columns it spans (its height follows its
// content). Each tile has its own constant cell; cells are told apart by identity, not by value,
// since several tiles span the same number of columns.
struct DashboardGridItem {
    int columns;
};

const DashboardGridItem& dashboardGridItem(DashboardWidget widget);
std::span<const SupportPlatform> dashboardPlatforms(DashboardWidget widget);
// True when the tile is offered on the platform (vpnButton is never offered on Windows).
bool isDashboardWidgetSupported(DashboardWidget widget, SupportPlatform platform = currentPlatform);
// The tile whose constant grid cell this is; none for a cell that is not one of them.
std::optional<DashboardWidget> getDashboardWidget(const DashboardGridItem& item);

// The toolkit's physical key codes that count as the modifier: 0x70000 + the USB HID usage of
// each key; Fn has no HID usage and is the toolkit code 0x12.
std::span<const std::uint32_t> physicalKeys(KeyboardModifier modifier);

} // namespace varnel
