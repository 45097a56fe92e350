#include "auth/control_plane_client.h"

#include <QRegularExpression>
#include <QUrl>

#include "bridge/http/version.h"
#include "common/timings.h"

namespace varnel {

std::unique_ptr<AuthHttpClient> AuthControlPlaneClient::_buildHttpClient(const QStringList& hosts,
                                                                         const QString& baseUrl,
                                                                         std::optional<quint16> mixedPort) {
    AuthHttpClientOptions options;
    options.baseUrl = baseUrl;
    options.headers = {{"accept", "application/json"}, {"user-agent", ua().toUtf8()}};
    options.limits = {timings().authPanelConnect, timings().authPanelSend, timings().authPanelReceive,
                      timings().authPanelDeadline};
    options.allowedHosts = hosts;
    options.mixedPort = mixedPort;
    // A subscription download through a route asks for the download bound itself.
    options.maxBodyBytes = kMaxPanelAnswerBytes;
    return std::make_unique<AuthHttpClient>(std::move(options));
}

QStringList AuthControlPlaneClient::_normalizeHosts(const QStringList& hosts) {
    // Host names, IPv4 and IPv6 addresses only: each becomes a rule line of the core's configuration.
    static const QRegularExpression hostPattern(QStringLiteral("^[a-z0-9._:-]+$"));
    QStringList out;
    for (const QString& entry : hosts) {
        const QString trimmed = entry.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        const QUrl url(trimmed, QUrl::TolerantMode);
        const QString host = url.isValid() && !url.scheme().isEmpty() && !url.host().trimmed().isEmpty()
                                 ? url.host().trimmed().toLower()
                                 : trimmed.toLower();
        if (!hostPattern.match(host).hasMatch() || out.contains(host)) {
            continue;
        }
        out.append(host);
    }
    return out;
}

} // namespace varnel
