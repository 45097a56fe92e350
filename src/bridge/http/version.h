#pragma once
// The texts that identify the client: full and display versions and the client user agent.

#include <QString>

#include <optional>

namespace varnel {

// The application's name, version and build number as the package reports them.
struct PackageInfo {
    QString appName;
    QString version;
    QString buildNumber;
};

// Names the core family's other client so that subscription services that tailor their answer to
// such clients send this one the same full configuration.
inline constexpr const char* kUaCompatibilityToken = "kestrix-compatible/v1";

// The package information once the application has made it known; none before.
std::optional<PackageInfo> packageInfo();
void setPackageInfo(std::optional<PackageInfo> info);

// Version and build number, trimmed, joined by "+" (either alone when the other is empty).
QString fullVersion(const PackageInfo& info);
// "1.2.3+45" -> "1.2.3 Build 45"; everything after the first "+" is the build. Screens pass the word
// of the interface language ("1.2.3 构建 45").
QString formatBuildVersion(const QString& text, const QString& buildWord = QStringLiteral("Build"));
QString displayVersion(const PackageInfo& info, const QString& buildWord = QStringLiteral("Build"));
// "Varnel/v<full version> <compatibility token> Platform/windows".
QString ua(const PackageInfo& info);
// The user agent of the known package information (an empty version before it is known).
QString ua();

} // namespace varnel
