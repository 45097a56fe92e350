/*
 * Holds one process-wide package record and derives the version texts and the user agent from it
 * or from a record passed in.
 */
#include "bridge/http/version.h"

#include <QStringList>

namespace varnel {

namespace {
std::optional<PackageInfo>& storedInfo() {
    // Built on the first call and empty until setPackageInfo stores a record.
    static std::optional<PackageInfo> info;
    return info;
}
} // namespace

std::optional<PackageInfo> packageInfo() {
    return storedInfo();
}
void setPackageInfo(std::optional<PackageInfo> info) {
    storedInfo() = std::move(info);
}

QString fullVersion(const PackageInfo& info) {
    const QString version = info.version.trimmed();
    const QString build = info.buildNumber.trimmed();
    if (version.isEmpty()) {
        return build;
    }
    if (build.isEmpty()) {
        return version;
    }
    return version + QLatin1Char('+') + build;
}

QString formatBuildVersion(const QString& text, const QString& buildWord) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return QString();
    }
    // Only the first part is the version and the rest is joined again: "1.2.3+45+a" gives "1.2.3"
    // and "45+a".
    QStringList parts = trimmed.split(QLatin1Char('+'));
    const QString version = parts.takeFirst().trimmed();
    const QString build = parts.join(QLatin1Char('+')).trimmed();
    if (!build.isEmpty()) {
        return version + QLatin1Char(' ') + buildWord + QLatin1Char(' ') + build;
    }
    return version;
}

// A record with only a build number has no "+" in its full version, so "45" is shown alone,
// without the build word.
QString displayVersion(const PackageInfo& info, const QString& buildWord) {
    return formatBuildVersion(fullVersion(info), buildWord);
}

QString ua(const PackageInfo& info) {
    return QStringLiteral("Varnel/v") + fullVersion(info) + QLatin1Char(' ') +
           QString::fromLatin1(kUaCompatibilityToken) + QStringLiteral(" Platform/windows");
}

QString ua() {
    return ua(packageInfo().value_or(PackageInfo{}));
}

} // namespace varnel
