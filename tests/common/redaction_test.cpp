#include "common/print.h"
#include "common/redaction.h"
#include "test_support.h"

#include <QUrl>

using namespace varnel;

TEST(Redaction, UrlsKeepOnlySchemeAndHostAndSecretsAreMasked) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Error transferring https://sub.example.com:8443/api?token=abc - server replied",
         "Error transferring https://sub.example.com:8443 - server replied"},
        {"get https://alice:hunter2@dav.example/backups/x.zip", "get https://dav.example"},
        {"onAppLink: kestrix://install-config?url=https%3A%2F%2Fsub.example%2Fapi%3Ftoken%3Dsecret",
         "onAppLink: kestrix://install-config"},
        // Printed unencoded, a URL can hold spaces: what follows them still goes.
        {"onAppLink: kestrix://install-config?url=https://sub.example/my plan/sub?token=secret&x=1 done",
         "onAppLink: kestrix://install-config done"},
        {"link https://sub.example/a b?token=secret", "link https://sub.example"},
        // Token-like values outside a whole URL.
        {"POST /api/login?access_token=secret&lang=en", "POST /api/login?access_token=***&lang=en"},
        {"retry with password=hunter2 and apiKey=k1 X-Amz-Signature=s1",
         "retry with password=*** and apiKey=*** X-Amz-Signature=***"},
        {"a b?token=secret", "a b?token=***"},
        // The line's own fields after an address stay; only the address is cut.
        {R"([AUTH] endpoint https://panel.example/api/v1/passport?token=T0K status=500 body={"message":"boom"})",
         R"([AUTH] endpoint https://panel.example status=500 body={"message":"boom"})"},
        {"GET https://sub.example/plan/x?token=T0K status=200 token=L34K",
         "GET https://sub.example status=200 token=***"},
        // What is not a secret stays as it is.
        {"updateStatus start isStart=true exitCode=3 version=2",
         "updateStatus start isStart=true exitCode=3 version=2"},
        {"find http://127.0.0.1:9 proxy:DIRECT", "find http://127.0.0.1:9 proxy:DIRECT"},
        {"no link here", "no link here"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(redactUrls(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
    }
    EXPECT_EQ(urlOrigin(QUrl(QStringLiteral("http://127.0.0.1/a/b?c=d"))),
              QStringLiteral("http://127.0.0.1"));
    EXPECT_EQ(redactUrl(QStringLiteral("https://user:pw@sub.example/a b/c?token=x")),
              QStringLiteral("https://sub.example"));
    EXPECT_EQ(redactUrl(QStringLiteral("not a url at all")), QStringLiteral("<url>"));
}

TEST(Redaction, TheLoggerMasksEveryLineWhoeverLogsIt) {
    QStringList lines;
    commonPrint().setSink(CommonPrint::Sink([&](LogLevel, const QString& line) { lines.append(line); }));
    commonPrint().log(QStringLiteral("fetching https://bob:pw@panel.example/api/v1/sub?token=T0K3N&flag=1"));
    commonPrint().log(QStringLiteral("session refresh_token=R3FR3SH"), LogLevel::warning);
    commonPrint().clearSink();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("[APP] fetching https://panel.example"));
    EXPECT_EQ(lines[1], QStringLiteral("[APP] session refresh_token=***"));
}

TEST(Redaction, TheLoggerEscapesControlCharactersOnTheConsoleAndInTheList) {
    // What a panel or the core may write into a line: a colour sequence, a bell, a direction override
    // that would reverse the rest of the line, a lone carriage return that would overwrite its start.
    struct Case {
        QString given;
        QString logged;
    };
    const Case cases[] = {
        {QStringLiteral("denied\x1b[31m\u202eRTL\x07 after"),
         QStringLiteral("denied\\x1b[31m\\u202eRTL\\x07 after")},
        {QStringLiteral("spoof\rok"), QStringLiteral("spoof\\x0dok")},
        {QStringLiteral("C1 \u009b2J, isolate \u2067x\u2069, mark \u200f, DEL \u007f"),
         QStringLiteral("C1 \\x9b2J, isolate \\u2067x\\u2069, mark \\u200f, DEL \\x7f")},
        {QStringLiteral("line one\r\nline two\tcolumn"), QStringLiteral("line one\r\nline two\tcolumn")},
        {QStringLiteral("plain 中文 text"), QStringLiteral("plain 中文 text")},
    };
    QStringList lines;
    QStringList console;
    static QStringList* consoleLines = nullptr;
    consoleLines = &console;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { consoleLines->append(message); });
    commonPrint().setSink(CommonPrint::Sink([&](LogLevel, const QString& line) { lines.append(line); }));
    for (const Case& c : cases) {
        commonPrint().log(c.given);
    }
    commonPrint().clearSink();
    qInstallMessageHandler(previous);
    ASSERT_EQ(lines.size(), std::size(cases));
    ASSERT_EQ(console.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lines[i], QStringLiteral("[APP] ") + cases[i].logged) << lines[i].toStdString();
        EXPECT_EQ(console[i], lines[i]);
    }
}

TEST(Redaction, LongHostileLinesTakeOneLinearPass) {
    // Runs of name characters and scheme characters that never complete a pair or a URL, then one
    // that does: a scan restarting at each position would take hours here.
    QString dotted;
    for (int i = 0; i < 200000; ++i) {
        dotted += QStringLiteral("a.");
    }
    const QString pairs = dotted + QStringLiteral(" token=secret");
    EXPECT_EQ(redactUrls(pairs), dotted + QStringLiteral(" token=***"));
    const QString urls = dotted + QStringLiteral("x://host/path?token=secret");
    EXPECT_TRUE(redactUrls(urls).endsWith(QStringLiteral("x://host")));
    const QString letters = QString(400000, QLatin1Char('a'));
    EXPECT_EQ(redactUrls(letters + QStringLiteral(" =1 ://")), letters + QStringLiteral(" =1 ://"));
    EXPECT_EQ(redactUrls(letters + QStringLiteral("=1")), letters + QStringLiteral("=1"));
    const QString spaced =
        QStringLiteral("https://h/a") + QString(100000, QLatin1Char(' ')) + QStringLiteral("b/c");
    EXPECT_EQ(redactUrls(spaced), QStringLiteral("https://h"));
}
