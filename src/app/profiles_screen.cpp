/*
 * Decides what the profiles screens need without a controller: export file names, form checks and
 * a small table of texts in two languages. The validators answer an empty string for good input
 * and otherwise a message, and the interval check relies on parseIntervalMinutes, so form and
 * parser accept the same input. The profilesText overloads form a chain: a name becomes an enum
 * value, the interface language picks the column and the enum value picks the row.
 */
#include "app/profiles_screen.h"

#include <QStringList>

#include <array>
#include <climits>

#include "common/text.h"
#include "l10n/app_localizations.h"
#include "pipeline/profile_import.h"

namespace varnel {

// The order of the steps matters, as each can expose a case for the next: replace, trim, cut, take
// off the extension, then check for device names. "a/b.yaml" becomes "a_b.yaml" and "con" becomes
// "_con.yaml".
QString profileExportFileName(const QString& label) {
    static const QString refused = QStringLiteral("<>:\"/\\|?*");
    QString name;
    name.reserve(label.size());
    for (const QChar c : label) {
        name += (c.unicode() < 0x20 || c.unicode() == 0x7F || refused.contains(c)) ? QLatin1Char('_') : c;
    }
    name = name.trimmed();
    // The cut comes before the loop below because it can leave a blank or dot as the new last
    // character.
    if (name.size() > 200) {
        name.truncate(200);
    }
    // Windows drops trailing dots and blanks, so a name would not come back as given.
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace())) {
        name.chop(1);
    }
    if (name.isEmpty()) {
        name = QStringLiteral("profile");
    }
    // A label that already carries the extension loses it here, so "home.yaml" does not become
    // "home.yaml.yaml". This can bare another blank or dot ("home .yaml") or leave nothing
    // (".yaml"), hence the second trim and fallback.
    if (name.endsWith(QLatin1String(".yaml"), Qt::CaseInsensitive)) {
        name.chop(5);
        while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace())) {
            name.chop(1);
        }
        if (name.isEmpty()) {
            name = QStringLiteral("profile");
        }
    }
    // Device names are reserved with any extension ("CON.yaml" opens the console).
    static const QStringList reserved{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL")};
    // The part before the first dot decides: "aux.old" gives the stem "AUX" and is escaped, while
    // "auxiliary" is left alone.
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    const bool numbered = stem.size() == 4 &&
                          (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
                          stem.at(3) >= QLatin1Char('0') && stem.at(3) <= QLatin1Char('9');
    if (reserved.contains(stem) || numbered) {
        name.prepend(QLatin1Char('_'));
    }
    return name + QStringLiteral(".yaml");
}

std::optional<int> parseIntervalMinutes(const QString& text) {
    const QString t = text.trimmed();
    // INT_MAX has ten digits, and any ten digits stay far below the qint64 limit, so the sum below
    // cannot overflow. Leading zeros count towards the ten.
    if (t.isEmpty() || t.size() > 10) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (const QChar c : t) {
        // Signs, points and inner blanks are refused here, and so are digits of other scripts,
        // which QChar::isDigit would accept.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    if (value < 1 || value > INT_MAX) {
        return std::nullopt;
    }
    return int(value);
}

namespace {

QString profilesCatalogue(const char* key) {
    return appLocalizations().text(QString::fromLatin1(key));
}

} // namespace

QString validateImportInput(const QString& text) {
    if (text.trimmed().isEmpty()) {
        return appLocalizations().textWithLabel(QStringLiteral("emptyTip"), QString()).trimmed();
    }
    if (ProfileImportStringExt::isSupportedProfileImportInput(text)) {
        return QString();
    }
    return profilesText(ProfilesText::invalidImportInput);
}

QString validateProfileName(const QString& text) {
    return text.isEmpty() ? profilesCatalogue("profileNameNullValidationDesc") : QString();
}

QString validateProfileUrl(const QString& text) {
    if (text.isEmpty()) {
        return profilesCatalogue("profileUrlNullValidationDesc");
    }
    return isSubscriptionUrl(text) ? QString() : profilesCatalogue("profileUrlInvalidValidationDesc");
}

QString validateUpdateInterval(const QString& text) {
    if (text.isEmpty()) {
        return profilesCatalogue("profileAutoUpdateIntervalNullValidationDesc");
    }
    // This asks whether there is a number, not what it is; the parser has already refused 0. A
    // text of blanks passes the check above and gets the invalid message here.
    return parseIntervalMinutes(text) ? QString()
                                      : profilesCatalogue("profileAutoUpdateIntervalInvalidValidationDesc");
}

QString validateEditorImportUrl(const QString& text) {
    const QString value = profilesCatalogue("value");
    if (text.isEmpty()) {
        return appLocalizations().textWithLabel(QStringLiteral("emptyTip"), value);
    }
    return isUrl(text) ? QString() : appLocalizations().textWithLabel(QStringLiteral("urlTip"), value);
}

QString profilesText(ProfilesText key, bool chinese) {
    struct Pair {
        const char* zh;
        const char* en;
    };
    // Rows are found by the enum's numeric value, so they must stand in the order of ProfilesText.
    // A %1 stays in the text for the caller to fill.
    static const std::array<Pair, 18> texts{{
        {"节点导入", "Node Import"},
        {"官方", "Official"},
        {"规则覆写", "Rule Override"},
        {"规则", "Rule"},
        {"读取中...", "Loading..."},
        {"原始规则", "Original Rules"},
        {"黑名单", "Blacklist"},
        {"白名单", "Whitelist"},
        {"自定义", "Custom"},
        {"提示：此配置无效，请完成购买。", "Notice: This profile is invalid. Please complete your purchase."},
        {"导入链接", "Import Link"},
        {"扫描订阅或单节点二维码", "Scan a subscription or single-node QR code"},
        {"导入订阅或单节点链接", "Import a subscription or single-node link"},
        {"直接上传配置文件", "Upload a profile file directly"},
        {"请输入有效的节点链接或订阅 URL", "Please enter a valid node link or subscription URL"},
        {"新链接下载失败，其他修改已保存，链接保持不变：%1",
         "The new URL could not be downloaded, so it was not saved; your other changes were saved: %1"},
        {"配置保存失败，请修改后重试：%1", "The profile could not be saved; nothing was changed: %1"},
        {"该文件不是 UTF-8 文本，未导入", "The file is not UTF-8 text and was not imported"},
    }};
    const Pair& pair = texts.at(std::size_t(key));
    return QString::fromUtf8(chinese ? pair.zh : pair.en);
}

QString profilesText(ProfilesText key) {
    return profilesText(key, appLocalizations().localeName().startsWith(QLatin1String("zh")));
}

QString profilesText(const QString& name) {
    // The position in this list is cast straight to ProfilesText, so the order must follow the
    // enum: "rule" has index 3, as has ProfilesText::rule.
    static const QStringList names{QStringLiteral("nodeImport"),
                                   QStringLiteral("official"),
                                   QStringLiteral("ruleOverride"),
                                   QStringLiteral("rule"),
                                   QStringLiteral("loading"),
                                   QStringLiteral("modeOriginal"),
                                   QStringLiteral("modeBlacklist"),
                                   QStringLiteral("modeWhitelist"),
                                   QStringLiteral("modeCustom"),
                                   QStringLiteral("invalidSubscription"),
                                   QStringLiteral("importLink"),
                                   QStringLiteral("qrCodeSubtitle"),
                                   QStringLiteral("urlSubtitle"),
                                   QStringLiteral("fileSubtitle"),
                                   QStringLiteral("invalidImportInput"),
                                   QStringLiteral("urlUpdateFailed"),
                                   QStringLiteral("saveFailed")};
    const qsizetype index = names.indexOf(name);
    return index < 0 ? name : profilesText(ProfilesText(index));
}

} // namespace varnel
