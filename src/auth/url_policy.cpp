/*
 * Checks endpoint URLs by strict parsing, then by host and scheme; the single and the list form
 * both go through isAcceptedEndpointUrl and hand back trimmed text.
 */
#include "auth/url_policy.h"

#include <QHostAddress>
#include <QUrl>

namespace varnel::auth {

bool testEndpointsEnabled() {
#ifdef VARNEL_TEST_ENDPOINTS
    return true;
#else
    return false;
#endif
}

namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

bool isAcceptedEndpointUrl(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    return scheme == QLatin1String("http") && testEndpointsEnabled() && isLoopbackHost(url.host());
}

std::optional<QString> acceptedEndpointUrl(const std::optional<QString>& url) {
    if (!url || !isAcceptedEndpointUrl(*url)) {
        return std::nullopt;
    }
    return url->trimmed();
}

QStringList acceptedEndpointUrls(const QStringList& urls) {
    QStringList out;
    for (const QString& url : urls) {
        if (isAcceptedEndpointUrl(url)) {
            out.append(url.trimmed());
        }
    }
    return out;
}

} // namespace varnel::auth
