/*
 * Turns three platform folders and the executable's directory into the full paths the client uses.
 * The constructor does all the folder lookups and stores cleaned results, and the getters then
 * only append fixed names or ids to them. The exception is the choice of core, which looks at the
 * disk on each call. Since nothing is looked up again later, whatever the platform's answers
 * depend on must be in place before an instance is built.
 */
#include "common/app_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace varnel {

namespace {

// An unset source is checked first because calling an empty std::function throws. An empty string
// is turned into nullopt so that resolve() moves on to its next choice.
std::optional<QString> ask(const std::function<std::optional<QString>()>& source) {
    if (!source) {
        return std::nullopt;
    }
    try {
        auto answer = source();
        if (answer && !answer->isEmpty()) {
            return answer;
        }
    } catch (...) {
        // A failing platform query counts as an absent folder.
    }
    return std::nullopt;
}

// Cleaning drops a trailing separator and folds "..", so "/home/a/../b/" is kept as "/home/b" and
// join() adds exactly one separator. The last choice is returned untouched, so the caller must
// pass it already cleaned.
QString resolve(const std::function<std::optional<QString>()>& first,
                const std::function<std::optional<QString>()>& second, const QString& last) {
    if (auto p = ask(first)) {
        return QDir::toNativeSeparators(QDir::cleanPath(*p));
    }
    if (auto p = ask(second)) {
        return QDir::toNativeSeparators(QDir::cleanPath(*p));
    }
    return last;
}

std::optional<QString> standardLocation(QStandardPaths::StandardLocation location) {
    QString p = QStandardPaths::writableLocation(location);
    if (p.isEmpty()) {
        return std::nullopt;
    }
    return p;
}

QString join(const QString& dir, const QString& name) {
    return dir + QDir::separator() + name;
}

} // namespace

KnownFolders KnownFolders::platform() {
    return KnownFolders{
        .applicationSupport = [] { return standardLocation(QStandardPaths::AppDataLocation); },
        .temporary = [] { return standardLocation(QStandardPaths::TempLocation); },
        .downloads = [] { return standardLocation(QStandardPaths::DownloadLocation); },
    };
}

// The QCoreApplication object must exist by now: without it Qt cannot tell the executable's
// directory, and the last fallback would be empty.
AppPath::AppPath() : AppPath(KnownFolders::platform(), QCoreApplication::applicationDirPath()) {}

AppPath::AppPath(const KnownFolders& folders, QString executableDir)
    : m_appDir(QDir::toNativeSeparators(QDir::cleanPath(executableDir))) {
    // m_appDir is set in the initialiser list, so it is ready here as the last fallback for all
    // three folders.
    m_home = resolve(folders.applicationSupport, folders.temporary, m_appDir);
    m_downloads = resolve(folders.downloads, folders.applicationSupport, m_appDir);
    m_temp = resolve(folders.temporary, folders.applicationSupport, m_appDir);
}

QString AppPath::home(const QString& name) const {
    return join(m_home, name);
}

QString AppPath::databasePath() const {
    return home(QStringLiteral("database.sqlite"));
}
QString AppPath::configFilePath() const {
    return home(QStringLiteral("config.yaml"));
}
QString AppPath::profilesPath() const {
    return home(QStringLiteral("profiles"));
}
QString AppPath::getProfilePath(qint64 id) const {
    return getProfilePath(QString::number(id));
}
QString AppPath::getProfilePath(const QString& id) const {
    return join(profilesPath(), id + QStringLiteral(".yaml"));
}
QString AppPath::getProvidersDirPath(qint64 id) const {
    return getProvidersDirPath(QString::number(id));
}
// Providers sit in a folder inside the profiles directory: id 7 gives profiles/providers/7, beside
// the profile file profiles/7.yaml.
QString AppPath::getProvidersDirPath(const QString& id) const {
    return join(join(profilesPath(), QStringLiteral("providers")), id);
}
QString AppPath::scriptsDirPath() const {
    return home(QStringLiteral("scripts"));
}
QString AppPath::getScriptPath(const QString& id) const {
    return join(scriptsDirPath(), id + QStringLiteral(".js"));
}
QString AppPath::lockFilePath() const {
    return home(QStringLiteral("Orvane.lock"));
}
QString AppPath::sharedPreferencesPath() const {
    return home(QStringLiteral("shared_preferences.json"));
}
QString AppPath::backupFilePath() const {
    return home(QStringLiteral("backup.zip"));
}
QString AppPath::restoreDirPath() const {
    return home(QStringLiteral("restore"));
}
QString AppPath::coreInstallDirPath() const {
    return home(QStringLiteral("core"));
}
QString AppPath::installedCorePath() const {
    return join(coreInstallDirPath(), QStringLiteral("OrvaneCore") + executableExtension());
}
std::optional<QString> AppPath::installedCorePathSync() const {
    // Home is empty only when both folder sources and the executable's directory gave nothing.
    if (m_home.isEmpty()) {
        return std::nullopt;
    }
    return installedCorePath();
}
QString AppPath::bundledCorePath() const {
    return join(m_appDir, QStringLiteral("OrvaneCore") + executableExtension());
}

QString AppPath::corePath() const {
    // isFile() refuses a directory of that name, and a fresh QFileInfo sees a core installed or
    // removed since the last call.
    if (auto installed = installedCorePathSync(); installed && QFileInfo(*installed).isFile()) {
        return *installed;
    }
    return bundledCorePath();
}

QString AppPath::executableExtension() {
#ifdef Q_OS_WIN
    return QStringLiteral(".exe");
#else
    return QString();
#endif
}

QString AppPath::helperPath() const {
    return join(m_appDir, QStringLiteral("VarnelHelperService") + executableExtension());
}

AppPath& appPath() {
    // Assigning to the returned reference changes the paths of the calling thread alone, and the
    // reference must not outlive that thread.
    thread_local AppPath instance;
    return instance;
}

} // namespace varnel
