#pragma once
// The texts the override screens carry themselves (those of managed profiles and of the managed rule
// section), in Chinese when the interface language is Chinese, else in English.

#include <QString>

namespace varnel::ui {

enum class OverridesText {
    ruleOverride,
    advancedOverride,
    managedStandardDesc,
    managedScriptDesc,
    sectionStandardDesc,
    sectionScriptDesc,
    modeSaved,
    customSaved,
    customNeedsUrl,
    urlNotSavedHint,
    urlSavedHint,
    currentSource,
    modeOriginal,
    modeBlacklist,
    modeWhitelist,
    modeCustom,
    urlLabel,
    urlHint,
    saveUrl,
};

QString overridesText(OverridesText key, bool chinese);
// In the current interface language.
QString overridesText(OverridesText key);
// By the key's name ("ruleOverride", ...); "" for an unknown name.
QString overridesText(const QString& name);

} // namespace varnel::ui
