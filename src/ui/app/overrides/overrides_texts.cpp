/*
 * Keeps the override screens' own texts in Chinese and English in one table and looks them up by
 * enum key or by name. The row number is the key's numeric value, so the table and the
 * OverridesText enum must keep the same order. A name is first turned into a key, and the key is
 * then read in the interface language unless the caller states one.
 */
#include "ui/app/overrides/overrides_texts.h"

#include <array>

#include "l10n/app_localizations.h"

namespace varnel::ui {

namespace {

// One text: the name used for lookup from QML, then its Chinese and English wording.
struct Pair {
    const char* name;
    const char* zh;
    const char* en;
};

// Built once on first use and returned by reference. The size is part of the type: an extra row
// does not compile, but a missing one leaves null pointers at the end, so change the number
// together with the rows.
const std::array<Pair, 19>& pairs() {
    static const std::array<Pair, 19> texts{{
        {"ruleOverride", "规则覆写", "Rule Override"},
        {"advancedOverride", "高级覆写", "Advanced Override"},
        {"managedStandardDesc",
         "上方的规则覆写会在标准模式下优先生效，同时尽量保留原订阅后续分流 rules，这里用于补充附加 rules。",
         "The rule override above stays active in standard mode and keeps the original downstream rules "
         "when possible. Use this area for extra appended rules."},
        {"managedScriptDesc", "脚本覆写优先级更高，切回标准后上方的规则覆写才会继续生效。",
         "Script override takes priority. Switch back to standard mode to use the rule override above."},
        {"sectionStandardDesc",
         "黑名单、白名单和自定义规则会优先匹配，并尽量保留原订阅后续分流 "
         "rules；自定义需先保存规则地址后才会生效。",
         "Blacklist, whitelist, and custom rules take priority while preserving the original downstream "
         "rules when possible. Custom rules take effect only after you save a valid rule URL."},
        {"sectionScriptDesc", "脚本覆写优先级更高，切回标准后这里才会继续生效。",
         "Script override takes priority. Switch back to standard mode to use this section."},
        {"modeSaved", "规则模式已保存", "Rule mode saved"},
        {"customSaved", "自定义规则已保存并开始生效", "Custom rules saved and applied."},
        {"customNeedsUrl", "请先输入并保存自定义规则地址，保存后才会启用自定义规则。",
         "Enter and save a custom rule URL before custom rules can take effect."},
        {"urlNotSavedHint", "请输入可用的规则地址并点击保存，保存后才会开始使用自定义规则。",
         "Enter a valid rule URL and save it before custom rules are applied."},
        {"urlSavedHint", "当前自定义地址已保存，同步订阅后会自动沿用这份规则。",
         "The saved custom URL will keep being reused after future subscription syncs."},
        {"currentSource", "当前规则源", "Current rule source"},
        {"modeOriginal", "原始规则", "Original Rules"},
        {"modeBlacklist", "黑名单", "Blacklist"},
        {"modeWhitelist", "白名单", "Whitelist"},
        {"modeCustom", "自定义", "Custom"},
        {"urlLabel", "自定义规则地址", "Custom rule URL"},
        {"urlHint", "输入你自己的 YAML、JSON 或纯文本规则地址",
         "Enter your own YAML, JSON, or plain-text rule source"},
        {"saveUrl", "保存地址", "Save URL"},
    }};
    return texts;
}

bool chineseInterface() {
    // A prefix test, so "zh" and "zh_CN" both count as Chinese; other locales get English.
    return appLocalizations().localeName().startsWith(QLatin1String("zh"));
}

} // namespace

QString overridesText(OverridesText key, bool chinese) {
    // at() throws for a key beyond the last row instead of reading past the table.
    const Pair& pair = pairs().at(std::size_t(key));
    return QString::fromUtf8(chinese ? pair.zh : pair.en);
}

QString overridesText(OverridesText key) {
    return overridesText(key, chineseInterface());
}

QString overridesText(const QString& name) {
    for (std::size_t i = 0; i < pairs().size(); ++i) {
        if (name == QLatin1String(pairs()[i].name)) {
            // The index doubles as the key: "modeSaved" is found at 6, becomes OverridesText(6)
            // and reads row 6 again for the wording.
            return overridesText(OverridesText(i));
        }
    }
    return QString();
}

} // namespace varnel::ui
