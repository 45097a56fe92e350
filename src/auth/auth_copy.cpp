/*
 * Supplies the sign-in and account wording in Chinese or English and translates the client's own
 * failure sentences. Each getter hands its index to pick(), which reads that row of kCopy in the
 * language _isZh() reports, and texts() walks the same rows to build a map. The rows and CopyIndex
 * must therefore keep the same order. kFailureTexts works differently: failureMessage() finds a
 * row by its English sentence, not by a position. The tables are constant, so the language code in
 * each AuthCopy is the only state.
 */
#include "auth/auth_copy.h"

#include <utility>

namespace varnel {

namespace {

struct CopyEntry {
    // Key of the text in the map of texts(), read as Latin-1, so it has to stay plain ASCII and
    // unique.
    const char* name;
    const char* english;
    const char* chinese;
};

// A row is found by position alone: rememberPassword is row 5 because kRememberPassword is 5. A
// row inserted without its enumerator at the same place shifts every later text to the wrong
// getter, and nothing here checks that at compile time.
const CopyEntry kCopy[] = {
    {"signIn", "Sign In", "登录"},
    {"signInIntro", "Import your subscription and continue with the original workflow.",
     "导入你的订阅后继续使用。"},
    {"site", "Zone", "分区"},
    {"email", "Email", "邮箱"},
    {"password", "Password", "密码"},
    {"rememberPassword", "Remember Password", "记住密码"},
    {"forgotPassword", "Forgot Password", "忘记密码"},
    {"signInAndImport", "Sign In & Import", "登录并导入"},
    {"createAccount", "Create Account", "注册账户"},
    {"copyDiagnosticInfo", "Copy diagnostics", "复制诊断信息"},
    {"subscriptionSynced", "Subscription synced.", "订阅已同步。"},
    {"subscriptionExpired", "Your subscription has expired. Renew it to fetch the subscription again.",
     "当前套餐已到期，续费后才能再次获取订阅。"},
    {"subscriptionMissing",
     "This account does not have an active plan yet. Purchase or activate a plan before fetching the "
     "subscription.",
     "当前账号还没有可用套餐，购买或开通套餐后再获取订阅。"},
    {"shellHeadline", "Secure account access for your workspace.", "为你的工作区提供安全登录入口。"},
    {"shellSubtitle", "Sign in, import your subscription, and continue into the main workflow.",
     "登录后导入订阅，然后继续进入主工作流。"},
};

// Counts from 0 in the order of the rows, up to 14. kShellSubtitle has to stay last, as texts()
// takes it for the end of the table.
enum CopyIndex {
    kSignIn,
    kSignInIntro,
    kSite,
    kEmail,
    kPassword,
    kRememberPassword,
    kForgotPassword,
    kSignInAndImport,
    kCreateAccount,
    kCopyDiagnosticInfo,
    kSubscriptionSynced,
    kSubscriptionExpired,
    kSubscriptionMissing,
    kShellHeadline,
    kShellSubtitle,
};

// The failure texts the sign-in makes itself (login_failure.cpp), with their Chinese.
const std::pair<const char*, const char*> kFailureTexts[] = {
    {"Login failed.", "登录失败。"},
    {"The login server returned a webpage instead of an API response. Please verify the selected site "
     "and network path.",
     "登录服务器返回了网页而不是接口数据，请确认所选分区和网络线路。"},
    {"The login API is unavailable on the current server. Please verify the selected site or backend "
     "address.",
     "当前服务器的登录接口不可用，请确认所选分区或后端地址。"},
    {"The login server is temporarily unavailable. Please try again later.",
     "登录服务器暂时不可用，请稍后再试。"},
    {"The login server's answer is too large to be an API response. Please verify the selected site and "
     "network path.",
     "登录服务器返回的内容过大，不是接口数据，请确认所选分区和网络线路。"},
    {"The login request was rejected. Please confirm the selected site and entered information.",
     "登录请求被拒绝，请确认所选分区和填写的信息。"},
    {"The login request was rejected by the server. Please confirm the selected site, account, and "
     "password.",
     "登录请求被服务器拒绝，请确认所选分区、账号和密码。"},
    {"Too many login attempts. Please wait a moment and try again.", "登录尝试次数过多，请稍候再试。"},
    {"The account was authenticated, but the subscription server returned an empty response. Please "
     "copy diagnostics and contact support.",
     "账号已验证，但订阅服务器返回了空内容。请复制诊断信息并联系客服。"},
    {"The account was authenticated, but the subscription server returned a webpage instead of "
     "subscription data. Please copy diagnostics and contact support.",
     "账号已验证，但订阅服务器返回了网页而不是订阅数据。请复制诊断信息并联系客服。"},
    {"The account was authenticated, but the subscription data format was invalid. Please copy "
     "diagnostics and contact support.",
     "账号已验证，但订阅数据格式无效。请复制诊断信息并联系客服。"},
    {"The account was authenticated, but the subscription could not be downloaded. Please retry or "
     "copy diagnostics and contact support.",
     "账号已验证，但订阅无法下载。请重试，或复制诊断信息并联系客服。"},
    {"The account was authenticated, but the subscription has expired. Renew it and try again.",
     "账号已验证，但套餐已到期。续费后再试。"},
    {"The account was authenticated, but no active plan is available yet. Purchase or activate a plan "
     "and try again.",
     "账号已验证，但还没有可用套餐。购买或开通套餐后再试。"},
    {"The connection to the login server timed out. Please retry or switch network.",
     "连接登录服务器超时，请重试或切换网络。"},
    {"Unable to resolve the login server address. Please check DNS or the network path and try again.",
     "无法解析登录服务器地址，请检查 DNS 或网络线路后重试。"},
    {"The secure connection to the login server failed. Please check the network path or certificate "
     "interception and try again.",
     "与登录服务器的安全连接失败，请检查网络线路或证书拦截后重试。"},
    {"The connection to the login server was interrupted. Please retry or switch network.",
     "与登录服务器的连接中断，请重试或切换网络。"},
    {"Unable to reach the login service. Please retry or switch network. If the issue persists, copy "
     "diagnostics and contact support.",
     "无法连接登录服务，请重试或切换网络。如果问题仍然存在，请复制诊断信息并联系客服。"},
};

// The index is not checked against the table, so only enumerators belong here. Both languages are
// decoded as UTF-8, which the Chinese literals need.
QString pick(const AuthCopy& copy, CopyIndex index) {
    return QString::fromUtf8(copy._isZh() ? kCopy[index].chinese : kCopy[index].english);
}

} // namespace

// Only the language is read, so script and country drop out: zh_TW and zh_CN both give "zh". A
// German locale keeps "de", which _isZh() refuses, and so gets the English texts.
AuthCopy AuthCopy::forLocale(const QLocale& locale) {
    // Qt names languages by their current codes (no deprecated ones to map).
    return AuthCopy{QLocale::languageToCode(locale.language())};
}

// Looks the sentence up by its full English text and hands back anything it does not find. In
// Chinese, "Login failed." with spaces around it becomes "登录失败。", while "Login failed: 500" comes
// back as it is.
QString AuthCopy::failureMessage(const QString& message) const {
    if (!_isZh()) {
        return message;
    }
    // Trimmed for the comparison only; an unmatched message is returned with its own spaces.
    const QString trimmed = message.trimmed();
    for (const auto& [english, chinese] : kFailureTexts) {
        // The match is exact, case and punctuation included. Rewording a sentence where it is
        // raised, without changing its row, leaves it in English on a Chinese screen.
        if (trimmed == QLatin1String(english)) {
            return QString::fromUtf8(chinese);
        }
    }
    return message;
}

// The getters from here on differ only in their index. A new text needs a row, an enumerator at
// the same position and a getter named like the row.
QString AuthCopy::signIn() const {
    return pick(*this, kSignIn);
}
QString AuthCopy::signInIntro() const {
    return pick(*this, kSignInIntro);
}
QString AuthCopy::site() const {
    return pick(*this, kSite);
}
QString AuthCopy::email() const {
    return pick(*this, kEmail);
}
QString AuthCopy::password() const {
    return pick(*this, kPassword);
}
QString AuthCopy::rememberPassword() const {
    return pick(*this, kRememberPassword);
}
QString AuthCopy::forgotPassword() const {
    return pick(*this, kForgotPassword);
}
QString AuthCopy::signInAndImport() const {
    return pick(*this, kSignInAndImport);
}
QString AuthCopy::createAccount() const {
    return pick(*this, kCreateAccount);
}
QString AuthCopy::copyDiagnosticInfo() const {
    return pick(*this, kCopyDiagnosticInfo);
}
QString AuthCopy::subscriptionSynced() const {
    return pick(*this, kSubscriptionSynced);
}
// subscriptionStatusNotice() shows this text as well, so a change to the row reaches both.
QString AuthCopy::subscriptionExpired() const {
    return pick(*this, kSubscriptionExpired);
}
QString AuthCopy::subscriptionMissing() const {
    return pick(*this, kSubscriptionMissing);
}
QString AuthCopy::shellHeadline() const {
    return pick(*this, kShellHeadline);
}
QString AuthCopy::shellSubtitle() const {
    return pick(*this, kShellSubtitle);
}

std::optional<QString> AuthCopy::subscriptionStatusNotice(const AuthManagedSubscriptionStatus& status) const {
    // There is no default, so a compiler that warns about unhandled enumerators points here when a
    // state is added; until then such a state gives no notice.
    switch (status.state) {
    case AuthManagedSubscriptionState::expired:
        return subscriptionExpired();
    case AuthManagedSubscriptionState::missing:
        return subscriptionMissing();
    case AuthManagedSubscriptionState::active:
        break;
    }
    return std::nullopt;
}

QVariantMap AuthCopy::texts() const {
    QVariantMap out;
    // The bound is included because kShellSubtitle is itself the last row, which makes 15 entries.
    // A text added after it would be missing from the map.
    for (int i = 0; i <= kShellSubtitle; ++i) {
        // The language is settled when the map is built, so a screen has to fetch a new map after
        // the language changes.
        out.insert(QString::fromLatin1(kCopy[i].name), pick(*this, static_cast<CopyIndex>(i)));
    }
    return out;
}

} // namespace varnel
