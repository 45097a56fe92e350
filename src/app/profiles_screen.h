#pragma once
// What the profiles screens decide without the controller: the export file name, the checks of the
// add and edit forms, and the texts the screens carry themselves (Chinese under a Chinese interface,
// else English) rather than take from the catalogue.

#include <QString>

#include <optional>

namespace varnel {

// The file name an export proposes: the label with every character Windows refuses in a file name
// ("<>:\"/\\|?*" and control characters) replaced by "_", blanks and dots trimmed from the end,
// reserved device names ("CON", "NUL", "COM1", ...) escaped, at most 200 characters, ending in ".yaml".
QString profileExportFileName(const QString& label);

// The minutes of an interval text: a whole decimal number from 1 to 2^31 - 1 (blanks around it
// ignored); none for anything else.
std::optional<int> parseIntervalMinutes(const QString& text);

// Messages of the forms; the empty text when the input is fine.
// Add profile: a subscription URL (http or https) or a share link of a supported scheme.
QString validateImportInput(const QString& text);
// Edit profile: the name, the subscription URL, the automatic-update interval.
QString validateProfileName(const QString& text);
QString validateProfileUrl(const QString& text);
QString validateUpdateInterval(const QString& text);
// The editor's import from a URL (the catalogue's "Value" messages).
QString validateEditorImportUrl(const QString& text);

enum class ProfilesText {
    nodeImport,
    official,
    ruleOverride,
    rule,
    loading,
    modeOriginal,
    modeBlacklist,
    modeWhitelist,
    modeCustom,
    invalidSubscription,
    importLink,
    qrCodeSubtitle,
    urlSubtitle,
    fileSubtitle,
    invalidImportInput,
    // Mends of the edit sheet: a failed download after a URL change, a failed save of new text.
    urlUpdateFailed,
    saveFailed,
    // The editor's import of a file that is not UTF-8 text.
    notUtf8Text,
};

QString profilesText(ProfilesText key, bool chinese);
// In the current interface language.
QString profilesText(ProfilesText key);
// The same by name ("nodeImport", ...) for the screens; the name itself when unknown.
QString profilesText(const QString& name);

} // namespace varnel
