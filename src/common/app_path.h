#pragma once
// Every file and directory the client uses. The known folders (application support, temporary,
// downloads) are resolved once per instance with fallbacks, so a missing folder never stops the
// client: home falls back to the temporary folder and then to the executable's folder, downloads and
// temporary to the application-support folder and then to the executable's folder.
//
// One instance per thread (appPath()): a background worker that needs paths resolves the folders
// again on its own. The platform answers the known folders synchronously, so every getter is
// synchronous and the folders are known as soon as the instance exists. Directories are not created
// here; whoever writes a file creates what it needs.

#include <QString>

#include <functional>
#include <optional>

namespace varnel {

// The capability flags of this build.
struct PlatformBoundaries {
    // The core runs as a separate desktop process reached through the loopback bridge.
    static constexpr bool supportsDesktopCore = true;
    // Secrets of the account layer live in the protected preferences-backed store.
    static constexpr bool supportsAndroidSecureStorage = false;
};

// Where the known folders come from; an empty or absent answer (or a throw) counts as a failure.
struct KnownFolders {
    std::function<std::optional<QString>()> applicationSupport;
    std::function<std::optional<QString>()> temporary;
    std::function<std::optional<QString>()> downloads;

    // The platform's known folders (QStandardPaths).
    static KnownFolders platform();
};

class AppPath {
public:
    // The platform's folders; the executable's directory of the running application.
    AppPath();
    AppPath(const KnownFolders& folders, QString executableDir);

    QString homeDirPath() const { return m_home; }
    QString tempPath() const { return m_temp; }
    QString downloadDirPath() const { return m_downloads; }

    QString databasePath() const;
    QString configFilePath() const;
    QString profilesPath() const;
    QString getProfilePath(qint64 id) const;
    QString getProfilePath(const QString& id) const;
    QString getProvidersDirPath(qint64 id) const;
    QString getProvidersDirPath(const QString& id) const;
    QString scriptsDirPath() const;
    QString getScriptPath(const QString& id) const;
    QString lockFilePath() const;
    QString sharedPreferencesPath() const;
    QString backupFilePath() const;
    QString restoreDirPath() const;
    QString coreInstallDirPath() const;
    QString installedCorePath() const;
    // The installed core's path once the home directory is known (always, on this platform).
    std::optional<QString> installedCorePathSync() const;
    // The shipped core beside the executable.
    QString bundledCorePath() const;
    // The installed core when its file exists (checked at each call), else the shipped one.
    QString corePath() const;
    QString executableDirPath() const { return m_appDir; }
    // ".exe" on Windows; nothing on the platforms whose executables have no extension.
    static QString executableExtension();
    QString helperPath() const;

private:
    QString home(const QString& name) const;

    QString m_appDir;
    QString m_home;
    QString m_temp;
    QString m_downloads;
};

// The calling thread's instance, created on first use.
AppPath& appPath();

} // namespace varnel
