/*
 * Plays a provider's web panel over HTTP in two flavours, v2board at the root and xboard under
 * /xboard, which differ in reply envelope, login failures and session header. A request enters at
 * handle, which logs it, lets route and then api or withSession build a PanelReply, and sends that
 * at once or after a delay. Switches, accounts and sessions are shared by these steps, and a
 * changed switch alters later answers without a restart. Accounts have to be added before
 * useStateFile, and both come before listen, so that the first client meets the restored tokens.
 */
#include "panel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>

#include <cstdio>

#include "common/file.h"
#include "common/regular_file.h"

namespace varnel::standin {

namespace {

// The LL makes the product 64 bits wide; sizes such as 100 * kGiB = 107374182400 do not fit an
// int.
constexpr qint64 kGiB = 1024LL * 1024 * 1024;
// The state is a few sessions and tokens, some kilobytes after years of sign-ins: a file far past
// that is none this panel wrote, and is not read.
constexpr qint64 kMaxStateBytes = 1024 * 1024;

std::string s(const QString& text) {
    return text.toStdString();
}

// Draws from the system's random source and gives two characters per byte, so randomHex(12) is 24
// characters long.
QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw) {
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    }
    return QString::fromLatin1(raw.toHex());
}

// The title goes into the markup twice and is escaped both times, so a "<" in it shows as text.
QByteArray htmlPage(const QString& title) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title.toHtmlEscaped().toUtf8() +
           "</title></head><body><h1>" + title.toHtmlEscaped().toUtf8() +
           "</h1><p>This page is served by the stand-in provider panel.</p></body></html>\n";
}

// Statuses without a phrase of their own fall into two groups: 503 gives "Server Error", while 302
// or 409 gives "Request failed".
QString statusMessage(int status) {
    switch (status) {
    case 400:
        return QStringLiteral("Bad request");
    case 401:
        return QStringLiteral("Unauthenticated.");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 422:
        return QStringLiteral("The given data was invalid.");
    case 429:
        return QStringLiteral("Too Many Attempts.");
    default:
        return status >= 500 ? QStringLiteral("Server Error") : QStringLiteral("Request failed");
    }
}

// The names in the group's list must equal the proxies' names, and the last rule must name the
// group, or the profile would refer to things it does not define. Rules are matched from the top,
// so the local ones stand before MATCH.
const char* kProfileYaml = R"(proxies:
  - name: "Demo node A"
    type: socks5
    server: 127.0.0.1
    port: 10801
  - name: "Demo node B"
    type: http
    server: 127.0.0.1
    port: 10802
proxy-groups:
  - name: Proxy
    type: select
    proxies:
      - "Demo node A"
      - "Demo node B"
      - DIRECT
rules:
  - DOMAIN-SUFFIX,local,DIRECT
  - IP-CIDR,127.0.0.0/8,DIRECT,no-resolve
  - MATCH,Proxy
)";

} // namespace

// HTTP header names have no fixed case, so "Host" is found under "host". The first match wins, and
// an absent header gives the same empty value as an empty one.
QByteArray headerValue(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

// Replies carry their content type but no length; handle adds Content-Length from the body when it
// sends them.
PanelReply PanelReply::json(int status, const Json& body) {
    return {status, {{"Content-Type", "application/json"}}, QByteArray::fromStdString(body.dump())};
}

PanelReply PanelReply::text(int status, const QByteArray& contentType, const QByteArray& body) {
    return {status, {{"Content-Type", contentType}}, body};
}

Panel::Panel(QMap<QString, QString> switches, QObject* parent)
    : QObject(parent), m_server(std::make_unique<QHttpServer>()), m_switches(std::move(switches)) {
    // No route is registered on the server, so requests arrive at this handler and the paths are
    // told apart in route.
    m_server->setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
        handle(request, std::move(responder));
    });
}

// Defined here, where QHttpServer is a complete type, as the unique_ptr needs that to delete it.
Panel::~Panel() = default;

// Returns the bound port, or 0 with m_listenError set. Port 0 asks the system for a free one, so
// the result can differ from the argument. The host must be a literal address: "localhost" is
// refused.
quint16 Panel::listen(const QString& host, quint16 port) {
    QHostAddress address;
    if (!address.setAddress(host)) {
        m_listenError = QStringLiteral("%1 is not an IP address").arg(host);
        return 0;
    }
    // A server of our own rather than QHttpServer::listen, which tells nothing of why it failed.
    auto tcp = std::make_unique<QTcpServer>();
    if (!tcp->listen(address, port)) {
        // A fixed port is what a client signed in from run to run needs: its managed profile keeps
        // the address it was imported from until a sign-in imports it anew, so "any free port" would
        // break it at the next run.
        m_listenError =
            tcp->serverError() == QAbstractSocket::AddressInUseError
                ? QStringLiteral(
                      "port %1 on %2 is taken (another stand-in panel, or another program, listens "
                      "there); choose a free one with --port <n> (from ./run.sh: VARNEL_PANEL_PORT=<n> "
                      "./run.sh), then sign out and in again in the client so that its managed profile "
                      "follows the panel to the new port")
                      .arg(port)
                      .arg(host)
                : QStringLiteral("cannot listen on %1:%2 (%3)").arg(host).arg(port).arg(tcp->errorString());
        return 0;
    }
    // Read before release(), which leaves tcp empty.
    const quint16 bound = tcp->serverPort();
    m_server->bind(tcp.release()); // the HTTP server owns it from here
    return bound;
}

// Returns true when there is nothing to restore (no file, or a blank one) and false with a phrase
// that reads on after the path in the caller's message. The error pointer is written without a
// test, so it must not be null. The path is remembered first, so the next sign-in saves there even
// when this read failed.
bool Panel::useStateFile(const QString& path, QString* error) {
    m_stateFile = path;
    // Only a regular file of a sane size is read. A link would have it read a file elsewhere, a named
    // pipe would hold the open (and the panel, before it listens) for ever, and a huge file would be
    // read whole into memory; each is moved aside, for the user to look at, and the panel starts
    // without it.
    const bool link = QFileInfo(path).isSymbolicLink();
    const RegularFileRead file = link ? RegularFileRead{RegularFileRead::Kind::notAFile, {}, {}}
                                      : readRegularFile(path, kMaxStateBytes);
    switch (file.kind) {
    case RegularFileRead::Kind::read:
        break;
    case RegularFileRead::Kind::missing:
        return true;
    case RegularFileRead::Kind::unreadable:
        *error = QStringLiteral("cannot be read");
        return false;
    case RegularFileRead::Kind::notAFile:
    case RegularFileRead::Kind::tooLarge: {
        const bool tooLarge = file.kind == RegularFileRead::Kind::tooLarge;
        // An empty result means that the file is still in its place, which the message then says.
        const QString aside =
            moveAside(path, asidePath(path, tooLarge ? AsideReason::tooLarge : AsideReason::notAFile));
        *error = (tooLarge ? QStringLiteral("is larger than %1 bytes, more than any state of the panel")
                                 .arg(kMaxStateBytes)
                  : link ? QStringLiteral("is a link (the panel writes no file elsewhere through it)")
                         : QStringLiteral("is not a regular file")) +
                 (aside.isEmpty() ? QStringLiteral(" and could not be moved aside")
                                  : QStringLiteral("; moved aside to ") + aside);
        return false;
    }
    }
    const QByteArray& text = file.bytes;
    if (text.trimmed().isEmpty()) {
        return true;
    }
    // With exceptions turned off, broken JSON gives a discarded value. That is no object either,
    // so the one test below covers both broken text and a wrong top level.
    const Json state = Json::parse(text.toStdString(), nullptr, false);
    if (!state.is_object()) {
        *error = QStringLiteral("cannot be read (not a JSON object)");
        return false;
    }
    // A missing part counts as empty, while one that is present with another type fails the test
    // below. Nothing has been taken over up to there, so a refused file leaves no half-restored
    // state.
    const Json sessions = state.value("sessions", Json::object());
    const Json tokens = state.value("subscriptionTokens", Json::object());
    if (!sessions.is_object() || !tokens.is_object()) {
        *error = QStringLiteral("cannot be read (\"sessions\" and \"subscriptionTokens\" must be objects)");
        return false;
    }
    // Maps session token to email. Entries that are no text are skipped, and a session whose
    // account is absent in this run is kept here but finds no account in accountForSession.
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
        if (it->is_string()) {
            m_sessions.insert(QString::fromStdString(it.key()),
                              QString::fromStdString(it->get<std::string>()));
        }
    }
    // Replaces the random token from addAccount, so subscription addresses handed out in an
    // earlier run go on working. An account without a saved token, or with an empty one, keeps its
    // new token.
    for (PanelAccount& account : m_accounts) {
        const auto it = tokens.find(s(account.email));
        if (it != tokens.end() && it->is_string() && !it->get<std::string>().empty()) {
            account.subscriptionToken = QString::fromStdString(it->get<std::string>());
        }
    }
    return true;
}

// Writes the whole state anew and does nothing without a state file. Called at each successful
// sign-in; invite codes and switches are not part of it.
void Panel::saveState() {
    if (m_stateFile.isEmpty()) {
        return;
    }
    Json sessions = Json::object();
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it) {
        sessions[s(it.key())] = s(it.value());
    }
    Json tokens = Json::object();
    for (const PanelAccount& account : m_accounts) {
        tokens[s(account.email)] = s(account.subscriptionToken);
    }
    const QByteArray text =
        QByteArray::fromStdString(Json{{"sessions", sessions}, {"subscriptionTokens", tokens}}.dump(2)) +
        '\n';
    // Whole or not at all: a new file beside it takes the text and then its name, so a panel stopped
    // mid-write leaves the state of the sign-in before. The tokens are the account's: the file is its
    // owner's alone from its first byte. A link at the path is replaced, never written through.
    QDir().mkpath(QFileInfo(m_stateFile).absolutePath());
    // A failed write is only reported on stderr: the sign-in that caused it still succeeds, and
    // its session lives in memory until the panel ends.
    try {
        replaceFileContent(m_stateFile, text, kOwnerOnlyFile);
    } catch (const FileError& e) {
        std::fprintf(stderr, "standin_panel: cannot write the state file (%s)\n", e.what());
    }
}

void Panel::addAccount(const QString& email, const QString& password) {
    PanelAccount account;
    account.email = email;
    account.password = password;
    // A fresh token of "sub-" and 24 hex characters, which useStateFile may replace by the saved
    // one.
    account.subscriptionToken = QStringLiteral("sub-") + randomHex(12);
    // The switch is read once, when the account is made. Changing it later does not touch accounts
    // that exist.
    account.inviteCode =
        sw(QStringLiteral("invite-code")) == QLatin1String("none") ? QString() : QStringLiteral("DEMO42ab");
    m_accounts.append(account);
}

void Panel::handle(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    logRequest(request);
    const QString path = request.url().path();
    // The reply is built before the delay, so it shows the state at arrival. The delay is read
    // afterwards, so a request that sets delay-ms through the switches path can already be delayed
    // by it.
    PanelReply reply = route(request);
    const int delay = switchApplies(path) ? sw(QStringLiteral("delay-ms"), QStringLiteral("0")).toInt() : 0;
    // The responder can only be moved, and the timer may fire after this method has returned. The
    // shared pointer lets the lambda be copied and keeps the responder alive until it is sent.
    auto shared = std::make_shared<QHttpServerResponder>(std::move(responder));
    auto send = [shared, reply]() {
        // HTTP fixes this order: status line, headers, then body.
        shared->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        for (const auto& [name, value] : reply.headers) {
            shared->writeHeader(name, value);
        }
        shared->writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        shared->writeBody(reply.body);
    };
    if (delay > 0) {
        // The timer leaves the event loop free, so other requests are answered meanwhile. With
        // this as its context, the call is dropped if the panel is destroyed first.
        QTimer::singleShot(delay, this, send);
    } else {
        send();
    }
}

// Decides whether delay-ms, html, redirect and status act on a path; the other switches do not ask
// here. Pieces are matched as parts of the path: with "login,info", /api/v1/user/info is hit and
// /api/v1/user/getSubscribe is not.
bool Panel::switchApplies(const QString& path) const {
    const QString only = sw(QStringLiteral("only"));
    if (only.trimmed().isEmpty()) {
        return true;
    }
    for (const QString& piece : only.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (path.contains(piece.trimmed())) {
            return true;
        }
    }
    return false;
}

// A set public address wins. Otherwise the Host header is used, so links in a reply lead back to
// the address by which the client reached the panel. Loopback with the bound port is left for
// requests without that header.
QString Panel::baseUrl(const QHttpServerRequest& request) const {
    if (!m_publicUrl.isEmpty()) {
        return m_publicUrl;
    }
    const QByteArray host = headerValue(request, "host");
    if (!host.isEmpty()) {
        return QStringLiteral("http://") + QString::fromUtf8(host);
    }
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPorts().value(0));
}

void Panel::logRequest(const QHttpServerRequest& request) {
    const QString path = sw(QStringLiteral("request-log"));
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    // The file is opened anew for each request, so a changed switch takes effect at once. When it
    // cannot be opened, the entry is lost but the request is still answered.
    if (!file.open(QIODevice::Append)) {
        return;
    }
    const QByteArray authorization = headerValue(request, "authorization");
    const QByteArray method = request.method() == QHttpServerRequest::Method::Post  ? "POST"
                              : request.method() == QHttpServerRequest::Method::Get ? "GET"
                                                                                    : "OTHER";
    // Scheme and host are removed, so a line begins like "GET /api/v1/user/info", with the query
    // kept.
    file.write(method + ' ' + request.url().toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).toUtf8() +
               " authorization=" + (authorization.isEmpty() ? QByteArray("-") : authorization) +
               " content-type=" + headerValue(request, "content-type") + '\n');
}

// The flavours wrap the same data differently: xboard adds status, message and error around it,
// v2board sends data alone.
PanelReply Panel::ok(bool xboard, const Json& data) const {
    if (xboard) {
        return PanelReply::json(
            200, Json{{"status", "success"}, {"message", "操作成功"}, {"data", data}, {"error", nullptr}});
    }
    return PanelReply::json(200, Json{{"data", data}});
}

// The status goes out as the real HTTP status in both flavours; only the body differs.
PanelReply Panel::fail(bool xboard, int status, const QString& message) const {
    if (xboard) {
        return PanelReply::json(
            status, Json{{"status", "fail"}, {"message", s(message)}, {"data", nullptr}, {"error", nullptr}});
    }
    return PanelReply::json(status, Json{{"message", s(message)}});
}

PanelReply Panel::route(const QHttpServerRequest& request) {
    const QString path = request.url().path();
    // Handled before the switches are looked at, so a forced html, redirect or status answer
    // cannot block the request that turns it off.
    if (path == QLatin1String("/__panel/switches")) {
        return updateSwitches(request);
    }
    const QString root = baseUrl(request);
    const bool xboard = path.startsWith(QLatin1String("/xboard/"));
    // Drops the 7 characters of "/xboard" and keeps the slash: /xboard/api/v1/user/info becomes
    // /api/v1/user/info, so api compares one set of paths for both flavours.
    const QString rest = xboard ? path.mid(7) : path;
    if (rest.startsWith(QLatin1String("/api/"))) {
        // Tested with the full path, so only=xboard limits the switches to that flavour. When
        // several are set, html comes before redirect and redirect before status.
        if (switchApplies(path)) {
            // Status 200 with a web page in place of JSON: a client that looks at the status alone
            // would take it for a good answer.
            if (sw(QStringLiteral("html")) == QLatin1String("1")) {
                return PanelReply::text(200, "text/html; charset=utf-8",
                                        htmlPage(QStringLiteral("Just a moment...")));
            }
            if (sw(QStringLiteral("redirect")) == QLatin1String("1")) {
                PanelReply reply{302, {{"Location", (root + QStringLiteral("/web/login")).toUtf8()}}, {}};
                return reply;
            }
            // An unset or non-numeric switch converts to 0 and forces nothing; HTTP statuses begin
            // at 100.
            const int forced = sw(QStringLiteral("status")).toInt();
            if (forced >= 100) {
                return fail(xboard, forced, statusMessage(forced));
            }
        }
        // The base keeps the /xboard prefix, so addresses built from it come back to the same
        // flavour.
        return api(request, rest, xboard, xboard ? root + QStringLiteral("/xboard") : root);
    }
    if (path.startsWith(QLatin1String("/rules/"))) {
        return ruleSource(path, root);
    }
    if (path == QLatin1String("/remote-config.json") ||
        path == QLatin1String("/remote-config-fallback.json")) {
        return remoteConfig(root);
    }
    if (path == QLatin1String("/") || path.startsWith(QLatin1String("/web/"))) {
        return PanelReply::text(200, "text/html; charset=utf-8",
                                htmlPage(QStringLiteral("Stand-in provider panel")));
    }
    return fail(false, 404, statusMessage(404));
}

// Answers what needs no session itself and passes the rest to withSession. Login and quick login
// count only as POST; a GET on either ends in the 404 at the bottom.
PanelReply Panel::api(const QHttpServerRequest& request, const QString& path, bool xboard,
                      const QString& base) {
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    if (path == QLatin1String("/api/v1/passport/auth/login") && post) {
        return login(request, xboard);
    }
    // Stands apart from the session paths because the token in the query, and not the
    // authorization header, names the account here.
    if (path == QLatin1String("/api/v1/client/subscribe")) {
        return subscription(request);
    }
    if (path == QLatin1String("/api/v1/client/app-links") &&
        sw(QStringLiteral("app-links")) == QLatin1String("none")) {
        return fail(xboard, 404, statusMessage(404));
    }
    if (path == QLatin1String("/api/v1/client/app-links")) {
        // Built from baseUrl and not from base: web pages are served at the root only, and
        // /xboard/web/ would end in a 404.
        const QString web =
            baseUrl(request) + (xboard ? QStringLiteral("/web/zone2") : QStringLiteral("/web/zone1"));
        Json links{{"home", s(web)},
                   {"register", s(web + QStringLiteral("/#/register"))},
                   {"store", s(web + QStringLiteral("/#/plan"))},
                   {"support", s(web + QStringLiteral("/#/ticket"))},
                   {"telegram", s(baseUrl(request) + QStringLiteral("/web/chat"))},
                   {"announcement", Json{{"id", "panel-links-1"},
                                         {"title", "Stand-in panel"},
                                         {"content", "Links served by the stand-in panel."},
                                         {"popupOnce", true}}}};
        return ok(xboard, links);
    }
    if (path == QLatin1String("/api/v1/client/app/getVersion")) {
        // One switch sets the version for both systems, 1.0.1 by default. With "none" the answer
        // is a success with an empty object, not an error.
        const QString latest = sw(QStringLiteral("app-version"), QStringLiteral("1.0.1"));
        if (latest == QLatin1String("none")) {
            return ok(xboard, Json::object());
        }
        Json version{{"windows_version", s(latest)},
                     {"windows_download_url",
                      s(base + QStringLiteral("/downloads/varnel-setup-") + latest + QStringLiteral(".exe"))},
                     {"windows_release_notes", "- Stand-in release"},
                     {"macos_version", s(latest)},
                     {"macos_download_url",
                      s(base + QStringLiteral("/downloads/varnel-") + latest + QStringLiteral(".dmg"))}};
        // The version the client is known by: the subscription token it sent, when it sent one.
        const QString token = request.query().queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        if (!token.isEmpty()) {
            version["token_seen"] = s(token);
        }
        return ok(xboard, version);
    }
    // Quick login lies under /passport/ but still needs a signed-in account, so it goes the same
    // way as the /user/ paths.
    if (path.startsWith(QLatin1String("/api/v1/user/")) ||
        (path == QLatin1String("/api/v1/passport/auth/getQuickLoginUrl") && post)) {
        return withSession(request, xboard, path, base);
    }
    return fail(xboard, 404, statusMessage(404));
}

// Checks run in a fixed order: body form, then empty fields (both 422), then a forced status, then
// the credentials. A body in the refused form gets the same answer as one without fields.
PanelReply Panel::login(const QHttpServerRequest& request, bool xboard) {
    const QByteArray contentType = headerValue(request, "content-type").toLower();
    const bool isJson = contentType.contains("application/json");
    const QString mode = sw(QStringLiteral("login"), QStringLiteral("both"));
    const Json invalid{{"message", "The given data was invalid."},
                       {"errors", Json{{"email", Json::array({"The email field is required."})}}}};
    // A panel that takes one body form reads no fields from the other.
    if ((mode == QLatin1String("json-only") && !isJson) || (mode == QLatin1String("form-only") && isJson)) {
        return PanelReply::json(422, invalid);
    }
    QString email;
    QString password;
    if (isJson) {
        // Broken JSON gives a discarded value and no exception; the fields then stay empty and the
        // request ends in the 422 below.
        const Json body = Json::parse(request.body().toStdString(), nullptr, false);
        if (body.is_object()) {
            email = QString::fromStdString(body.value("email", std::string()));
            password = QString::fromStdString(body.value("password", std::string()));
        }
    } else {
        const QUrlQuery form(QString::fromUtf8(request.body()));
        email = form.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded);
        password = form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    }
    if (email.isEmpty() || password.isEmpty()) {
        return PanelReply::json(422, invalid);
    }
    // Some panels repeat what they were sent in their refusal.
    const QString refusal =
        (xboard ? QStringLiteral("邮箱或密码错误") : QStringLiteral("Incorrect email or password")) +
        (sw(QStringLiteral("login-echo")) == QLatin1String("1") ? QStringLiteral(": ") + password
                                                                : QString());
    // Comes before the credentials are compared, so even the right password is refused. The text
    // is the login refusal, not the general phrase for the status.
    const int forced = sw(QStringLiteral("login-status")).toInt();
    if (forced >= 100) {
        return fail(xboard, forced, refusal);
    }
    // The email is compared without regard to case or outer spaces, the password exactly.
    for (const PanelAccount& account : m_accounts) {
        if (account.email.compare(email.trimmed(), Qt::CaseInsensitive) == 0 &&
            account.password == password) {
            const QString token = randomHex(16);
            // Stores the account's own spelling of the email, not the one typed, because
            // accountForSession compares it exactly. Earlier sessions of the account stay valid.
            m_sessions.insert(token, account.email);
            saveState();
            // The table holds the bare token. An xboard client gets it with "Bearer " in front and
            // sends it back like that, and accountForSession takes the prefix off again.
            const QString authData = xboard ? QStringLiteral("Bearer ") + token : token;
            Json data{{"token", s(account.subscriptionToken)}, {"auth_data", s(authData)}};
            // The flavours differ in type here: xboard sends a boolean, v2board the number 0.
            data["is_admin"] = xboard ? Json(false) : Json(0);
            return ok(xboard, data);
        }
    }
    // The v2board flavour aborts with a server error; the xboard flavour answers a failure payload.
    return xboard ? fail(true, 400, refusal) : fail(false, 500, refusal);
}

// Gives a pointer into m_accounts, or null when the request has no valid session. The pointer
// holds only until the list changes, so use it within the request.
PanelAccount* Panel::accountForSession(const QHttpServerRequest& request, bool xboard) {
    // Refuses without deleting anything: once the switch is off, the same sessions work again.
    if (sw(QStringLiteral("session")) == QLatin1String("reject")) {
        return nullptr;
    }
    QString value = QString::fromUtf8(headerValue(request, "authorization")).trimmed();
    if (xboard) {
        // The scheme may come in any case; without it the xboard flavour refuses. "bearer " is 7
        // characters, which mid(7) removes.
        if (!value.startsWith(QLatin1String("bearer "), Qt::CaseInsensitive)) {
            return nullptr;
        }
        value = value.mid(7).trimmed();
    }
    // An unknown or empty token gives an empty email, which is the refusal.
    const QString email = m_sessions.value(value);
    if (email.isEmpty()) {
        return nullptr;
    }
    // The table may hold a session from the state file whose account was not added in this run, so
    // the lookup can still end in null.
    for (PanelAccount& account : m_accounts) {
        if (account.email == email) {
            return &account;
        }
    }
    return nullptr;
}

PanelAccount* Panel::accountForSubscription(const QString& token) {
    for (PanelAccount& account : m_accounts) {
        // A request without a token arrives here with an empty text, which must match no account.
        if (!token.isEmpty() && account.subscriptionToken == token) {
            return &account;
        }
    }
    return nullptr;
}

// Sets the account's plan from the plan switch: "missing" has none, "expired" ended a day ago, and
// other values count as active. Times are worked out from the clock at each call, so an active
// plan is 30 days (2592000 seconds) from its end whenever it is asked for.
Json Panel::userInfo(const PanelAccount& account) const {
    const QString plan = sw(QStringLiteral("plan"), QStringLiteral("active"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Json info{{"email", s(account.email)},
              {"last_login_at", now},
              {"created_at", now - 90 * 86400},
              {"banned", 0},
              {"remind_expire", 1},
              {"remind_traffic", 1},
              {"balance", 250},
              {"commission_balance", 1000},
              {"discount", nullptr},
              {"commission_rate", nullptr},
              {"telegram_id", nullptr},
              {"uuid", "00000000-0000-4000-8000-00000000d3e0"},
              {"avatar_url", ""}};
    if (plan == QLatin1String("missing")) {
        info["transfer_enable"] = 0;
        info["expired_at"] = nullptr;
        // The null plan_id is the mark by which subscribeInfo recognises an account without a
        // plan.
        info["plan_id"] = nullptr;
    } else {
        info["transfer_enable"] = 100 * kGiB;
        info["expired_at"] = plan == QLatin1String("expired") ? now - 86400 : now + 30 * 86400;
        info["plan_id"] = 1;
    }
    return info;
}

Json Panel::subscribeInfo(const PanelAccount& account, const QString& base) const {
    // Built on userInfo, so the two answers agree on plan, expiry and allowance.
    Json info = userInfo(account);
    Json out{{"plan_id", info["plan_id"]},
             {"token", s(account.subscriptionToken)},
             {"expired_at", info["expired_at"]},
             {"u", info["plan_id"].is_null() ? 0 : 1 * kGiB},
             {"d", info["plan_id"].is_null() ? 0 : 2 * kGiB},
             {"transfer_enable", info["transfer_enable"]},
             {"email", s(account.email)},
             {"uuid", info["uuid"]},
             {"subscribe_url",
              s(sw(QStringLiteral("subscribe-url"),
                   base + QStringLiteral("/api/v1/client/subscribe?token=") + account.subscriptionToken))},
             {"reset_day", nullptr}};
    // No plan gives an explicit null and not a missing key.
    out["plan"] = info["plan_id"].is_null() ? Json(nullptr) : Json{{"id", 1}, {"name", "Demo plan"}};
    return out;
}

// Every path here needs an account first: without one the answer is 403, before the path is even
// compared. The account is not const, because invite/save changes it.
PanelReply Panel::withSession(const QHttpServerRequest& request, bool xboard, const QString& path,
                              const QString& base) {
    PanelAccount* account = accountForSession(request, xboard);
    if (!account) {
        return fail(xboard, 403, QStringLiteral("未登录或登陆已过期"));
    }
    if (path == QLatin1String("/api/v1/user/info")) {
        return ok(xboard, userInfo(*account));
    }
    if (path == QLatin1String("/api/v1/user/getSubscribe")) {
        return ok(xboard, subscribeInfo(*account, base));
    }
    if (path == QLatin1String("/api/v1/user/notice/fetch") &&
        sw(QStringLiteral("notice")) == QLatin1String("none")) {
        return ok(xboard, Json::array());
    }
    if (path == QLatin1String("/api/v1/user/notice/fetch")) {
        Json notice{{"id", 1},
                    {"title", "Welcome"},
                    {"content", "<p>Welcome to the stand-in panel.<br/>Enjoy the demo.</p>"},
                    {"img_url", nullptr},
                    {"tags", nullptr},
                    {"show", 1},
                    {"created_at", 1700000000},
                    {"updated_at", 1700000000}};
        PanelReply reply = ok(xboard, Json::array({notice}));
        // v2board puts a total beside data, which ok() has no place for, so its reply is built by
        // hand.
        if (!xboard) {
            reply = PanelReply::json(200, Json{{"data", Json::array({notice})}, {"total", 1}});
        }
        return reply;
    }
    if (path == QLatin1String("/api/v1/user/invite/fetch")) {
        // Stays an empty list when the account has no code, as with invite-code set to "none",
        // until invite/save makes one.
        Json codes = Json::array();
        if (!account->inviteCode.isEmpty()) {
            codes.push_back(Json{{"id", 1}, {"code", s(account->inviteCode)}, {"pv", 0}, {"status", 0}});
        }
        return ok(xboard, Json{{"codes", codes}, {"stat", Json::array({0, 0, 0, 10, 0})}});
    }
    if (path == QLatin1String("/api/v1/user/invite/save")) {
        // A code that exists is kept, so asking again changes nothing. A new one is "NEW" and 6
        // hex characters; it shows in invite/fetch and lasts until the panel ends.
        if (account->inviteCode.isEmpty()) {
            account->inviteCode = QStringLiteral("NEW") + randomHex(3);
        }
        return ok(xboard, true);
    }
    if (path == QLatin1String("/api/v1/passport/auth/getQuickLoginUrl")) {
        QString redirect;
        // The body is optional: when it is missing, broken or without a text under "redirect", the
        // address leads to the dashboard.
        const Json body = Json::parse(request.body().toStdString(), nullptr, false);
        if (body.is_object() && body.contains("redirect") && body["redirect"].is_string()) {
            redirect = QString::fromStdString(body["redirect"].get<std::string>());
        }
        const QString web =
            baseUrl(request) + (xboard ? QStringLiteral("/web/zone2") : QStringLiteral("/web/zone1"));
        const QString url = web + QStringLiteral("/#/login?verify=") + randomHex(8) +
                            QStringLiteral("&redirect=") +
                            (redirect.isEmpty() ? QStringLiteral("dashboard") : redirect);
        // Chooses how the address is wrapped: bare plain text, an object with a url, or a failure.
        // Other values, and none at all, give it as a text under data.
        const QString shape = sw(QStringLiteral("quick-login"));
        if (shape == QLatin1String("text")) {
            return PanelReply::text(200, "text/plain; charset=utf-8", url.toUtf8());
        }
        if (shape == QLatin1String("object")) {
            return ok(xboard, Json{{"url", s(url)}});
        }
        if (shape == QLatin1String("fail")) {
            return fail(xboard, 400, QStringLiteral("Quick login is disabled"));
        }
        return ok(xboard, s(url));
    }
    return fail(xboard, 404, statusMessage(404));
}

// The checks build on each other: unknown token, unusable plan, counted failures, then the kind of
// answer. A request stopped early, say for its plan, does not use up one of the counted failures.
PanelReply Panel::subscription(const QHttpServerRequest& request) {
    const QString token = request.query().queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    PanelAccount* account = accountForSubscription(token);
    if (!account) {
        return PanelReply::json(403, Json{{"message", "token is error"}});
    }
    // Like the real panel, an account without a usable plan gets an empty answer.
    if (sw(QStringLiteral("plan"), QStringLiteral("active")) != QLatin1String("active")) {
        return PanelReply::text(200, "text/plain; charset=utf-8", QByteArray());
    }
    // The first n downloads fail as an overloaded server would (counted down at each download).
    const int failures = sw(QStringLiteral("subscription-failures")).toInt();
    if (failures > 0) {
        // The count is kept in the switch itself, so the switches path shows what is left and all
        // accounts share it. Starting at 2, two downloads get 503 and the third goes on.
        m_switches.insert(QStringLiteral("subscription-failures"), QString::number(failures - 1));
        return PanelReply::text(503, "text/plain; charset=utf-8", "Service Unavailable");
    }
    // A kind not named below, like the default yaml, falls through to the profile.
    const QString kind = sw(QStringLiteral("subscription"), QStringLiteral("yaml"));
    if (kind == QLatin1String("expired")) {
        return PanelReply::text(403, "text/plain; charset=utf-8", "subscription expired");
    }
    if (kind == QLatin1String("gone")) {
        return PanelReply::text(404, "text/plain; charset=utf-8", QByteArray());
    }
    if (kind == QLatin1String("html")) {
        return PanelReply::text(200, "text/html; charset=utf-8", htmlPage(QStringLiteral("Subscription")));
    }
    // The same answer as for an unusable plan, but given to an account whose plan is active.
    if (kind == QLatin1String("empty")) {
        return PanelReply::text(200, "text/plain; charset=utf-8", QByteArray());
    }
    if (kind == QLatin1String("invalid")) {
        return PanelReply::text(200, "text/plain; charset=utf-8", "yaml: line 1: this is not a profile\n");
    }
    // Agrees with expired_at in userInfo, since only an active plan gets this far.
    const qint64 expire = QDateTime::currentSecsSinceEpoch() + 30 * 86400;
    PanelReply reply = PanelReply::text(200, "text/plain; charset=utf-8", QByteArray(kProfileYaml));
    // Sizes are in bytes and the expiry in seconds since the epoch: upload is 1073741824 and total
    // 107374182400.
    reply.headers.append(
        {"subscription-userinfo", QStringLiteral("upload=%1; download=%2; total=%3; expire=%4")
                                      .arg(1 * kGiB)
                                      .arg(2 * kGiB)
                                      .arg(100 * kGiB)
                                      .arg(expire)
                                      .toUtf8()});
    reply.headers.append(
        {QByteArray("content-disposition"), QByteArray("attachment; filename*=UTF-8''Stand-in%20panel")});
    reply.headers.append({QByteArray("profile-update-interval"), QByteArray("24")});
    return reply;
}

PanelReply Panel::ruleSource(const QString& path, const QString& base) const {
    // Rule files have a status switch of their own; status and only do not reach them, as route
    // applies those to /api/ paths.
    const int forced = sw(QStringLiteral("rules-status")).toInt();
    if (forced >= 100) {
        return PanelReply::text(forced, "text/plain; charset=utf-8", statusMessage(forced).toUtf8());
    }
    // Drops the 7 characters of "/rules/", so /rules/ads.txt is looked up as ads.txt.
    const QString name = path.mid(7);
    if (name == QLatin1String("override.json")) {
        // Shows both kinds of provider: one of type http whose address leads back to ads.txt on
        // this panel, and one of type file that names a local path.
        Json body{
            {"rules", Json::array({"DOMAIN-SUFFIX,ads.example,REJECT", "DOMAIN-SUFFIX,local,DIRECT"})},
            {"suffixRules", Json::array({"MATCH,DIRECT"})},
            {"rule-providers",
             Json{{"ads", Json{{"type", "http"},
                               {"behavior", "domain"},
                               {"url", s(base + QStringLiteral("/rules/ads.txt"))},
                               {"interval", 86400}}},
                  {"local-file", Json{{"type", "file"}, {"behavior", "domain"}, {"path", "./local.yaml"}}}}}};
        return PanelReply::json(200, body);
    }
    // The payload mixes a full rule with its action and a bare domain pattern, so a reader meets
    // both forms in one list.
    if (name == QLatin1String("override.yaml")) {
        return PanelReply::text(200, "text/yaml; charset=utf-8",
                                "payload:\n  - 'DOMAIN-KEYWORD,ads,REJECT'\n  - '+.example.org'\n");
    }
    // Holds a comment, a blank line, a quoted list item, a plain rule and a line that is no rule,
    // so a reader has to pick two rules out of it.
    if (name == QLatin1String("override.txt")) {
        return PanelReply::text(200, "text/plain; charset=utf-8",
                                "# stand-in rules\n\n- \"DOMAIN-SUFFIX,example.net,DIRECT\"\n"
                                "DOMAIN,tracker.example,REJECT\nnot a rule\n");
    }
    if (name == QLatin1String("ads.txt")) {
        return PanelReply::text(200, "text/plain; charset=utf-8", "ads.example\n");
    }
    // An empty file that exists (200), as opposed to an unknown name, which gives 404.
    if (name == QLatin1String("empty.txt")) {
        return PanelReply::text(200, "text/plain; charset=utf-8", QByteArray());
    }
    return PanelReply::text(404, "text/plain; charset=utf-8", "Not Found");
}

// Describes the panel as two zones, one per flavour. zone1 has its API at the root and zone2 under
// /xboard, while both web addresses stay at the root, where route serves them.
PanelReply Panel::remoteConfig(const QString& base) const {
    Json zone1{{"backendType", "v2board"},
               {"backendApiBaseUrl", s(base)},
               {"frontendBaseUrl", s(base + QStringLiteral("/web/zone1"))},
               {"subscribeBaseUrls", Json::array({s(base)})},
               {"links", Json{{"support", s(base + QStringLiteral("/web/zone1/#/ticket"))}}}};
    // Without this value the rules key is left out altogether. With it, the three addresses lead
    // to the three formats that ruleSource serves.
    if (sw(QStringLiteral("rule-contract")) == QLatin1String("remote")) {
        zone1["rules"] = Json{{"defaultMode", "original"},
                              {"blacklistUrl", s(base + QStringLiteral("/rules/override.json"))},
                              {"whitelistUrl", s(base + QStringLiteral("/rules/override.yaml"))},
                              {"customUrl", s(base + QStringLiteral("/rules/override.txt"))}};
    }
    Json zone2{{"backendType", "xboard"},
               {"backendApiBaseUrl", s(base + QStringLiteral("/xboard"))},
               {"frontendBaseUrl", s(base + QStringLiteral("/web/zone2"))},
               {"subscribeBaseUrls", Json::array({s(base + QStringLiteral("/xboard"))})}};
    // This version is fixed and does not follow the app-version switch, so the two sources can be
    // made to differ.
    Json windows{{"latestVersion", "1.0.1"},
                 {"downloadUrl", s(base + QStringLiteral("/downloads/varnel-setup-1.0.1.exe"))},
                 {"releaseNotes", "- Stand-in release"}};
    return PanelReply::json(200, Json{{"zones", Json{{"zone1", zone1}, {"zone2", zone2}}},
                                      {"updates", Json{{"windows", windows}}}});
}

// A POST merges its object into the switches, and names it does not mention keep their values.
// Other methods ignore the body and just list them. Changes last until the panel ends, as the
// state file does not hold them.
PanelReply Panel::updateSwitches(const QHttpServerRequest& request) {
    const Json body = Json::parse(request.body().toStdString(), nullptr, false);
    if (request.method() == QHttpServerRequest::Method::Post) {
        if (!body.is_object()) {
            return PanelReply::json(400, Json{{"message", "expected a JSON object"}});
        }
        for (auto it = body.begin(); it != body.end(); ++it) {
            const QString name = QString::fromStdString(it.key());
            // null removes a switch, so its default applies again, which an empty text would not
            // say as clearly. {"status": null} ends a forced status.
            if (it->is_null()) {
                m_switches.remove(name);
            } else {
                // Switches are texts, so other JSON values are stored as written: 503 becomes
                // "503" and true becomes "true".
                m_switches.insert(name, it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                        : QString::fromStdString(it->dump()));
            }
        }
    }
    // The answer is the full set after the change, so a caller sees the result without asking
    // again.
    Json current = Json::object();
    for (auto it = m_switches.cbegin(); it != m_switches.cend(); ++it) {
        current[s(it.key())] = s(it.value());
    }
    return PanelReply::json(200, current);
}

} // namespace varnel::standin
