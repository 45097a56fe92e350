// What the account layer lets into log lines and stored keys: reply bodies only as short excerpts
// with credentials masked, and passwords only as a digest keyed for this installation.

#include <QCryptographicHash>

#include "../http/http_test_support.h"
#include "auth/auth_log.h"
#include "auth/auth_service.h"
#include "auth/bootstrap_proxy.h"
#include "auth/credential_signature.h"
#include "auth_test_support.h"

using namespace varnel;
using namespace varnel::test;

TEST(AuthLogSafety, ReplyBodiesReachTheLogOnlyAsShortMaskedExcerpts) {
    struct Case {
        const char* name;
        QByteArray body;
        QStringList hidden;
        QStringList kept;
    };
    const Case cases[] = {
        {"sign-in reply",
         R"({"data":{"token":"sub-9d8c7b6a","auth_data":"Bearer 0a1b2c3d4e5f","is_admin":0},"message":"ok"})",
         {"sub-9d8c7b6a", "0a1b2c3d4e5f"},
         {"\"is_admin\":0", "\"message\":\"ok\""}},
        {"subscription payload",
         R"({"data":{"subscribe_url":"https://sub.example/api/v1/client/subscribe?token=abc123","uuid":"00000000-0000-4000-8000-00000000d3e0","email":"x@y.z","password":"pw1"}})",
         {"abc123", "d3e0", "pw1", "/api/v1/client"},
         {"x@y.z"}},
        {"plain text with a URL and a token",
         "Error for https://user:pw9@host.example/path?token=zz9 with key=3f9a8b7c6d5e",
         {"pw9", "zz9", "3f9a8b7c6d5e", "/path"},
         {"https://host.example", "Error for"}},
        {"html page",
         "<!DOCTYPE html>\n<html>\n  <body>   Just a moment...</body></html>",
         {"\n"},
         {"Just a moment..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString excerpt = auth::bodyExcerpt(c.body);
        for (const QString& text : c.hidden) {
            EXPECT_FALSE(excerpt.contains(text)) << excerpt.toStdString();
        }
        for (const QString& text : c.kept) {
            EXPECT_TRUE(excerpt.contains(text)) << excerpt.toStdString();
        }
        // A reply the client parsed is excerpted from its parsed value, and reads the same.
        AuthHttpResponse reply;
        reply.body = c.body;
        const Json parsed = Json::parse(c.body.toStdString(), nullptr, false);
        reply.bodyIsJson = !parsed.is_discarded();
        reply.data = parsed.is_discarded() ? Json(c.body.toStdString()) : parsed;
        EXPECT_EQ(auth::bodyExcerpt(reply).toStdString(), excerpt.toStdString());
    }
    const QString big = auth::bodyExcerpt(QByteArray(100'000, 'a').replace(0, 1, "<"));
    EXPECT_LE(big.size(), 161);
    // JSON longer than an error's answer is told by its size: parsing megabytes for one log line would
    // hold the thread that writes it.
    const QByteArray hugeJson =
        R"({"token":"t0k-9f8e","message":")" + QByteArray(10 * 1024 * 1024, 'x') + R"("})";
    EXPECT_EQ(auth::bodyExcerpt(hugeJson), QStringLiteral("(JSON of %1 bytes)").arg(hugeJson.size()));
    // A body's words are read as any text from outside.
    EXPECT_EQ(auth::bodyExcerpt("Plan \xe2\x80\xae"
                                "exe.gnp"),
              QStringLiteral("Plan exe.gnp"));

    // Every line of the layer reaches the logger, whose redaction cuts URLs to their origin.
    LogLines lines;
    auth::logLine(
        QStringLiteral("[AUTH] fetching https://u:p@panel.example:8443/api/v1/client/subscribe?token=t0k"));
    ASSERT_EQ(lines.lines.size(), 1);
    EXPECT_EQ(lines.lines[0], QStringLiteral("[APP] [AUTH] fetching https://panel.example:8443"));

    // A failed endpoint's line as the sign-in writes it: the address goes, its fields stay.
    auth::logLine(QStringLiteral("[AUTH] endpoint ") +
                  auth::loggablePreferenceKey(QStringLiteral("https://panel.example/api?token=t0k|direct")) +
                  QStringLiteral(" status=500 body=") +
                  auth::bodyExcerpt(R"({"message":"server error","token":"abc123"})"));
    ASSERT_EQ(lines.lines.size(), 2);
    const QString failed = lines.lines[1];
    EXPECT_TRUE(failed.contains(QStringLiteral(" status=500 body={\"message\":\"server error\"")))
        << failed.toStdString();
    EXPECT_FALSE(failed.contains(QStringLiteral("t0k"))) << failed.toStdString();
    EXPECT_FALSE(failed.contains(QStringLiteral("abc123"))) << failed.toStdString();
}

TEST(AuthLogSafety, PasswordsAreSignedWithAKeyOfThisInstallation) {
    AuthBootstrapProxy proxy =
        AuthBootstrapProxy::fromUrl(QStringLiteral("trojan://hunter2@proxy.example:443?sni=a.b"));
    TestStore first;
    auth::ensureCredentialSignatureKey(&first.secrets);
    const QString signature = proxy.signature();
    EXPECT_FALSE(signature.contains(QStringLiteral("hunter2")));
    // Not a plain hash anyone could recompute from a guessed password.
    EXPECT_FALSE(signature.contains(QString::fromLatin1(
        QCryptographicHash::hash("hunter2", QCryptographicHash::Sha256).toHex().left(16))));
    // The key lives protected in the store and gives the same signature on the next start.
    const QString stored =
        first.store->getString(QString::fromLatin1(auth::kCredentialSignatureKeyName)).value();
    EXPECT_FALSE(first.fileBytes().contains(
        first.secrets.get(QString::fromLatin1(auth::kCredentialSignatureKeyName))->toLatin1()));
    EXPECT_FALSE(stored.isEmpty());
    TestStore other;
    auth::ensureCredentialSignatureKey(&other.secrets);
    const QString elsewhere = proxy.signature();
    EXPECT_NE(elsewhere, signature); // another installation, another key
    auth::ensureCredentialSignatureKey(&first.secrets);
    EXPECT_EQ(proxy.signature(), signature);
    // Equal passwords sign alike; the password decides.
    AuthBootstrapProxy same = proxy;
    same.name = QStringLiteral("renamed");
    EXPECT_EQ(same.signature(), signature);
    same.password = QStringLiteral("hunter3");
    EXPECT_NE(same.signature(), signature);
    // A service made over a store uses that store's key.
    AuthService service(AuthServiceOptions{.store = other.access(), .secrets = other.secretAccess()});
    EXPECT_EQ(proxy.signature(), elsewhere);
}
