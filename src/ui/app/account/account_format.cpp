/*
 * Computes what the account screens show from plain inputs. stageClasses() sorts a window size,
 * stageMetrics() turns the classes into a design box and a scale, and small formatters word money,
 * times and announcements. The link functions decide which quick access entries appear and build
 * the support addresses, with formEncode() escaping the chat page's query. The bilingual texts
 * come from one table that accountCopy() hands out whole and accountText() reads by role.
 */
#include "ui/app/account/account_format.h"

#include <QUrl>

#include <cmath>

#include "common/text.h"

// Build settings of the outside live-chat page; a release build passes its own. The defaults are the
// development placeholders (a page that does not exist).
#ifndef VARNEL_SUPPORT_CHAT_SITE_ID
#define VARNEL_SUPPORT_CHAT_SITE_ID "00000000-0000-4000-8000-000000000000"
#endif
#ifndef VARNEL_SUPPORT_CHAT_PAGE_URL
#define VARNEL_SUPPORT_CHAT_PAGE_URL "https://chat.varnel.invalid/chat"
#endif

namespace varnel::account {

// The limits are nested: tiny implies small and small implies compact, so code that tests them
// must ask for the smallest first. One short side is enough: 1000 by 600 is compact and small
// through its height alone.
StageClasses stageClasses(double w, double h) {
    StageClasses c;
    c.compact = w < 980 || h < 720;
    c.small = w < 760 || h < 620;
    c.tiny = w < 680 || h < 560;
    c.stacked = w < 720 && w <= h;
    // A height under 500 is tiny as well, so this flag has to be tested before tiny wherever both
    // choose a value. 800 by 450 qualifies, since 800 is more than 540.
    c.shortWindow = !c.stacked && w > 1.2 * h && h < 500;
    return c;
}

// Works in dependency order: classes, row, card, stage box, padding, free area, scale. For 1000 by
// 700 in English the window is compact, the box is 410 + 26 + 384 = 820 by 576, the free area 964
// by 668, and the scale stays 1.
StageMetrics stageMetrics(double w, double h, const QString& languageCode) {
    StageMetrics m;
    m.classes = stageClasses(w, h);
    const StageClasses& c = m.classes;
    struct Row {
        double gap, terminal, card, height;
    };
    // First match wins, smallest first: a short window also counts as tiny, small and compact, and
    // would get the taller 434 row if tiny came before it.
    const Row row = c.shortWindow ? Row{12, 286, 336, 396}
                    : c.tiny      ? Row{14, 272, 328, 434}
                    : c.small     ? Row{16, 320, 344, 498}
                    : c.compact   ? Row{26, 410, 384, 576}
                                  : Row{34, 520, 426, 612};
    double card = row.card;
    if (languageCode == QLatin1String("zh")) {
        card -= c.tiny ? 10 : c.small ? 8 : 6;
    }
    m.gap = row.gap;
    m.terminalWidth = row.terminal;
    m.cardWidth = card;
    m.stageWidth = row.terminal + row.gap + card;
    m.stageHeight = row.height;
    m.terminalHeight = c.compact ? std::min(440.0, m.stageHeight) : m.stageHeight;

    m.paddingH = c.stacked ? 12 : c.tiny ? 16 : c.compact ? 18 : 24;
    m.paddingV = c.stacked ? 16 : c.tiny ? 14 : c.compact ? 16 : 24;
    m.contentPaddingV = m.paddingV + (c.stacked ? 8 : 0);
    // Clamped because a window narrower than its padding would give a negative width and with it a
    // negative scale.
    m.availableWidth = std::max(0.0, w - 2 * m.paddingH);
    m.availableHeight = std::max(0.0, h - 2 * m.contentPaddingV);
    // The tighter side decides, and 1.0 stops enlarging. 600 by 400 leaves 568 by 372 for a 634 by
    // 396 box: 0.896 across and 0.939 down give 0.896.
    m.scale = std::min({1.0, m.availableWidth / m.stageWidth, m.availableHeight / m.stageHeight});

    m.overlayCardTop = c.tiny ? 96 : 108;
    // Leaves a margin inside the free width, then caps it. A stacked 360 by 640 window has 336
    // free, so the tiny card gets 318; at 700 by 900 the 650 left over is capped to 368.
    m.overlayCardWidth =
        std::min(std::max(0.0, m.availableWidth - (c.tiny ? 18 : 26)), c.tiny ? 320.0 : 368.0);
    m.terminalBlockHeight = c.tiny ? 248 : c.small ? 264 : 286;

    m.primaryGlow = c.compact ? 220 : 300;
    m.tertiaryGlow = c.compact ? 240 : 340;
    return m;
}

QStringList wideStageLines() {
    return {QStringLiteral("init transport :: varnel.auth.bridge"),
            QStringLiteral("verify operator :: waiting for account credentials"),
            QStringLiteral("resolve subscription :: import profile into workspace"),
            QStringLiteral("handoff flow :: dashboard / proxies / profiles / logs"),
            QStringLiteral("status :: ready for secure sign in")};
}

QStringList overlayStageLines() {
    return {QStringLiteral("hydrate shell :: auth.session.restore"),
            QStringLiteral("resolve region :: endpoint cache warm"),
            QStringLiteral("verify operator :: waiting for account credentials"),
            QStringLiteral("unlock workspace :: import subscription on sign in"),
            QStringLiteral("handoff flow :: dashboard / proxies / profiles / logs"),
            QStringLiteral("status :: secure entry ready")};
}

QString zoneLabel(AuthSite site) {
    return site == AuthSite::zone1 ? QStringLiteral("Varnel | 一区") : QStringLiteral("Varnel | 二区");
}

// The test is for exactly "zh", so a full locale name such as "zh_CN" would get the wider column.
double actionColumnWidth(bool compact, const QString& languageCode) {
    if (languageCode == QLatin1String("zh")) {
        return compact ? 148 : 160;
    }
    return compact ? 166 : 180;
}

QString formatMoney(std::optional<double> value) {
    // Infinity is caught here along with NaN, so it shows "--" and never reaches the limit with
    // its plus sign.
    if (!value || !std::isfinite(*value)) {
        return QStringLiteral("--");
    }
    // The card holds a dozen digits; a panel's 1e308 would print 309 of them.
    if (std::abs(*value) > kMoneyShownLimit) {
        return (*value < 0 ? QStringLiteral("-") : QString()) + QString::number(kMoneyShownLimit, 'f', 0) +
               u'+';
    }
    // fmod leaves 0 only for whole numbers: 12 prints "12" and 12.5 prints "12.50". 12.001 is not
    // whole, so it prints "12.00".
    if (std::fmod(*value, 1.0) == 0.0) {
        return QString::number(*value, 'f', 0);
    }
    return QString::number(*value, 'f', 2);
}

QString formatDateTime(const std::optional<QDateTime>& time, const QString& notSynced) {
    if (!time || !time->isValid()) {
        return notSynced;
    }
    return time->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString announcementDescription(const AuthAnnouncement& announcement, const QuickAccessTexts& texts) {
    if (!announcement.hasContent()) {
        return texts.noNotice;
    }
    const QString title = announcement.displayTitle();
    if (!title.isEmpty()) {
        return title;
    }
    // simplified() runs before the length test, so line breaks and runs of blanks do not use up
    // the 48; a message of blanks only becomes empty and takes the generic text.
    const QString message = announcement.displayMessage().simplified();
    if (message.isEmpty()) {
        return texts.noticeDescription;
    }
    if (message.size() <= 48) {
        return message;
    }
    return message.left(48) + QStringLiteral("...");
}

// Appending in enum order is what QuickAccessListModel::setEntries() relies on to update rows in
// place. With only a store link the result is notice, store, support.
QList<QuickAccessKind> quickAccessKinds(const AuthLinks& links) {
    QList<QuickAccessKind> kinds{QuickAccessKind::notice};
    if (!links.invite.trimmed().isEmpty()) {
        kinds.append(QuickAccessKind::invite);
    }
    if (!links.store.trimmed().isEmpty()) {
        kinds.append(QuickAccessKind::store);
    }
    kinds.append(QuickAccessKind::support);
    if (!links.telegram.trimmed().isEmpty()) {
        kinds.append(QuickAccessKind::telegram);
    }
    return kinds;
}

// These names are keys, not display text: they identify the list rows and are compared as literals
// in AccountPageModel, so a rename has to reach both.
QString quickAccessKindName(QuickAccessKind kind) {
    switch (kind) {
    case QuickAccessKind::notice:
        return QStringLiteral("notice");
    case QuickAccessKind::invite:
        return QStringLiteral("invite");
    case QuickAccessKind::store:
        return QStringLiteral("store");
    case QuickAccessKind::support:
        return QStringLiteral("support");
    case QuickAccessKind::telegram:
        return QStringLiteral("telegram");
    }
    return QString();
}

QString externalLinkDisplayUrl(const QString& url) {
    const QString text = url.trimmed();
    if (text.isEmpty()) {
        return text;
    }
    // Strict parsing rejects malformed text instead of repairing it. An address without a scheme
    // parses as a mere path, has no host and is also returned unchanged.
    const QUrl parsed(text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return text;
    }
    const QString path = parsed.path().trimmed();
    if (path.isEmpty() || path == QLatin1String("/")) {
        return parsed.host();
    }
    return parsed.host() + path;
}

bool isWebUrl(const QString& url) {
    return isWebAddress(url);
}

QString supportQuickAccessUrl(const QString& supportLink, const QString& zoneSite,
                              const std::function<QString(const QString&)>& markChat) {
    const QString link = supportLink.trimmed();
    if (link.isEmpty()) {
        return link;
    }
    const QUrl parsedLink(link, QUrl::TolerantMode);
    const QUrl parsedSite(zoneSite.trimmed(), QUrl::TolerantMode);
    const QString linkHost = parsedLink.host().trimmed().toLower();
    const QString siteHost = parsedSite.host().trimmed().toLower();
    // Only hosts are compared, so scheme, port and path may differ but a subdomain does not match.
    // The empty host test stops two addresses without a host from counting as the same site, and
    // an empty markChat must not be called: std::function would throw.
    if (parsedLink.isValid() && parsedSite.isValid() && !linkHost.isEmpty() && linkHost == siteHost &&
        markChat) {
        return markChat(link);
    }
    return link;
}

namespace {

// As an HTML form encodes a name or a value: letters, digits and "-._*" stay, a blank is "+", every
// other byte of the UTF-8 form is percent-encoded.
QString formEncode(const QString& text) {
    QString out;
    // Works on UTF-8 bytes, not characters, so one character can become several escapes: "a é"
    // gives "a+%C3%A9".
    for (const char byte : text.toUtf8()) {
        // Plain char may be signed; without the cast a byte such as 0xC3 could be negative and its
        // hex form wrong.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '*') {
            out.append(QLatin1Char(static_cast<char>(c)));
        } else if (c == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            out.append(QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper());
        }
    }
    return out;
}

} // namespace

QString supportChatUrl(const QString& pageUrl, const QString& siteId, const QString& email,
                       const QString& locale) {
    const QString mail = email.trimmed();
    QString nickname = mail.section(QLatin1Char('@'), 0, 0).trimmed();
    if (nickname.isEmpty()) {
        nickname = mail;
    }
    const QString lang = locale.trimmed();
    // The list fixes the order of the query. Site "s1", mail "me@host" and locale "en" give
    // website_id=s1&user_email=me%40host&user_nickname=me&locale=en.
    QList<QPair<QString, QString>> params{{QStringLiteral("website_id"), siteId.trimmed()}};
    if (!mail.isEmpty()) {
        params.append({QStringLiteral("user_email"), mail});
    }
    if (!nickname.isEmpty()) {
        params.append({QStringLiteral("user_nickname"), nickname});
    }
    if (!lang.isEmpty()) {
        params.append({QStringLiteral("locale"), lang});
    }
    QStringList query;
    for (const auto& [name, value] : params) {
        query.append(formEncode(name) + QLatin1Char('=') + formEncode(value));
    }
    const QUrl page(pageUrl.trimmed());
    // An old query would leave a second "?" and a fragment would swallow what is appended after
    // it, so both go before the new query is joined on.
    const QString base = page.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                             .toString(QUrl::FullyEncoded);
    return base + QLatin1Char('?') + query.join(QLatin1Char('&'));
}

QString supportChatSiteId() {
    return QStringLiteral(VARNEL_SUPPORT_CHAT_SITE_ID);
}

QString supportChatPageUrl() {
    return QStringLiteral(VARNEL_SUPPORT_CHAT_PAGE_URL);
}

bool supportChatConfigured() {
    return !supportChatSiteId().trimmed().isEmpty();
}

} // namespace varnel::account

namespace varnel::account {

namespace {

// Plain pointers keep the table a compile-time constant. Roles are read as Latin-1 and texts as
// UTF-8, so a role should stay plain ASCII.
struct CopyRow {
    const char* role;
    const char* en;
    const char* zh;
};

// Each role must occur once: with a duplicate accountCopy() would keep the last row while
// accountText() returns the first.
constexpr CopyRow kAccountCopy[] = {
    {"pageTitle", "Account", "账号"},
    {"summaryTitle", "Account Info", "账号信息"},
    {"balance", "Balance", "余额"},
    {"commission", "Commission", "佣金"},
    {"lastSync", "Last Sync", "最近同步"},
    {"subscriptionTitle", "Subscription Overview", "订阅概览"},
    {"subscriptionNote", "Traffic, quota, and expiry are read from the imported subscription profile.",
     "流量、配额和到期时间将从已导入的订阅配置中读取。"},
    {"noSubscription",
     "This account has no subscription details yet. You can purchase or activate a plan from Quick Access "
     "above "
     "first.",
     "当前账号还没有可展示的订阅信息，可以先在上方快捷入口里购买或开通套餐。"},
    {"quickAccessTitle", "Quick Access", "快捷入口"},
    {"quickAccessDescription",
     "Announcements, purchase pages, support, and community links for the current zone live here.",
     "当前分区的公告、购买、客服和社群入口都收在这里。"},
    {"noticeTitle", "Latest Notice", "最新公告"},
    {"noticeDescription", "Open the latest announcement for the current zone.", "查看当前分区的最新公告。"},
    {"noNotice", "No announcement yet.", "暂无公告"},
    {"inviteTitle", "Invite Link", "邀请链接"},
    {"inviteDescription", "Generate and copy the invite link for the current zone automatically.",
     "自动生成并复制当前分区的邀请链接。"},
    {"inviteCopied", "Invite link copied.", "已复制邀请链接。"},
    {"inviteNotWeb", "The invite link is not a web address, so it was not copied.",
     "邀请链接不是网页地址，未复制。"},
    {"storeTitle", "Official Store", "官网商店"},
    {"storeDescription", "Generate a quick login and open the official store or renewal page.",
     "生成免密登录后打开官网商店或续费页面。"},
    {"supportTitle", "Support Center", "客服支持"},
    {"supportDescription", "Open Crisp live chat.", "打开 Crisp 在线客服。"},
    {"supportFailed", "Unable to open support right now. Please try again.",
     "无法打开客服入口，请稍后重试。"},
    {"telegramTitle", "Telegram", "电报群组"},
    {"telegramDescription", "Open the Telegram group for the current site.",
     "进入当前站点的 Telegram 群组。"},
    {"quickLoginFallback", "Quick login is unavailable right now, so the regular link was opened instead.",
     "未获取到免密链接，已自动打开普通入口。"},
    {"actionsTitle", "Account Actions", "账号操作"},
    {"syncNote", "Sync refreshes your current subscription.", "同步后会刷新当前订阅。"},
    {"nothingToSync",
     "No subscription is available to sync yet. Use Quick Access above to buy or renew first.",
     "还没有可同步的订阅，可以先在上方快捷入口购买或续费。"},
    {"syncButton", "Sync Subscription", "同步订阅"},
    {"syncingButton", "Syncing...", "同步中..."},
    {"logoutButton", "Logout", "退出登录"},
    {"signingOutButton", "Signing out...", "退出中..."},
    {"synced", "Subscription synced.", "订阅已同步。"},
    {"signedOut", "Signed out. Please sign in again to continue.", "已退出登录，请重新登录后继续。"},
    {"noSession", "Your account session is not available. Sign in to continue.",
     "当前没有可用的账户会话，请先登录。"},
    {"notSynced", "Not synced yet", "尚未同步"},
};

} // namespace

QVariantMap accountCopy(const QString& languageCode) {
    const bool zh = languageCode == QLatin1String("zh");
    QVariantMap map;
    for (const CopyRow& row : kAccountCopy) {
        map.insert(QString::fromLatin1(row.role), QString::fromUtf8(zh ? row.zh : row.en));
    }
    return map;
}

// Scans the table on each call. An unknown role gives a null string without complaint, so a
// misspelled role shows up only as a blank text.
QString accountText(const QString& languageCode, const char* role) {
    const bool zh = languageCode == QLatin1String("zh");
    for (const CopyRow& row : kAccountCopy) {
        if (qstrcmp(row.role, role) == 0) {
            return QString::fromUtf8(zh ? row.zh : row.en);
        }
    }
    return QString();
}

} // namespace varnel::account
