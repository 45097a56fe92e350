// What the profiles screens decide on their own: the export's file name, the interval and URL checks
// of the edit sheet, the add dialog's check, the editor's import check, and the texts the screens
// carry in Chinese and English.

#include <gtest/gtest.h>

#include "app/profiles_screen.h"
#include "l10n/app_localizations.h"
#include "ui/app/profiles/editor/editor_importer.h"

using namespace varnel;

// Calls the free functions behind the profiles screens with literal inputs and compares the
// results, with no window, core or event loop set up. Most tests walk a table of cases and stream
// the input into the failure message, so a failing row names itself. The validators share one
// convention: they return the message to show, and an empty string means the input is accepted.
// The parsers and the decoder return an optional instead, where no value means refusal. The tests
// share no state, so their order doesn't matter.
TEST(ProfilesScreen, ExportNamesAreValidWindowsFileNamesEndingInYaml) {
    struct Case {
        const char* label;
        const char* name;
    } cases[] = {
        {"Office Plan", "Office Plan.yaml"},
        {"Varnel | 一区", "Varnel _ 一区.yaml"},
        {"a/b\\c:d*e?f\"g<h>i", "a_b_c_d_e_f_g_h_i.yaml"},
        {"tab\there", "tab_here.yaml"},
        {"ends with dots...", "ends with dots.yaml"},
        {"config.yaml", "config.yaml"},
        {"CONFIG.YAML", "CONFIG.yaml"},
        {"con", "_con.yaml"},
        {"COM1.backup", "_COM1.backup.yaml"},
        {"LPT9", "_LPT9.yaml"},
        {"COM10", "COM10.yaml"},
        {"|||", "___.yaml"},
        {"   ", "profile.yaml"},
        {"..", "profile.yaml"},
        {".yaml", "profile.yaml"},
    };
    // Each forbidden character becomes its own underscore, so "|||" gives "___" and not one. An
    // ending of .yaml in either case is replaced, not doubled. Device names get a leading
    // underscore even before an extension, while COM10 is left alone. A label with nothing left,
    // such as "..", falls back to "profile".
    for (const Case& c : cases) {
        EXPECT_EQ(profileExportFileName(QString::fromUtf8(c.label)), QString::fromUtf8(c.name)) << c.label;
    }
    // 205 is 200 characters of the label plus the five of ".yaml": the label is cut before the
    // ending is added, so a long name keeps its extension.
    const QString longName = profileExportFileName(QString(300, QLatin1Char('x')));
    EXPECT_EQ(longName.size(), 205);
    EXPECT_TRUE(longName.endsWith(QLatin1String(".yaml")));
}

TEST(ProfilesScreen, IntervalsAreWholeMinutesAboveZero) {
    struct Case {
        const char* text;
        std::optional<int> minutes;
    } cases[] = {
        {"1440", 1440},
        {" 5 ", 5},
        {"1", 1},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"ten", std::nullopt},
        {"", std::nullopt},
        {"+5", std::nullopt},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"１２", std::nullopt},
    };
    // 2147483647 is the largest 32-bit int; one more must give no value instead of wrapping to a
    // negative interval. Blanks around the number are dropped, but a sign or full-width digits are
    // refused.
    for (const Case& c : cases) {
        EXPECT_EQ(parseIntervalMinutes(QString::fromUtf8(c.text)), c.minutes) << c.text;
    }
    // Empty text has a message of its own, apart from text that doesn't parse.
    EXPECT_EQ(validateUpdateInterval(QString()),
              QStringLiteral("Please enter the auto update interval time"));
    EXPECT_EQ(validateUpdateInterval(QStringLiteral("0")),
              QStringLiteral("Please input a valid interval time format"));
    EXPECT_EQ(validateUpdateInterval(QStringLiteral("30")), QString());
}

TEST(ProfilesScreen, SubscriptionAddressesOnlyOverHttpOrHttps) {
    const QString invalidUrl = QStringLiteral("Please input a valid profile URL");
    struct Case {
        const char* url;
        bool valid;
    } cases[] = {
        {"https://sub.example.com/a?token=1", true},
        {"http://127.0.0.1:8080/x", true},
        {"ftp://files.example.com/a.yaml", false},
        {"file:///etc/passwd", false},
        {"HTTPS://sub.example.com", false},
        {"sub.example.com", false},
        {" https://a.example", false}, // the sheet stores the URL as typed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validateProfileUrl(QString::fromUtf8(c.url)), c.valid ? QString() : invalidUrl) << c.url;
    }
    EXPECT_EQ(validateProfileUrl(QString()), QStringLiteral("Please input the profile URL"));
    EXPECT_EQ(validateProfileName(QString()), QStringLiteral("Please input the profile name"));
    // Only an empty name is refused; a single blank counts as a name.
    EXPECT_EQ(validateProfileName(QStringLiteral(" ")), QString());

    // The add dialog: blanks around are ignored; share links of supported schemes pass.
    const QString invalidInput = QStringLiteral("Please enter a valid node link or subscription URL");
    // A null message stands for invalidInput and an empty one for acceptance, so the two must not
    // be swapped.
    struct Input {
        const char* text;
        const char* message;
    } inputs[] = {
        {"", "cannot be empty"},
        {"   ", "cannot be empty"},
        {"  https://sub.example.com/x  ", ""},
        {"vmess://eyJhZGQiOiJ4In0=", ""},
        {"ftp://files.example.com/a.yaml", nullptr},
        {"sub.example.com", nullptr},
        {"hello world", nullptr},
    };
    for (const Input& i : inputs) {
        EXPECT_EQ(validateImportInput(QString::fromUtf8(i.text)),
                  i.message ? QString::fromUtf8(i.message) : invalidInput)
            << i.text;
    }
    // The editor's import takes any URL the client knows by its scheme.
    EXPECT_EQ(validateEditorImportUrl(QString()), QStringLiteral("Value cannot be empty"));
    EXPECT_EQ(validateEditorImportUrl(QStringLiteral("example.com/x.js")),
              QStringLiteral("Value must be a URL"));
    EXPECT_EQ(validateEditorImportUrl(QStringLiteral("https://example.com/x.js")), QString());
}

TEST(ProfilesScreen, CarriedTextsInBothLanguages) {
    EXPECT_EQ(profilesText(ProfilesText::nodeImport, true), QStringLiteral("节点导入"));
    EXPECT_EQ(profilesText(ProfilesText::nodeImport, false), QStringLiteral("Node Import"));
    EXPECT_EQ(profilesText(ProfilesText::invalidSubscription, false),
              QStringLiteral("Notice: This profile is invalid. Please complete your purchase."));
    EXPECT_EQ(profilesText(ProfilesText::importLink, true), QStringLiteral("导入链接"));
    // An unknown key comes back as its own text.
    EXPECT_EQ(profilesText(QStringLiteral("modeWhitelist")), QStringLiteral("Whitelist"));
    EXPECT_EQ(profilesText(QStringLiteral("noSuchText")), QStringLiteral("noSuchText"));
    // The placeholder has to stay in the text, or QString::arg has nowhere to put its value.
    EXPECT_TRUE(profilesText(ProfilesText::urlUpdateFailed, false).contains(QLatin1String("%1")));
}

TEST(ProfilesScreen, EditorImportsOnlyUtf8Text) {
    EXPECT_EQ(ui::EditorImporter::decodeUtf8(QByteArray("a: 1\n")), QStringLiteral("a: 1\n"));
    EXPECT_EQ(ui::EditorImporter::decodeUtf8(QByteArray("\xe4\xb8\x80")), QStringLiteral("一"));
    // Empty input decodes to an empty string, which is a success and differs from no value.
    EXPECT_EQ(ui::EditorImporter::decodeUtf8(QByteArray()), QString());
    EXPECT_FALSE(ui::EditorImporter::decodeUtf8(QByteArray("\xff\xfe\x00a", 4)).has_value());
    // 0xC3 opens a two-byte sequence, so text cut off there is refused as a whole.
    EXPECT_FALSE(ui::EditorImporter::decodeUtf8(QByteArray("ok \xc3")).has_value());
}
