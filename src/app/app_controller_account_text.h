#pragma once
// The texts of the announcement dialog and the web-page check of the account's links, shared by the
// controller's account-screen operations and their tests.

#include <QString>
#include <QUrl>

#include "auth/announcements.h"
#include "auth/remote_config.h"
#include "common/text.h"

namespace varnel {

// Links come from the provider's documents and panels: only a web page may reach the browser, never a
// local file, a script or another program's scheme.
inline bool accountLinkIsWebPage(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

struct AnnouncementDialogTexts {
    QString latestNotice;
    QString openDetails;
    QString close;
    QString noContent;
};

// Chinese for a "zh" interface language (any script or country), else English.
inline AnnouncementDialogTexts announcementDialogTexts(const QString& localeName) {
    if (localeName.startsWith(QLatin1String("zh"))) {
        return {QStringLiteral("最新公告"), QStringLiteral("打开详情"), QStringLiteral("关闭"),
                QStringLiteral("当前没有可显示的公告内容。")};
    }
    return {QStringLiteral("Latest Notice"), QStringLiteral("Open Details"), QStringLiteral("Close"),
            QStringLiteral("No announcement content is available yet.")};
}

struct AnnouncementDialogContent {
    QString title;
    QString message;       // shown as plain text
    QString url;           // trimmed; shown under the message
    bool openable = false; // a web page: "Open Details" is offered, else only "Close"
};

// The title as screens show it (else "Latest Notice"); the message as screens show it (else the
// no-content text) with the trimmed address below it, as a line; "Open Details" only for a web page.
inline AnnouncementDialogContent announcementDialogContent(const AuthAnnouncement& announcement,
                                                           const AnnouncementDialogTexts& texts) {
    AnnouncementDialogContent content;
    content.title = announcement.displayTitle();
    if (content.title.isEmpty()) {
        content.title = texts.latestNotice;
    }
    content.message = announcement.displayMessage();
    if (content.message.isEmpty()) {
        content.message = texts.noContent;
    }
    content.url = announcement.url.trimmed();
    if (const QString shownUrl = outsideLine(content.url); !shownUrl.isEmpty()) {
        content.message += QStringLiteral("\n\n") + shownUrl;
    }
    content.openable = accountLinkIsWebPage(content.url);
    return content;
}

} // namespace varnel
