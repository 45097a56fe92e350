/*
 * Builds a plain-text report about a failed operation, ready to be copied, with the data that
 * identifies a user masked or shortened. The context builders gather a scope, an action and an
 * ordered list of raw key and value details; they mask nothing, so a context still holds the full
 * email. Masking happens when buildDiagnosticReport writes the lines: details pass through
 * sanitizeValue, which chooses by key, while the error, title and stack pass through
 * sanitizeDiagnosticText, which searches by pattern. The state of the app comes from a replaceable
 * provider kept for the whole process, with a smaller local fallback.
 */
#include "bridge/diagnostic/diagnostic.h"

#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>
#include <QUrl>

namespace varnel {

namespace {

// A function-local static is built on first use, so a provider can be set during static start-up
// in another source file. Only that construction is synchronized: set the provider from the thread
// that builds reports, or before the first report.
DiagnosticEnvironmentProvider& provider() {
    static DiagnosticEnvironmentProvider value;
    return value;
}

// The length is passed along because a string view need not end in a null character.
QString fromView(std::string_view view) {
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

// Percent escapes followed by two hexadecimal digits only; none for a malformed escape.
std::optional<QString> decodeQueryComponent(const QString& text) {
    // A plus sign must become a space before the escapes are decoded: an escaped plus, %2B, would
    // otherwise turn into a space as well.
    QByteArray raw = text.toUtf8();
    raw.replace('+', ' ');
    // Checked first because fromPercentEncoding does not report a bad escape. A percent sign in
    // one of the last two positions has too few digits after it, so "ab%4" gives none and the
    // caller keeps the text as it was.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && (i + 2 >= raw.size() || !std::isxdigit(static_cast<unsigned char>(raw[i + 1])) ||
                              !std::isxdigit(static_cast<unsigned char>(raw[i + 2])))) {
            return std::nullopt;
        }
    }
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
}

// Copies the gaps between matches and puts the callback's result in place of each match. Matching
// runs on the input, not on the output, so replaced text is not matched again in the same pass.
// With no match the text comes back unchanged.
template <typename F>
QString replaceAll(const QString& text, const QRegularExpression& pattern, F replacement) {
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        out += text.mid(last, match.capturedStart() - last);
        out += replacement(match);
        last = match.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

constexpr auto kCaseless = QRegularExpression::CaseInsensitiveOption;

// An empty result means the detail is left out of the report. A boolean false is kept, since its
// text is "false". The key decides how much is shown: an email key is masked as an address even
// where the general pattern would not recognize the value, and a url key is cut down to the host,
// dropping path and query. A url value without a host, such as a file path, falls through to the
// general masking.
QString sanitizeValue(const QString& key, const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        return QString();
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) {
        return text;
    }
    const QString lower = key.toLower();
    if (lower.contains(QStringLiteral("email"))) {
        return maskDiagnosticEmail(text);
    }
    if (lower.contains(QStringLiteral("url"))) {
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && !url.host().trimmed().isEmpty()) {
            return url.host().trimmed();
        }
    }
    return sanitizeDiagnosticText(text);
}

// Blank lines do not count towards the limit of 40, so the cap applies to lines that are really
// shown. Each line is masked on its own and loses its indentation, because sanitizeDiagnosticText
// trims.
QString sanitizeStack(const std::optional<QString>& stack) {
    if (!stack) {
        return QString();
    }
    QStringList kept;
    for (const QString& line : stack->trimmed().split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        kept.append(sanitizeDiagnosticText(line));
        if (kept.size() == 40) {
            break;
        }
    }
    return kept.join(QLatin1Char('\n'));
}

// Name "App", version "1.2.0" and build "45" give "App 1.2.0 Build 45". Without a version the
// build stands alone, and the name is used only when the build is missing too.
QString packageSummary(const std::optional<PackageInfo>& info) {
    if (!info) {
        return QStringLiteral("unknown");
    }
    const QString version = info->version.trimmed();
    const QString build = info->buildNumber.trimmed();
    if (!version.isEmpty()) {
        QString text = version;
        if (!build.isEmpty()) {
            text += QStringLiteral(" Build ") + build;
        }
        const QString name = info->appName.trimmed();
        return name.isEmpty() ? text : name + QLatin1Char(' ') + text;
    }
    return build.isEmpty() ? info->appName : build;
}

bool looksLikeUrl(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(http|https|ftp)://"), kCaseless);
    return pattern.match(text).hasMatch();
}

// Compares the scheme alone, in lower case, against the list; text that QUrl cannot parse counts
// as no link.
bool looksLikeShareLink(const QString& text) {
    static const QStringList schemes = {
        QStringLiteral("anytls"), QStringLiteral("hysteria"), QStringLiteral("hysteria2"),
        QStringLiteral("hy2"),    QStringLiteral("ss"),       QStringLiteral("ssr"),
        QStringLiteral("socks"),  QStringLiteral("socks5"),   QStringLiteral("socks5h"),
        QStringLiteral("trojan"), QStringLiteral("tuic"),     QStringLiteral("vless"),
        QStringLiteral("vmess")};
    const QUrl url(text, QUrl::TolerantMode);
    return url.isValid() && schemes.contains(url.scheme().trimmed().toLower());
}

} // namespace

// Takes effect from the next report. Setting an empty provider brings back the local fallback,
// since the provider is tested before each call.
void setDiagnosticEnvironmentProvider(DiagnosticEnvironmentProvider value) {
    provider() = std::move(value);
}

DiagnosticEnvironment currentDiagnosticEnvironment() {
    if (provider()) {
        try {
            return provider()();
        } catch (...) {
            // A report is still worth copying without the controller's view.
        }
    }
    // Reached with no provider or after one that threw. Only the package and the system version
    // are filled in; the other fields keep their defaults.
    DiagnosticEnvironment environment;
    environment.package = packageInfo();
    environment.osVersion = QSysInfo::prettyProductName();
    return environment;
}

// ---- contexts ------------------------------------------------------------------------------------

DiagnosticContext buildLoginDiagnosticContext(const QList<QPair<QString, QVariant>>& extraDetails,
                                              const QString& email, bool rememberPassword,
                                              const QString& zoneName) {
    // The order of the appends is the order of the lines in the report, so the extra details
    // follow the fixed ones.
    DiagnosticContext context{QStringLiteral("auth"), QStringLiteral("login_submit"), {}};
    context.details.append({QStringLiteral("site"), zoneName});
    context.details.append({QStringLiteral("email"), email});
    context.details.append({QStringLiteral("remember_password"), rememberPassword});
    context.details.append(extraDetails);
    return context;
}

DiagnosticContext buildProfileUpdateDiagnosticContext(const Profile& profile, const QString& action) {
    DiagnosticContext context{QStringLiteral("subscription"), action, {}};
    context.details.append({QStringLiteral("profile_label"), profile.realLabel()});
    context.details.append({QStringLiteral("profile_type"),
                            profile.url.isEmpty() ? QStringLiteral("file") : QStringLiteral("url")});
    // Only the host is recorded, never the address itself, because the path or query of a
    // subscription address can carry its token. A file profile has an empty address and gets no
    // host line.
    const QUrl url(profile.url, QUrl::StrictMode);
    if (!profile.url.isEmpty() && url.isValid() && !url.host().trimmed().isEmpty()) {
        context.details.append({QStringLiteral("host"), url.host().trimmed()});
    }
    return context;
}

DiagnosticContext buildGeoDiagnosticContext(const QList<QPair<QString, QVariant>>& details) {
    return DiagnosticContext{QStringLiteral("geo"), QStringLiteral("update_all"), details};
}

DiagnosticContext buildProfileImportDiagnosticContext(const QString& input) {
    const QString trimmed = input.trimmed();
    DiagnosticContext context{QStringLiteral("subscription"), QStringLiteral("import_profile"), {}};
    const QString type = looksLikeUrl(trimmed)         ? QStringLiteral("subscription_url")
                         : looksLikeShareLink(trimmed) ? QStringLiteral("share_link")
                                                       : QStringLiteral("text");
    context.details.append({QStringLiteral("input_type"), type});
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!trimmed.isEmpty() && url.isValid()) {
        if (!url.scheme().trimmed().isEmpty()) {
            context.details.append({QStringLiteral("scheme"), url.scheme()});
        }
        if (!url.host().trimmed().isEmpty()) {
            context.details.append({QStringLiteral("host"), url.host()});
        }
    }
    return context;
}

// ---- masking -------------------------------------------------------------------------------------

QString maskDiagnosticSecret(const QString& secret) {
    // The length is judged after decoding, so escapes cannot make a short secret look long:
    // "ab%40cd%40ef" has 12 characters but decodes to the 8 of "ab@cd@ef" and becomes "***". A
    // longer one keeps both ends, "abcdefghij" giving "abcd***ghij". Masking a result again does
    // not change it.
    const QString trimmed = secret.trimmed();
    const QString decoded = decodeQueryComponent(trimmed).value_or(trimmed);
    if (decoded.size() <= 8) {
        return QStringLiteral("***");
    }
    return decoded.left(4) + QStringLiteral("***") + decoded.right(4);
}

QString maskDiagnosticEmail(const QString& email) {
    const QString trimmed = email.trimmed();
    const QStringList parts = trimmed.split(QLatin1Char('@'));
    if (parts.size() != 2) {
        return maskDiagnosticSecret(trimmed);
    }
    const QString& local = parts[0];
    // Nothing before the at sign: nothing of it to show.
    const QString shown = local.size() > 2 ? local.left(2) : local.left(1);
    return shown + QStringLiteral("***@") + parts[1];
}

QString sanitizeDiagnosticText(const QString& text) {
    QString out = text.trimmed();
    if (out.isEmpty()) {
        return out;
    }
    // The patterns are static so that each is compiled once, although this runs for every stack
    // line and most details.
    static const QRegularExpression email(QStringLiteral(R"(\b([A-Z0-9._%+\-]+@[A-Z0-9.\-]+\.[A-Z]{2,})\b)"),
                                          kCaseless);
    static const QRegularExpression bearer(QStringLiteral(R"(\b(Bearer)\s+([A-Z0-9._~+/=-]{6,}))"),
                                           kCaseless);
    // The underscore is a word character, so the boundary in the query pattern keeps "token" from
    // matching inside "access_token"; the longer names therefore need entries of their own. The
    // member pattern has no boundary and also matches a name that merely ends in one of these.
    static const QString keys = QStringLiteral(
        "token|access_token|refresh_token|subscribe_token|auth_data|password|passwd|authorization|pbk|sid");
    static const QRegularExpression query(QStringLiteral(R"(\b()") + keys + QStringLiteral(R"()=([^&\s]+))"),
                                          kCaseless);
    // The separator is captured with its quotes so that it can be written back: "password":
    // "abcdefghij" keeps its JSON form and only the value changes. The value ends at a quote,
    // white space, comma or closing brace.
    static const QRegularExpression member(
        QStringLiteral("(") + keys + QStringLiteral(R"()(["']?\s*:\s*["']?)([^"'\s,}]+))"), kCaseless);
    static const QRegularExpression uuid(
        QStringLiteral(R"(\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b)"));

    out = replaceAll(out, email,
                     [](const QRegularExpressionMatch& m) { return maskDiagnosticEmail(m.captured(1)); });
    // Must run before the member pass. In "Authorization: Bearer abcdefghijkl" that pass takes
    // only the word Bearer as the value; if it came first, the word would be gone and the token
    // after it would no longer be recognized.
    out = replaceAll(out, bearer, [](const QRegularExpressionMatch& m) {
        return m.captured(1) + QLatin1Char(' ') + maskDiagnosticSecret(m.captured(2));
    });
    out = replaceAll(out, query, [](const QRegularExpressionMatch& m) {
        return m.captured(1) + QLatin1Char('=') + maskDiagnosticSecret(m.captured(2));
    });
    out = replaceAll(out, member, [](const QRegularExpressionMatch& m) {
        return m.captured(1) + m.captured(2) + maskDiagnosticSecret(m.captured(3));
    });
    // Runs last and catches the identifiers that stand alone; one given as the value of a listed
    // key has already been shortened and no longer matches.
    out = replaceAll(out, uuid,
                     [](const QRegularExpressionMatch& m) { return maskDiagnosticSecret(m.captured(0)); });
    return out;
}

// ---- report --------------------------------------------------------------------------------------

QString buildDiagnosticReport(const std::optional<DiagnosticContext>& context, const QString& error,
                              const std::optional<QString>& stackTrace, const QString& title) {
    return buildDiagnosticReport(context, error, stackTrace, title, currentDiagnosticEnvironment(),
                                 QDateTime::currentDateTime());
}

// The environment and the time are parameters, so the same arguments give the same report.
QString buildDiagnosticReport(const std::optional<DiagnosticContext>& context, const QString& error,
                              const std::optional<QString>& stackTrace, const QString& title,
                              const DiagnosticEnvironment& environment, const QDateTime& generated) {
    QStringList lines;
    lines << QStringLiteral("Varnel Diagnostics");
    lines << QStringLiteral("Generated: ") + generated.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    lines << QStringLiteral("Title: ") + sanitizeDiagnosticText(title);
    // Without a context the Scope and Action lines are still written, with nothing after the
    // colon.
    lines << QStringLiteral("Scope: ") + sanitizeDiagnosticText(context ? context->scope : QString());
    lines << QStringLiteral("Action: ") + sanitizeDiagnosticText(context ? context->action : QString());
    lines << QString() << QStringLiteral("Error:") << sanitizeDiagnosticText(error);
    lines << QString() << QStringLiteral("Environment:");
    lines << QStringLiteral("App: ") + packageSummary(environment.package);
    // The outer trim removes the space left at the end when the system version is empty.
    lines << QStringLiteral("Platform: ") + (sanitizeDiagnosticText(QStringLiteral("windows")) +
                                             QLatin1Char(' ') + environment.osVersion.trimmed())
                                                .trimmed();
    lines << QStringLiteral("Attach: ") +
                 (environment.attached ? QStringLiteral("true") : QStringLiteral("false"));
    // The lines below describe live state, so they are written only when the environment says it
    // is attached.
    if (environment.attached) {
        lines << QStringLiteral("Ready: ") +
                     (environment.ready ? QStringLiteral("true") : QStringLiteral("false"));
        lines << QStringLiteral("Core: ") + fromView(enumName(environment.coreStatus));
        lines << QStringLiteral("Mode: ") + fromView(enumName(environment.mode));
        if (const auto& profile = environment.currentProfile) {
            lines << QStringLiteral("Profile: ") + sanitizeDiagnosticText(profile->realLabel()) +
                         QStringLiteral(" (") +
                         (profile->url.isEmpty() ? QStringLiteral("file") : QStringLiteral("url")) +
                         QLatin1Char(')');
        }
    }
    if (context) {
        // Collected apart first, so that the heading is left out when every detail turned out
        // empty. Keys are written unmasked and must not hold private data.
        QStringList detailLines;
        for (const auto& [key, value] : context->details) {
            const QString text = sanitizeValue(key, value);
            if (!text.isEmpty()) {
                detailLines << key + QStringLiteral(": ") + text;
            }
        }
        if (!detailLines.isEmpty()) {
            lines << QString() << QStringLiteral("Context:") << detailLines;
        }
    }
    const QString stack = sanitizeStack(stackTrace);
    if (!stack.isEmpty()) {
        lines << QString() << QStringLiteral("Stack:") << stack;
    }
    return lines.join(QLatin1Char('\n'));
}

// Only the language is compared, so every Chinese locale gets the same text whatever its region or
// script; all others get English.
QString diagnosticCopyLabel(const QLocale& locale) {
    return locale.language() == QLocale::Chinese ? QStringLiteral("复制诊断信息")
                                                 : QStringLiteral("Copy diagnostics");
}

QString diagnosticCopiedLabel(const QLocale& locale) {
    return locale.language() == QLocale::Chinese ? QStringLiteral("诊断信息已复制")
                                                 : QStringLiteral("Diagnostics copied.");
}

} // namespace varnel
