/*
 * Holds the geo-file table and the bilingual texts, with lookups that scan them in order. The
 * two-language texts are chosen through isChinese(), which asks AppLocalizations anew on each
 * call, so nothing here needs resetting when the language changes. Both tables are constant, and a
 * lookup that finds nothing raises no error: it gives no item, or the name asked for.
 */
#include "app/config_screens.h"

#include "l10n/app_localizations.h"

namespace varnel::config_screens {

namespace {

struct Bilingual {
    const char* name;
    const char* chinese;
    const char* english;
};

// Names are compared as Latin-1, so they stay plain ASCII, while both texts are decoded as UTF-8.
// If two entries shared a name, the first would win.
constexpr Bilingual kResources[] = {
    {"installAction", "安装本地核心", "Install Core"},
    {"useBundledAction", "恢复内置", "Use Bundled"},
    {"sourceBundled", "来源：内置核心", "Source: Bundled core"},
    {"sourceInstalled", "来源：自定义已安装核心", "Source: Installed custom core"},
    {"compatibilityHint", "请选择兼容的 OrvaneCore / VarnelCore 可执行文件，官方 Tovalo 二进制不能直接替换。",
     "Select a compatible OrvaneCore / VarnelCore executable. Official Tovalo binaries are not drop-in "
     "compatible."},
    {"pathLabel", "路径", "Path"},
    {"versionLabel", "版本", "Version"},
    {"buildTimeLabel", "构建时间", "Build Time"},
    {"versionPending", "版本信息将在核心重启后显示", "Version info will appear after the core restarts"},
    {"installedMessage", "核心已安装并重启", "Core installed and restarted"},
    {"restoredMessage", "已恢复为内置核心", "Bundled core restored"},
    // Deleting the user's core cannot be undone: the question asked before it.
    {"confirmUseBundled", "将删除已安装的自定义核心，并使用内置核心重启。确定继续吗？",
     "The installed custom core will be deleted and the core restarted with the bundled one. Continue?"},
};

} // namespace

// Built on the first call and kept until the process ends, so callers may hold on to the
// reference.
const QList<GeoItem>& geoItems() {
    static const QList<GeoItem> items = {
        {QStringLiteral("GEOIP"), QStringLiteral("geoip"), QStringLiteral("GEOIP.dat")},
        {QStringLiteral("GEOSITE"), QStringLiteral("geosite"), QStringLiteral("GEOSITE.dat")},
        {QStringLiteral("MMDB"), QStringLiteral("mmdb"), QStringLiteral("GEOIP.metadb")},
        {QStringLiteral("ASN"), QStringLiteral("asn"), QStringLiteral("ASN.mmdb")},
    };
    return items;
}

// The match is exact and case-sensitive: "MMDB" gives the item whose file is GEOIP.metadb, while
// "mmdb" gives nothing, being its key and not its label.
std::optional<GeoItem> geoItem(const QString& label) {
    for (const GeoItem& item : geoItems()) {
        if (item.label == label) {
            return item;
        }
    }
    return std::nullopt;
}

// Only the prefix counts, so zh_CN and zh_TW both get the same Chinese texts.
bool isChinese() {
    return AppLocalizations::instance().localeName().startsWith(QStringLiteral("zh"));
}

QString geoUpdateHint() {
    return isChinese() ? QStringLiteral("如果更新失败，请先开启代理后再重试。")
                       : QStringLiteral("If the update fails, enable the proxy first and try again.");
}

QString noCoreAnswer() {
    return isChinese() ? QStringLiteral("核心没有应答，更新未完成。")
                       : QStringLiteral("The core did not answer; nothing was updated.");
}

QString resourcesText(const QString& name) {
    for (const Bilingual& text : kResources) {
        if (name == QLatin1String(text.name)) {
            return QString::fromUtf8(isChinese() ? text.chinese : text.english);
        }
    }
    return name;
}

} // namespace varnel::config_screens
