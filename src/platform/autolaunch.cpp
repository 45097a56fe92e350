/*
 * Looks for, writes and removes the XDG autostart entry that starts this executable with the
 * desktop session. Path, text and the check of an existing entry all derive from the name and
 * executable given at construction, so what enable writes is what isEnabled later accepts. The
 * facade below sends each call to a disk worker, which holds its own reference to the service. Its
 * updateStatus joins the look and the change into one job, lets such jobs run one after another,
 * and turns a failure into a log line and a user notice instead of an exception.
 */
#include "platform/autolaunch.h"

#include "common/file.h"
#include "common/print.h"
#include "common/regular_file.h"
#include "common/user_notices.h"
#include "common/worker.h"
#include "platform/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <stdexcept>

namespace varnel::platform {

namespace {

// Read at every launch: a named pipe there is never waited on, and a file past what we write there is
// never read whole.
RegularFileRead readEntry(const QString& path) {
    return readOrSetAside(path, QStringLiteral("autostart entry"), xdg::kMaxEntryBytes);
}

} // namespace

XdgAutoLaunch::XdgAutoLaunch(QString appName, QString executable, QString autostartDir)
    : m_appName(std::move(appName)), m_executable(std::move(executable)), m_dir(std::move(autostartDir)) {}

QString XdgAutoLaunch::entryPath() const {
    const QString dir = m_dir.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                  QStringLiteral("/autostart")
                            : m_dir;
    // The name is lowered here only; the Name line inside the entry keeps its case. An application
    // "Foo" gets "foo.desktop".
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

// Compares raw values, without undoing escapes, because execArgument already returns the escaped
// form as it stands in the file. For /opt/a b/x both Exec="/opt/a b/x" and Exec=/opt/a b/x match;
// an entry for a moved executable does not, so it counts as off and gets rewritten.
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
    // A missing key counts as enabled, since only an explicit "false" switches the entry off.
    return gnome.value_or(QStringLiteral("true")) != QLatin1String("false");
}

bool XdgAutoLaunch::isEnabled() {
    const RegularFileRead entry = readEntry(entryPath());
    // Whatever else the read reports, such as no usable file, counts as not enabled.
    return entry.kind == RegularFileRead::Kind::read &&
           entryEnabled(QString::fromUtf8(entry.bytes), m_executable);
}

void XdgAutoLaunch::enable() {
    const QString path = entryPath();
    const QByteArray content = entryContent(m_appName, m_executable).toUtf8();
    const RegularFileRead entry = readEntry(path);
    // An identical entry costs no synced write. The whole text is compared, so a direct call still
    // rewrites an entry that entryEnabled would accept in its unquoted form.
    if (entry.kind == RegularFileRead::Kind::read && entry.bytes == content) {
        return;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    try {
        replaceFileContent(path, content, std::nullopt);
    } catch (const FileError& e) {
        throw std::runtime_error("cannot write the autostart entry: " + std::string(e.what()));
    }
}

void XdgAutoLaunch::disable() {
    const QString path = entryPath();
    // An entry that is already gone is success, so disable can be called repeatedly.
    if (QFile::exists(path) && !QFile::remove(path)) {
        throw std::runtime_error(("cannot remove the autostart entry " + path).toStdString());
    }
}

// ---------------------------------------------------------------- facade

AutoLaunch::AutoLaunch(std::shared_ptr<AutoLaunchService> service) : m_service(std::move(service)) {}

// A suspended updateStatus shares this flag and reads it once its worker has answered.
AutoLaunch::~AutoLaunch() {
    *m_alive = false;
}

QCoro::Task<bool> AutoLaunch::isEnable() {
    return runOnDiskWorker([service = m_service] { return service->isEnabled(); });
}

QCoro::Task<bool> AutoLaunch::enable() {
    return runOnDiskWorker([service = m_service] {
        service->enable();
        return true;
    });
}

QCoro::Task<bool> AutoLaunch::disable() {
    return runOnDiskWorker([service = m_service] {
        service->disable();
        return true;
    });
}

QCoro::Task<void> AutoLaunch::updateStatus(bool wanted) {
    // Copied into the coroutine before the first suspension, because members may no longer exist
    // after a later one.
    const std::shared_ptr<bool> alive = m_alive;
    // In turn: a later call must not overtake an earlier one on another worker.
    const AsyncMutex::Guard turn = co_await m_turns.lock();
    // The look and the change in one go on a worker: each write is synced to disk.
    auto update = [service = m_service, wanted]() -> QString {
        try {
            if (service->isEnabled() != wanted) {
                if (wanted) {
                    service->enable();
                } else {
                    service->disable();
                }
            }
        } catch (const std::exception& e) {
            // The failure travels back as text, so the code after the await has one path; no text
            // means success.
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("unknown error");
        }
        return {};
    };
    const QString failure = co_await runOnDiskWorker(std::move(update));
    // From here on a destroyed facade ends the call silently, with neither log line nor notice.
    if (!*alive) {
        co_return;
    }
    if (!failure.isEmpty()) {
        commonPrint().log(
            QStringLiteral("start with the system not %1: %2")
                .arg(wanted ? QStringLiteral("switched on") : QStringLiteral("switched off"), failure),
            LogLevel::warning);
        tellUser({wanted ? QStringLiteral("desktopEntryAutoLaunchNotWritten")
                         : QStringLiteral("desktopEntryAutoLaunchNotRemoved"),
                  {}});
        co_return;
    }
    // Also logged when the entry already matched and nothing was written.
    commonPrint().log(QStringLiteral("start with the system: ") +
                      (wanted ? QStringLiteral("on") : QStringLiteral("off")));
}

} // namespace varnel::platform
