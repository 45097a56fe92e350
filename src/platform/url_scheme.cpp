#include "platform/url_scheme.h"

#include "common/file.h"
#include "common/regular_file.h"
#include "platform/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace varnel::platform {

namespace {

// Read at every launch, before the window shows: a named pipe there is never waited on.
QString readText(const QString& path) {
    return QString::fromUtf8(readOrSetAside(path, QStringLiteral("desktop entry")).bytes);
}

void writeText(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // mimeapps.list holds the user's other default applications: a failed write leaves it whole.
    replaceFileContent(path, text.toUtf8(), std::nullopt);
}

const QString kSchemeMimePrefix = QStringLiteral("x-scheme-handler/");

} // namespace

XdgUrlSchemeRegistrar::XdgUrlSchemeRegistrar(QString executable, QString applicationsDir, QString configDir)
    : m_executable(std::move(executable))
    , m_applicationsDir(std::move(applicationsDir))
    , m_configDir(std::move(configDir)) {}

QString XdgUrlSchemeRegistrar::entryPath() const {
    const QString dir = m_applicationsDir.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)
                            : m_applicationsDir;
    return dir + u'/' + kDesktopId;
}

QString XdgUrlSchemeRegistrar::mimeAppsPath() const {
    const QString dir = m_configDir.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                            : m_configDir;
    return dir + QStringLiteral("/mimeapps.list");
}

QString XdgUrlSchemeRegistrar::entryContent(const QString& executable, const QStringList& schemes) {
    QString mimeTypes;
    for (const QString& scheme : schemes) {
        mimeTypes += kSchemeMimePrefix + scheme + u';';
    }
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Varnel\n"
                          "Exec=%1 %u\n"
                          "NoDisplay=true\n"
                          "Terminal=false\n"
                          "MimeType=%2\n")
        .arg(xdg::execArgument(executable), mimeTypes);
}

void XdgUrlSchemeRegistrar::registerScheme(const QString& scheme) {
    // The entry lists every scheme registered so far; it is rewritten with the current executable.
    QStringList schemes;
    const QString path = entryPath();
    if (const auto existing = xdg::entryValue(readText(path), QStringLiteral("MimeType"))) {
        for (const QString& mime : existing->split(u';', Qt::SkipEmptyParts)) {
            if (mime.startsWith(kSchemeMimePrefix)) {
                schemes.append(mime.mid(kSchemeMimePrefix.size()));
            }
        }
    }
    if (!schemes.contains(scheme)) {
        schemes.append(scheme);
    }
    writeText(path, entryContent(m_executable, schemes));

    const QString mimeApps = mimeAppsPath();
    writeText(mimeApps, xdg::setGroupValue(readText(mimeApps), QStringLiteral("Default Applications"),
                                           kSchemeMimePrefix + scheme, kDesktopId));
}

} // namespace varnel::platform
