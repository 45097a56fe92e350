#include "platform/autolaunch.h"

#include "common/file.h"
#include "common/print.h"
#include "common/regular_file.h"
#include "platform/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <stdexcept>

namespace varnel::platform {

namespace {

// Read at every launch, before the window shows: a named pipe there is never waited on.
QString readText(const QString& path) {
    return QString::fromUtf8(readOrSetAside(path, QStringLiteral("desktop entry")).bytes);
}

} // namespace

XdgAutoLaunch::XdgAutoLaunch(QString appName, QString executable, QString autostartDir)
    : m_appName(std::move(appName)), m_executable(std::move(executable)), m_dir(std::move(autostartDir)) {}

QString XdgAutoLaunch::entryPath() const {
    const QString dir = m_dir.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                  QStringLiteral("/autostart")
                            : m_dir;
    return dir + u'/' + m_appName.toLower() + QStringLiteral(".desktop");
}

QString XdgAutoLaunch::entryContent(const QString& appName, const QString& executable) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(appName, xdg::execArgument(executable));
}

bool XdgAutoLaunch::entryEnabled(const QString& content, const QString& executable) {
    const QString group = QStringLiteral("Desktop Entry");
    const auto exec = xdg::groupValue(content, group, QStringLiteral("Exec"));
    if (!exec || (*exec != xdg::execArgument(executable) && *exec != executable)) {
        return false;
    }
    if (xdg::groupValue(content, group, QStringLiteral("Hidden")).value_or(QString()) ==
        QLatin1String("true")) {
        return false;
    }
    const auto gnome = xdg::groupValue(content, group, QStringLiteral("X-GNOME-Autostart-enabled"));
    return gnome.value_or(QStringLiteral("true")) != QLatin1String("false");
}

bool XdgAutoLaunch::isEnabled() {
    const QString path = entryPath();
    if (!QFile::exists(path)) {
        return false;
    }
    return entryEnabled(readText(path), m_executable);
}

void XdgAutoLaunch::enable() {
    const QString path = entryPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        replaceFileContent(path, entryContent(m_appName, m_executable).toUtf8(), std::nullopt);
    } catch (const FileError& e) {
        throw std::runtime_error("cannot write the autostart entry: " + std::string(e.what()));
    }
}

void XdgAutoLaunch::disable() {
    const QString path = entryPath();
    if (QFile::exists(path) && !QFile::remove(path)) {
        throw std::runtime_error(("cannot remove the autostart entry " + path).toStdString());
    }
}

QCoro::Task<bool> AutoLaunch::isEnable() {
    co_return m_service.isEnabled();
}

bool AutoLaunch::enable() {
    m_service.enable();
    return true;
}

bool AutoLaunch::disable() {
    m_service.disable();
    return true;
}

QCoro::Task<void> AutoLaunch::updateStatus(bool wanted) {
    const bool current = co_await isEnable();
    if (current == wanted) {
        co_return;
    }
    if (wanted) {
        enable();
    } else {
        disable();
    }
}

} // namespace varnel::platform
