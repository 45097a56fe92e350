#pragma once
// What the sign-in, session and snapshot tests share: the stand-in panel with a request log and an
// account of the tests' own, the built-in zones pointed at it, a service over a store of its own,
// the controller hooks, and a capture of everything logged.

#include <QMutex>
#include <QTemporaryDir>

#include "auth/auth_app_hooks.h"
#include "auth/auth_service.h"
#include "auth/http_client.h"
#include "auth_test_support.h"
#include "common/print.h"

namespace varnel::test {

inline const QString kSignInEmail = QStringLiteral("signin@varnel.test");
// Distinct enough that finding it in a log can only mean it was logged.
inline const QString kSignInPassword = QStringLiteral("Pw-7f3a9c-secret");

// Replaces the controller hooks for the life of the object.
class ScopedAuthAppHooks {
public:
    explicit ScopedAuthAppHooks(AuthAppHooks hooks) : m_saved(authAppHooks()) {
        authAppHooks() = std::move(hooks);
    }
    ~ScopedAuthAppHooks() { authAppHooks() = m_saved; }

private:
    AuthAppHooks m_saved;
};

// Everything logged while it lives: the application log's lines and every Qt message (the console
// output of the log included).
class LogCapture {
public:
    LogCapture() {
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
        commonPrint().setSink(CommonPrint::Sink([this](LogLevel, const QString& line) { append(line); }));
    }
    ~LogCapture() {
        commonPrint().clearSink();
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QString text() const {
        QMutexLocker lock(&m_mutex);
        return m_lines.join(QLatin1Char('\n'));
    }

private:
    static LogCapture*& current() {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (LogCapture* capture = current()) {
            capture->append(message);
        }
    }
    void append(const QString& line) {
        QMutexLocker lock(&m_mutex);
        m_lines.append(line);
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

inline AuthBuiltinValues panelBuiltins(const PanelProcess& panel) {
    AuthBuiltinValues values = authBuildSettings();
    values.primaryConfigUrl = panel.url(QStringLiteral("/remote-config.json"));
    values.fallbackConfigUrl = QString();
    values.zone1 = {panel.url(), QString(), panel.url(QStringLiteral("/web/zone1"))};
    values.zone2 = {panel.url(QStringLiteral("/xboard")), QString(), panel.url(QStringLiteral("/web/zone2"))};
    values.bootstrapProxies = {};
    return values;
}

inline AuthServiceOptions optionsFor(TestStore& store) {
    return AuthServiceOptions{.store = store.access(), .secrets = store.secretAccess()};
}

// The stand-in panel with the tests' account and a request log, the built-in zones on it.
struct PanelSignInRig {
    QTemporaryDir logDir;
    QString requestLog = logDir.filePath(QStringLiteral("requests.log"));
    PanelProcess panel;
    ScopedBuiltinValues builtins{panelBuiltins(panel)};

    explicit PanelSignInRig(QStringList extraArgs = {})
        : panel(QStringLiteral("127.0.0.1"),
                QStringList{QStringLiteral("--request-log=") + requestLog, QStringLiteral("--account"),
                            kSignInEmail + QLatin1Char(':') + kSignInPassword} +
                    extraArgs) {}

    // "METHOD path" of every request so far (the authorization and content type after it).
    QStringList requests() const {
        const QString text = QString::fromUtf8(fileBytes(requestLog));
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    int count(const QString& start) const {
        int n = 0;
        for (const QString& line : requests()) {
            n += line.startsWith(start) ? 1 : 0;
        }
        return n;
    }
    void clearRequests() { QFile::remove(requestLog); }
    void setSwitches(const Json& switches) {
        AuthHttpClientOptions options;
        options.baseUrl = panel.url();
        AuthHttpClient client(options);
        const auto reply = runTask(client.postJson(QStringLiteral("/__panel/switches"), switches));
        ASSERT_TRUE(reply && reply->statusCode == 200);
    }
    void resetSwitches() {
        setSwitches(Json{{"login", nullptr},
                         {"login-status", nullptr},
                         {"redirect", nullptr},
                         {"html", nullptr},
                         {"status", nullptr},
                         {"only", nullptr},
                         {"session", nullptr},
                         {"plan", nullptr}});
    }
    AuthEndpointCandidate direct(AuthSite site) const {
        return AuthEndpointCandidate{
            site == AuthSite::zone1 ? panel.url() : panel.url(QStringLiteral("/xboard")), std::nullopt};
    }
};

} // namespace varnel::test
