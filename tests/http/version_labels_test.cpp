// Version texts, the client user agent, profile labels from headers and unique labels in a list.

#include "bridge/http/version.h"
#include "bridge/profile/profile_labels.h"
#include "common/errors.h"
#include "test_support.h"

using namespace varnel;

// Pins the exact output of string and list helpers, with no server or event loop involved. Most
// checks walk a table of inputs and expected results, so a changed rule shows up as a failing row.
// The version checks build texts from package parts, first for display and then inside the user
// agent. The label checks start with the counting step on its own and end with adding a profile to
// a list, where the same numbering settles conflicts by label and id.
TEST(VersionTexts, FullAndDisplayVersions) {
    struct Case {
        PackageInfo info;
        QString full;
        QString display;
    };
    // Each part is trimmed, and the separator appears only when both parts are non-empty. In the
    // last row only the first plus divides version from build, so "1.2.3+4+5" displays as "1.2.3
    // Build 4+5".
    const Case cases[] = {
        {{"Varnel", "1.2.3", "45"}, "1.2.3+45", "1.2.3 Build 45"},
        {{"Varnel", " 1.2.3 ", ""}, "1.2.3", "1.2.3"},
        {{"Varnel", "", " 45 "}, "45", "45"},
        {{"Varnel", "", ""}, "", ""},
        {{"Varnel", "1.2.3", "4+5"}, "1.2.3+4+5", "1.2.3 Build 4+5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fullVersion(c.info), c.full);
        EXPECT_EQ(displayVersion(c.info), c.display);
    }
    // QString compares null and empty as equal, so this accepts either for blank input.
    EXPECT_EQ(formatBuildVersion(QStringLiteral("  ")), QString());
    EXPECT_EQ(formatBuildVersion(QStringLiteral("2.0 + 7 ")), QStringLiteral("2.0 Build 7"));
    // A screen gives the word of its language; a version without a build has no word.
    EXPECT_EQ(formatBuildVersion(QStringLiteral("2.0+7"), QStringLiteral("构建")),
              QStringLiteral("2.0 构建 7"));
    EXPECT_EQ(displayVersion({"Varnel", "1.2.3", ""}, QStringLiteral("构建")), QStringLiteral("1.2.3"));
}

TEST(VersionTexts, ClientUserAgentHasItsThreeParts) {
    const QString agent = ua(PackageInfo{"Varnel", "1.2.3", "45"});
    EXPECT_EQ(agent, QStringLiteral("Varnel/v1.2.3+45 ") + QString::fromLatin1(kUaCompatibilityToken) +
                         QStringLiteral(" Platform/windows"));
    // The equality above would still hold if the compatibility token contained a space; this count
    // would not.
    EXPECT_EQ(agent.split(QLatin1Char(' ')).size(), 3);
}

TEST(ProfileLabels, OverwriteLabelCountsOn) {
    // Only a number in parentheses at the very end is counted on: "B(1) " ends in a space and gets
    // a new "(1)". The twenty-digit row exceeds 64 bits, so the increment must not overflow a
    // fixed-width integer.
    const std::pair<QString, QString> cases[] = {
        {"Home", "Home(1)"},
        {"Home(1)", "Home(2)"},
        {"Home(99)", "Home(100)"},
        {"Home(100)", "Home(101)"},
        {"(7)", "(8)"},
        {"Plan (2024)", "Plan (2025)"},
        {"A(x)", "A(x)(1)"},
        {"B(1) ", "B(1) (1)"},
        {"", "(1)"},
        {"N(99999999999999999999)", "N(100000000000000000000)"},
    };
    for (const auto& [label, next] : cases) {
        EXPECT_EQ(getOverwriteLabel(label), next) << label.toStdString();
    }
}

TEST(ProfileLabels, FileNameOfContentDisposition) {
    // A well-formed filename* wins even when it comes after filename, while one lacking the
    // charset and quotes, like "my.yaml", falls back to the plain parameter.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {std::nullopt, std::nullopt},
        {"attachment; filename*=UTF-8''my%20plan.yaml", "my plan.yaml"},
        {"attachment; filename=\"plan.yaml\"", "plan.yaml"},
        {"attachment; filename=plan.yaml", "plan.yaml"},
        {"attachment; filename=\"a.yaml\"; filename*=UTF-8''%E6%B5%8B%E8%AF%95.yaml",
         QString::fromUtf8("测试.yaml")},
        {"attachment; filename*=my.yaml; filename=\"fallback.yaml\"", "fallback.yaml"},
        {"attachment; FILENAME=\"quoted \\\"name\\\".yaml\"", "quoted \"name\".yaml"},
        {"attachment; filename", std::nullopt},
        {"attachment", std::nullopt},
        {"inline; size=3", std::nullopt},
    };
    for (const auto& [value, name] : cases) {
        EXPECT_EQ(getFileNameForDisposition(value), name) << value.value_or("<none>").toStdString();
    }
    // Malformed values throw instead of giving nullopt, which is kept for headers that carry no
    // file name.
    EXPECT_THROW(getFileNameForDisposition(QStringLiteral("attachment; filename*=UTF-8''bad%zz.yaml")),
                 FormatError);
    EXPECT_THROW(getFileNameForDisposition(QStringLiteral("attachment; filename=\"unclosed")), FormatError);
}

namespace {
// Sets the id explicitly, since the id decides whether adding replaces an entry or appends one.
Profile labelled(qint64 id, const QString& label) {
    Profile p = Profile::normal(label);
    p.id = id;
    return p;
}
} // namespace

TEST(ProfileLabels, CopyAndAddKeepsLabelsUnique) {
    const QList<Profile> list = {labelled(1, "A"), labelled(2, "A(1)")};

    // "A" is held by id 1 and "A(1)" by id 2, so the first free label is "A(2)".
    const auto added = ProfilesExt::copyAndAddProfile(list, labelled(3, "A"));
    EXPECT_EQ(added.b.label, QStringLiteral("A(2)"));
    ASSERT_EQ(added.a.size(), 3);
    EXPECT_EQ(added.a[2].label, QStringLiteral("A(2)"));
    EXPECT_EQ(list.size(), 2); // the given list is unchanged

    // Its own former version is no conflict; the position is kept.
    const auto readded = ProfilesExt::copyAndAddProfile(list, labelled(1, "A"));
    EXPECT_EQ(readded.b.label, QStringLiteral("A"));
    ASSERT_EQ(readded.a.size(), 2);
    EXPECT_EQ(readded.a[0].label, QStringLiteral("A"));

    // A label without conflict is kept untouched, blanks included.
    EXPECT_EQ(ProfilesExt::copyAndAddProfile(list, labelled(4, " B ")).b.label, QStringLiteral(" B "));
    // The blank label stays because no entry is labelled "5", its id.
    EXPECT_EQ(ProfilesExt::copyAndAddProfile(list, labelled(5, "  ")).b.label, QStringLiteral("  "));
    // A blank label conflicts through its decimal id.
    const auto blank = ProfilesExt::copyAndAddProfile({labelled(1, "7")}, labelled(7, ""));
    // Id 7 reads as "7", which profile 1 already holds, so counting on gives "7(1)".
    EXPECT_EQ(blank.b.label, QStringLiteral("7(1)"));

    EXPECT_FALSE(ProfilesExt::getProfile(list, std::nullopt).has_value());
    EXPECT_EQ(ProfilesExt::getProfile(list, 2)->label, QStringLiteral("A(1)"));
}
