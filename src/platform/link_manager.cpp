#include "platform/link_manager.h"

#include "common/print.h"
#include "common/redaction.h"
#include "platform/incoming_links.h"

#include <QUrl>
#include <QUrlQuery>

namespace varnel::platform {

std::optional<QString> installUrlFromLink(const QString& link) {
    const QUrl url(link);
    if (!url.isValid() || url.host() != QLatin1String("install-config")) {
        return std::nullopt;
    }
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("url"))) {
        return std::nullopt;
    }
    const QString value = query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
    // The link comes from outside (any web page can open it): only a web address may reach the
    // profile import, never a local file or another scheme.
    const QUrl target(value, QUrl::StrictMode);
    const QString scheme = target.scheme();
    if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        target.host().isEmpty() || !value.startsWith(scheme + QStringLiteral("://"), Qt::CaseInsensitive)) {
        commonPrint().log(QStringLiteral("install link dropped: its url is not an http or https address"),
                          LogLevel::warning);
        return std::nullopt;
    }
    return value;
}

LinkManager::~LinkManager() {
    destroy();
}

void LinkManager::initAppLinksListen(InstallHandler install) {
    commonPrint().log(QStringLiteral("initAppLinksListen"));
    destroy();
    m_subscription = m_links.subscribe([install = std::move(install)](const QString& link) {
        // The link is one URL, spaces included: its install address carries the subscription token.
        commonPrint().log(QStringLiteral("onAppLink: ") + redactUrl(link));
        if (const auto url = installUrlFromLink(link)) {
            install(*url);
        }
    });
}

void LinkManager::destroy() {
    if (m_subscription) {
        m_links.cancel(*m_subscription);
        m_subscription.reset();
    }
}

} // namespace varnel::platform
