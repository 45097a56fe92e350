// The diagnostic report: its layout against a golden file, the masking of personal data and the
// context builders.

#include "bridge/diagnostic/diagnostic.h"
#include "test_support.h"

using namespace varnel;

namespace {

// Feeds hand-made contexts, environments, error texts and stacks to the report builder and
// compares the resulting text. A context is a scope, an action and an ordered list of key and
// value pairs, which the builder turns into lines together with the environment. The masking
// functions and context builders are then called on their own, so a failure there can be told from
// a failure of layout. The time is an argument, so the report is the same on each run; its 89
// milliseconds must come out padded, as .089.
QDateTime fixedTime() {
    return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
}

// The token in the URL gives the report something to mask. The same profile serves as current
// profile and as source of the context, so the URL enters by several ways.
Profile subscriptionProfile() {
    Profile p =
        Profile::normal(QStringLiteral("Work plan"),
                        QStringLiteral("https://sub.example.com/api/v1/client?token=abcdef1234567890"));
    p.id = 42;
    return p;
}

} // namespace

TEST(DiagnosticReport, MatchesTheGoldenReport) {
    DiagnosticEnvironment environment;
    environment.package = PackageInfo{"Varnel", "1.2.3", "45"};
    environment.osVersion = QStringLiteral(" Windows 11 Pro ");
    environment.attached = true;
    environment.ready = true;
    environment.coreStatus = CoreStatus::connected;
    environment.mode = Mode::global;
    environment.currentProfile = subscriptionProfile();

    DiagnosticContext context = buildProfileUpdateDiagnosticContext(subscriptionProfile());
    // The appended details differ in kind: an address, a URL with a token, an empty string, a null
    // value, and free text with secrets under a harmless key.
    context.details.append({QStringLiteral("email"), QStringLiteral("alice@example.com")});
    context.details.append({QStringLiteral("subscription_url"), subscriptionProfile().url});
    context.details.append({QStringLiteral("empty"), QString()});
    context.details.append({QStringLiteral("none"), QVariant()});
    context.details.append(
        {QStringLiteral("note"), QStringLiteral("password=hunter2 and sid=0123456789abcdef")});

    // One text mixes the forms a secret can take: an address, a header, a quoted JSON key, a
    // single-quoted value and a bare UUID.
    const QString error =
        QStringLiteral("Request failed for bo@example.org with Authorization: Bearer abcdefghijklm, config "
                       "{\"access_token\": "
                       "\"abcdefghijkl\", token: 'qwertyuiopas'} uuid 123e4567-e89b-12d3-a456-426614174000");
    // The empty line and the line of spaces test the dropping of blanks; the token is
    // percent-encoded, with %2B standing for a plus sign.
    const QString stack =
        QStringLiteral("#0 updateProfile (profile.cpp:10)\n\n   \n#1 subscribe_token=AAAA%2BBBBCCCC\n");

    const QString report =
        buildDiagnosticReport(context, error, stack, QStringLiteral("Update"), environment, fixedTime());
    const QString golden = QString::fromUtf8(test::readFixture(QStringLiteral("http/diagnostic_report.txt")));
    // The report has no newline at its end but a text file usually does, so at most one is cut
    // from the golden text. A second one would still count as a difference.
    EXPECT_EQ(report, golden.endsWith(QLatin1Char('\n')) ? golden.chopped(1) : golden)
        << report.toStdString();
}

TEST(DiagnosticReport, UnattachedReportHasOnlyTheShortEnvironmentAndNoEmptySections) {
    DiagnosticEnvironment environment; // no package information, not attached
    environment.osVersion = QStringLiteral("Linux");
    // Both details are blank, one null and one just spaces, so the expected text has no section
    // for them. The absent stack is left out in the same way.
    DiagnosticContext context{
        QStringLiteral("geo"),
        QStringLiteral("update_all"),
        {{QStringLiteral("a"), QVariant()}, {QStringLiteral("b"), QStringLiteral("  ")}}};
    const QString report = buildDiagnosticReport(context, QStringLiteral("boom"), std::nullopt,
                                                 QStringLiteral("tip"), environment, fixedTime());
    EXPECT_EQ(report, QStringLiteral(
                          "Varnel Diagnostics\nGenerated: 2026-03-04T05:06:07.089\nTitle: tip\nScope: geo\n"
                          "Action: update_all\n\nError:\nboom\n\nEnvironment:\nApp: unknown\n"
                          "Platform: windows Linux\nAttach: false"));
}

TEST(DiagnosticReport, StackKeepsTheFirstFortyNonBlankLines) {
    QStringList lines;
    for (int i = 0; i < 60; ++i) {
        // Each pass adds a frame and an empty line, 120 lines with 60 frames. If blanks counted
        // towards the forty, the last frame kept would be #19 and not #39.
        lines << QStringLiteral("#%1 frame").arg(i) << QString();
    }
    const QString report = buildDiagnosticReport(std::nullopt, QStringLiteral("e"), lines.join('\n'),
                                                 QString(), DiagnosticEnvironment{}, fixedTime());
    // Takes everything after the heading, so the count holds only while the stack is the last
    // section. Without the heading the result is empty and splits into one piece, which fails the
    // test.
    const QString stack = report.section(QStringLiteral("\nStack:\n"), 1);
    EXPECT_EQ(stack.split('\n').size(), 40);
    EXPECT_TRUE(stack.endsWith(QStringLiteral("#39 frame")));
}

TEST(DiagnosticMasking, Table) {
    // Long values keep four characters at each end: abcdefghijkl becomes abcd***ijkl, while the
    // five of abcde vanish whole. Addresses keep the domain and one or two letters of the name.
    // Values are decoded before the cut: a+b%20cdefgh reads "a b cdefgh" and gives "a b ***efgh",
    // but the invalid %zz stays as written.
    const std::pair<QString, QString> cases[] = {
        {"mail alice@example.com now", "mail al***@example.com now"},
        {"mail al@example.com", "mail a***@example.com"},
        {"GET /sub?token=abcdefghijkl&x=1", "GET /sub?token=abcd***ijkl&x=1"},
        {"password=abcde", "password=***"},
        {"Bearer abcdefghijklm", "Bearer abcd***jklm"},
        // The header name is a secret key of its own: its first word is masked as well.
        {"Authorization: Bearer abcdefghijklm", "Authorization: *** abcd***jklm"},
        {"bearer abcdefghijklm", "bearer abcd***jklm"},
        {"{\"access_token\":\"abcdefghijkl\"}", "{\"access_token\":\"abcd***ijkl\"}"},
        {"refresh_token: abcdefghijkl", "refresh_token: abcd***ijkl"},
        {"id 123e4567-e89b-12d3-a456-426614174000", "id 123e***4000"},
        {"pbk=a+b%20cdefgh", "pbk=a b ***efgh"},
        {"sid=%zz12345678", "sid=%zz1***5678"},
        {"  nothing secret  ", "nothing secret"},
        {"", ""},
    };
    for (const auto& [text, masked] : cases) {
        EXPECT_EQ(sanitizeDiagnosticText(text), masked) << text.toStdString();
    }
    // Without an @ the text is masked like any other long value; with nothing before the @ there
    // is no letter to keep, so the stars stand alone.
    EXPECT_EQ(maskDiagnosticEmail(QStringLiteral("not-an-address")), QStringLiteral("not-***ress"));
    EXPECT_EQ(maskDiagnosticEmail(QStringLiteral("@example.com")), QStringLiteral("***@example.com"));
}

TEST(DiagnosticContexts, Builders) {
    const auto login = buildLoginDiagnosticContext({{QStringLiteral("step"), 2}}, QStringLiteral("bob@x.io"),
                                                   true, QStringLiteral("eu"));
    EXPECT_EQ(login.scope, QStringLiteral("auth"));
    EXPECT_EQ(login.action, QStringLiteral("login_submit"));
    // The size is asserted first because the indexes below would be out of range on a shorter
    // list. The caller's own pair comes last, after the three built from the arguments.
    ASSERT_EQ(login.details.size(), 4);
    EXPECT_EQ(login.details[0].first, QStringLiteral("site"));
    EXPECT_EQ(login.details[2].second.toString(), QStringLiteral("true"));
    EXPECT_EQ(login.details[3].first, QStringLiteral("step"));

    // A blank label and no URL leave just two details, the id and the kind of source.
    Profile local = Profile::normal(QStringLiteral(" "));
    local.id = 9;
    const auto file = buildProfileUpdateDiagnosticContext(local, QStringLiteral("account_sync"));
    EXPECT_EQ(file.action, QStringLiteral("account_sync"));
    ASSERT_EQ(file.details.size(), 2);
    EXPECT_EQ(file.details[0].second.toString(), QStringLiteral("9"));
    EXPECT_EQ(file.details[1].second.toString(), QStringLiteral("file"));

    struct ImportCase {
        QString input;
        QString type;
        QString scheme;
        QString host;
    };
    // Covers spaces and capitals around a URL, a share link whose user part and port must not end
    // up in the host, and plain text. A question mark means that scheme and host are not checked.
    const ImportCase imports[] = {
        {" HTTPS://Sub.Example.com/x?token=1 ", "subscription_url", "https", "sub.example.com"},
        {"vmess://abc@node.example.net:443", "share_link", "vmess", "node.example.net"},
        {"proxies:\n  - name: a", "text", "?", "?"},
    };
    for (const auto& c : imports) {
        const auto context = buildProfileImportDiagnosticContext(c.input);
        EXPECT_EQ(context.action, QStringLiteral("import_profile"));
        QHash<QString, QString> details;
        for (const auto& [key, value] : context.details) {
            details.insert(key, value.toString());
        }
        EXPECT_EQ(details.value("input_type"), c.type) << c.input.toStdString();
        if (c.scheme != QStringLiteral("?")) {
            EXPECT_EQ(details.value("scheme"), c.scheme) << c.input.toStdString();
            EXPECT_EQ(details.value("host"), c.host) << c.input.toStdString();
        }
    }

    // A zh_TW locale gets the text in simplified characters.
    EXPECT_EQ(diagnosticCopyLabel(QLocale(QStringLiteral("zh_TW"))), QStringLiteral("复制诊断信息"));
    EXPECT_EQ(diagnosticCopiedLabel(QLocale(QStringLiteral("en_US"))), QStringLiteral("Diagnostics copied."));
}
