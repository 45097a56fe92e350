#pragma once
// The pure rules behind the service-account screens: the sign-in stage's size classes and metrics, the
// sign-in card's language-dependent widths and labels, the account page's money and time formats, the
// quick access entries with their descriptions, the short display form of external links, and the
// addresses of the support page and the outside live-chat page. No state, no Qt Quick: the view models
// and the QML read them, and the tests check them directly.

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "auth/auth_enums.h"
#include "auth/remote_config.h"

namespace varnel::account {

// ---- sign-in stage -----------------------------------------------------------------------------------

struct StageClasses {
    bool compact = false;
    bool small = false;
    bool tiny = false;
    bool stacked = false;
    bool shortWindow = false; // wide but low: the smallest wide metrics
};

// The classes of a stage body w wide and h high.
StageClasses stageClasses(double w, double h);

struct StageMetrics {
    StageClasses classes;
    // Wide stage (not stacked): the row of terminal, gap and card in a design box that is scaled into
    // the available area, never above 1.
    double gap = 0;
    double terminalWidth = 0;
    double cardWidth = 0; // after the reduction for Chinese
    double stageWidth = 0;
    double stageHeight = 0;
    double terminalHeight = 0; // the wide stage's panel height
    double scale = 1;
    // Page padding: horizontal, the vertical base, and the content's vertical padding (base + 8 when
    // stacked).
    double paddingH = 0;
    double paddingV = 0;
    double contentPaddingV = 0;
    double availableWidth = 0;
    double availableHeight = 0;
    // Overlay stage (stacked): the card over the lower part of the terminal block.
    double overlayCardTop = 0;
    double overlayCardWidth = 0;
    double terminalBlockHeight = 0;
    // Background glows.
    double primaryGlow = 0;
    double tertiaryGlow = 0;
};

// languageCode: the interface language's code ("zh" narrows the card).
StageMetrics stageMetrics(double w, double h, const QString& languageCode);

// The terminal lines of the wide and the overlay stage.
QStringList wideStageLines();
QStringList overlayStageLines();

// ---- sign-in card ------------------------------------------------------------------------------------

// "Varnel | 一区" / "Varnel | 二区" in every language.
QString zoneLabel(AuthSite site);
// The right column of the action row.
double actionColumnWidth(bool compact, const QString& languageCode);

// ---- account page -----------------------------------------------------------------------------------

// "--" for none or not a number; a whole number without decimals; anything else with two. Beyond
// kMoneyShownLimit either way: the limit followed by "+" ("999999999999+", "-999999999999+").
inline constexpr double kMoneyShownLimit = 999999999999.0;
QString formatMoney(std::optional<double> value);
// The local time as "yyyy-MM-dd HH:mm"; notSynced for none.
QString formatDateTime(const std::optional<QDateTime>& time, const QString& notSynced);

// ---- quick access ------------------------------------------------------------------------------------

struct QuickAccessTexts {
    QString noNotice;          // the announcement has no content
    QString noticeDescription; // the announcement has neither title nor message
};

// The notice strip's description: the title, else the message with white space collapsed and cut to 48
// UTF-16 code units followed by "...".
QString announcementDescription(const AuthAnnouncement& announcement, const QuickAccessTexts& texts);

// The entry kinds in their fixed order; shown: notice and support always, the others when their link
// is not blank.
enum class QuickAccessKind { notice, invite, store, support, telegram };
QList<QuickAccessKind> quickAccessKinds(const AuthLinks& links);
QString quickAccessKindName(QuickAccessKind kind);

// Host and path of an address (no scheme, query or fragment); the trimmed text when it is no URL with
// a host; "" for blank.
QString externalLinkDisplayUrl(const QString& url);

// Only web pages reach the browser: an http or https address with a host.
bool isWebUrl(const QString& url);

// The support link as the support strip opens it: "" for blank; marked to open the chat when it is on
// the zone's own site (same host, trimmed and lower-cased), else unchanged. markChat adds the marker.
QString supportQuickAccessUrl(const QString& supportLink, const QString& zoneSite,
                              const std::function<QString(const QString&)>& markChat);

// The outside live-chat page: the page address with website_id, then user_email, user_nickname and
// locale when not empty, form-encoded. The nickname is the part of the e-mail before its first "@",
// or the whole e-mail when that part is empty.
QString supportChatUrl(const QString& pageUrl, const QString& siteId, const QString& email,
                       const QString& locale);
// The chat site id and page address of this build.
QString supportChatSiteId();
QString supportChatPageUrl();
bool supportChatConfigured();

} // namespace varnel::account

#include <QVariantMap>

namespace varnel::account {

// The account page's own texts (Chinese for "zh", else English) under their role names: pageTitle,
// summaryTitle, balance, commission, lastSync, subscriptionTitle, subscriptionNote, noSubscription,
// quickAccessTitle, quickAccessDescription, noticeTitle, noticeDescription, noNotice, inviteTitle,
// inviteDescription, inviteCopied, inviteNotWeb, storeTitle, storeDescription, supportTitle,
// supportDescription, supportFailed, telegramTitle, telegramDescription, quickLoginFallback, actionsTitle,
// syncNote, nothingToSync, syncButton, syncingButton, logoutButton, signingOutButton, synced, signedOut,
// noSession, notSynced.
QVariantMap accountCopy(const QString& languageCode);
QString accountText(const QString& languageCode, const char* role);

} // namespace varnel::account
