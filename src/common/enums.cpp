/*
 * Supplies the run-time lookups that go with the enumerations: reply codes, group keywords, log
 * colours, dashboard tiles and modifier keys. Keywords and tiles sit in tables whose row number is
 * the enumerator's index, so the forward lookup indexes directly, unchecked, and the reverse one
 * scans. The static assertions compare table lengths only; row order has to be kept by hand.
 */
#include "common/enums.h"

namespace varnel {

// Builds a message such as "fakeIp is not a value of DnsMode".
EnumParseError::EnumParseError(std::string_view typeName, std::string_view text)
    : std::invalid_argument(std::string(text) + " is not a value of " + std::string(typeName)) {}

// Any other code gives none, so a caller can tell an unknown reply from an error.
std::optional<ResultType> resultTypeFromCode(long long code) {
    if (code == 0) {
        return ResultType::success;
    }
    if (code == -1) {
        return ResultType::error;
    }
    return std::nullopt;
}

namespace {
// Follows GroupType's order: LoadBalance has index 3 and so gives "load-balance".
constexpr std::array<std::string_view, 5> kGroupKeywords{"select", "url-test", "fallback", "load-balance",
                                                         "relay"};
static_assert(kGroupKeywords.size() == enumCount<GroupType>());
} // namespace

std::string_view groupTypeKeyword(GroupType type) {
    return kGroupKeywords[static_cast<std::size_t>(type)];
}

// The match is exact: "select" gives Selector, while the value name "Selector" gives none.
std::optional<GroupType> groupTypeFromKeyword(std::string_view keyword) {
    for (std::size_t i = 0; i < kGroupKeywords.size(); ++i) {
        if (kGroupKeywords[i] == keyword) {
            return static_cast<GroupType>(i);
        }
    }
    return std::nullopt;
}

const std::array<std::string_view, 5>& GroupTypeExtension::valueList() {
    return EnumTraits<GroupType>::names;
}

std::optional<std::uint32_t> LogLevelExt::color(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return 0xFFBDBDBDu; // grey 400
    case LogLevel::info:
        return std::nullopt; // the default text colour
    case LogLevel::warning:
        return 0xFFFF950Du; // orange A200 darkened by 10 points of lightness
    case LogLevel::error:
        return 0xFFFF5252u; // red A200
    case LogLevel::silent:
        return 0xFF616161u; // grey 700
    }
    // Reached only by a number cast to LogLevel that is no enumerator.
    return std::nullopt;
}

namespace {
using SP = SupportPlatform;
constexpr std::array<SP, 4> kAllPlatforms{SP::Windows, SP::MacOS, SP::Linux, SP::Android};
constexpr std::array<SP, 3> kDesktopPlatforms{SP::Linux, SP::MacOS, SP::Windows};
constexpr std::array<SP, 1> kAndroidOnly{SP::Android};

// The span owns nothing, so it must view arrays that live as long as the table.
struct WidgetData {
    DashboardGridItem item;
    std::span<const SP> platforms;
};

// One constant cell per tile, in index order; getDashboardWidget relies on their addresses.
const std::array<WidgetData, 10> kWidgets{{
    {{8}, kAllPlatforms},     // networkSpeed
    {{8}, kAllPlatforms},     // outboundModeV2
    {{4}, kAllPlatforms},     // outboundMode
    {{4}, kAllPlatforms},     // trafficUsage
    {{4}, kAllPlatforms},     // networkDetection
    {{4}, kDesktopPlatforms}, // tunButton
    {{4}, kAndroidOnly},      // vpnButton
    {{4}, kDesktopPlatforms}, // systemProxyButton
    {{4}, kAllPlatforms},     // intranetIp
    {{4}, kAllPlatforms},     // memoryInfo
}};
static_assert(kWidgets.size() == enumCount<DashboardWidget>());

// In each pair the left key comes first and the right one is four higher.
constexpr std::array<std::uint32_t, 2> kAltKeys{0x700E2, 0x700E6};
constexpr std::array<std::uint32_t, 1> kCapsLockKeys{0x70039};
constexpr std::array<std::uint32_t, 2> kControlKeys{0x700E0, 0x700E4};
constexpr std::array<std::uint32_t, 1> kFnKeys{0x12};
constexpr std::array<std::uint32_t, 2> kMetaKeys{0x700E3, 0x700E7};
constexpr std::array<std::uint32_t, 2> kShiftKeys{0x700E1, 0x700E5};
} // namespace

// Keep the reference rather than a copy: getDashboardWidget recognises only the table's own cells.
const DashboardGridItem& dashboardGridItem(DashboardWidget widget) {
    return kWidgets[static_cast<std::size_t>(widget)].item;
}

std::span<const SupportPlatform> dashboardPlatforms(DashboardWidget widget) {
    return kWidgets[static_cast<std::size_t>(widget)].platforms;
}

bool isDashboardWidgetSupported(DashboardWidget widget, SupportPlatform platform) {
    for (SupportPlatform p : dashboardPlatforms(widget)) {
        if (p == platform) {
            return true;
        }
    }
    return false;
}

std::optional<DashboardWidget> getDashboardWidget(const DashboardGridItem& item) {
    for (std::size_t i = 0; i < kWidgets.size(); ++i) {
        // Compares addresses because widths repeat: networkSpeed and outboundModeV2 both span 8
        // columns. A copied cell matches no row.
        if (&kWidgets[i].item == &item) {
            return static_cast<DashboardWidget>(i);
        }
    }
    return std::nullopt;
}

// The spans view static constants and stay valid for the whole run; a value outside the
// enumeration gives an empty one.
std::span<const std::uint32_t> physicalKeys(KeyboardModifier modifier) {
    switch (modifier) {
    case KeyboardModifier::alt:
        return kAltKeys;
    case KeyboardModifier::capsLock:
        return kCapsLockKeys;
    case KeyboardModifier::control:
        return kControlKeys;
    case KeyboardModifier::fn:
        return kFnKeys;
    case KeyboardModifier::meta:
        return kMetaKeys;
    case KeyboardModifier::shift:
        return kShiftKeys;
    }
    return {};
}

} // namespace varnel
