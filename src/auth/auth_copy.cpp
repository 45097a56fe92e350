#include "auth/auth_copy.h"

namespace varnel {

namespace {

struct CopyEntry {
    const char* name;
    const char* english;
    const char* chinese;
};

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

QString pick(const AuthCopy& copy, CopyIndex index) {
    return QString::fromUtf8(copy._isZh() ? kCopy[index].chinese : kCopy[index].english);
}

} // namespace

AuthCopy AuthCopy::forLocale(const QLocale& locale) {
    // Qt names languages by their current codes (no deprecated ones to map).
    return AuthCopy{QLocale::languageToCode(locale.language())};
}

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
    for (int i = 0; i <= kShellSubtitle; ++i) {
        out.insert(QString::fromLatin1(kCopy[i].name), pick(*this, static_cast<CopyIndex>(i)));
    }
    return out;
}

} // namespace varnel
