#pragma once
// The stand-in provider panel: the panel API under "/api/v1/" in the v2board flavour at the root and
// the xboard flavour under "/xboard", the subscription download, the remote configuration document
// and a tiny web front end. State (sessions, invite codes) lives in memory; with a state file the
// sessions it gave and the accounts' subscription tokens outlive the process (`./run.sh` keeps one, so
// a client signed in at one run is still signed in at the next).

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

namespace varnel::standin {

using Json = nlohmann::ordered_json;

struct PanelAccount {
    QString email;
    QString password;
    QString subscriptionToken;
    QString inviteCode; // empty: none until the user asks for one
};

// One answer: status, headers, body.
struct PanelReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    static PanelReply json(int status, const Json& body);
    static PanelReply text(int status, const QByteArray& contentType, const QByteArray& body);
};

class Panel : public QObject {
public:
    // Switch names (lower case, as on the command line) and their values; see README.md.
    explicit Panel(QMap<QString, QString> switches, QObject* parent = nullptr);
    ~Panel() override;

    // The bound port, 0 when listening failed (listenError() says why).
    quint16 listen(const QString& host, quint16 port);
    QString listenError() const { return m_listenError; }
    // Loads the sessions and subscription tokens kept there (accounts are added before), and writes
    // them there whenever a sign-in hands out a session. An empty or absent file is a fresh start;
    // false (with the reason in `error`, a clause after the path) when something there cannot be read
    // as state: a link, anything else but a regular file, or a file past the state's bound is not
    // read at all but moved aside, and `error` says where.
    bool useStateFile(const QString& path, QString* error);
    void setPublicUrl(const QString& url) { m_publicUrl = url; }
    void addAccount(const QString& email, const QString& password);

private:
    void handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    PanelReply route(const QHttpServerRequest& request);
    PanelReply api(const QHttpServerRequest& request, const QString& path, bool xboard, const QString& base);
    PanelReply login(const QHttpServerRequest& request, bool xboard);
    PanelReply withSession(const QHttpServerRequest& request, bool xboard, const QString& path,
                           const QString& base);
    PanelReply subscription(const QHttpServerRequest& request);
    PanelReply remoteConfig(const QString& base) const;
    PanelReply ruleSource(const QString& path, const QString& base) const;
    PanelReply updateSwitches(const QHttpServerRequest& request);
    PanelReply ok(bool xboard, const Json& data) const;
    PanelReply fail(bool xboard, int status, const QString& message) const;

    Json userInfo(const PanelAccount& account) const;
    Json subscribeInfo(const PanelAccount& account, const QString& base) const;
    // The account a session header names (raw token in v2board, "Bearer <token>" in xboard).
    PanelAccount* accountForSession(const QHttpServerRequest& request, bool xboard);
    PanelAccount* accountForSubscription(const QString& token);

    QString sw(const QString& name, const QString& fallback = {}) const {
        return m_switches.value(name, fallback);
    }
    bool switchApplies(const QString& path) const;
    QString baseUrl(const QHttpServerRequest& request) const;
    void logRequest(const QHttpServerRequest& request);
    void saveState();

    std::unique_ptr<QHttpServer> m_server;
    QMap<QString, QString> m_switches;
    QString m_publicUrl;
    QList<PanelAccount> m_accounts;
    QHash<QString, QString> m_sessions; // token -> e-mail
    QString m_stateFile;
    QString m_listenError;
};

QByteArray headerValue(const QHttpServerRequest& request, const QByteArray& name);

} // namespace varnel::standin
