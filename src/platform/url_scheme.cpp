#include "platform/url_scheme.h"

#include "common/file.h"
#include "common/print.h"
#include "common/regular_file.h"
#include "common/user_notices.h"
#include "common/worker.h"
#include "platform/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace varnel::platform {

namespace {

// link: the entry is ours, and a link at its path is replaced; mimeapps.list is the user's, and a link
// there (a list kept with their other settings elsewhere) is followed.
void writeText(const QString& path, const QByteArray& bytes, FileReplacement::LinkAtPath link) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // mimeapps.list holds the user's other default applications: a failed write leaves it whole.
    replaceFileContent(path, bytes, std::nullopt, link);
}

const QString kSchemeMimePrefix = QStringLiteral("x-scheme-handler/");

// Why mimeapps.list is left as it is, or none when it can be updated.
QString whyLeftAlone(RegularFileRead::Kind kind) {
    switch (kind) {
    case RegularFileRead::Kind::read:
    case RegularFileRead::Kind::missing:
        return {};
    case RegularFileRead::Kind::tooLarge:
        return QStringLiteral("it is larger than %1 bytes").arg(XdgUrlSchemeRegistrar::kMaxMimeAppsBytes);
    case RegularFileRead::Kind::notAFile:
        return QStringLiteral("it is not a regular file");
    case RegularFileRead::Kind::unreadable:
        return QStringLiteral("it could not be read");
    }
    return {};
}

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

void XdgUrlSchemeRegistrar::registerSchemes(const QStringList& wanted) {
    // The entry lists every scheme registered so far, with the current executable. It is ours: read
    // up to what we write there, and anything else at its path is set aside.
    QStringList schemes;
    const QString path = entryPath();
    const RegularFileRead entry =
        readOrSetAside(path, QStringLiteral("URL-scheme desktop entry"), xdg::kMaxEntryBytes);
    const bool entryRead = entry.kind == RegularFileRead::Kind::read;
    if (const auto existing = xdg::entryValue(entryRead ? QString::fromUtf8(entry.bytes) : QString(),
                                              QStringLiteral("MimeType"))) {
        for (const QString& mime : existing->split(u';', Qt::SkipEmptyParts)) {
            if (mime.startsWith(kSchemeMimePrefix)) {
                schemes.append(mime.mid(kSchemeMimePrefix.size()));
            }
        }
    }
    for (const QString& scheme : wanted) {
        if (!schemes.contains(scheme)) {
            schemes.append(scheme);
        }
    }
    // Written only when it changes: every launch registers again, and a launch on a full disk must
    // not need room for what is already there.
    const QByteArray content = entryContent(m_executable, schemes).toUtf8();
    if (!entryRead || entry.bytes != content) {
        writeText(path, content, FileReplacement::LinkAtPath::replace);
    }

    // mimeapps.list is the user's: whatever keeps us from reading all of it exactly (too large, not a
    // file, unreadable, or bytes that do not come back from UTF-8 as they were) leaves it untouched,
    // and the schemes get no default handler from us this time.
    const QString mimeApps = mimeAppsPath();
    const RegularFileRead list = readRegularFile(mimeApps, kMaxMimeAppsBytes);
    QString leftAlone = whyLeftAlone(list.kind);
    QString text = QString::fromUtf8(list.bytes);
    if (leftAlone.isEmpty() && text.toUtf8() != list.bytes) {
        leftAlone = QStringLiteral("it is not UTF-8 text");
    }
    if (!leftAlone.isEmpty()) {
        commonPrint().log(
            QStringLiteral("URL schemes: %1 left as it is, since %2; no default handler set for %3")
                .arg(mimeApps, leftAlone, wanted.join(QStringLiteral(", "))),
            LogLevel::warning);
        return;
    }
    for (const QString& scheme : wanted) {
        text = xdg::setGroupValue(text, QStringLiteral("Default Applications"), kSchemeMimePrefix + scheme,
                                  kDesktopId);
    }
    const QByteArray updated = text.toUtf8();
    if (list.kind == RegularFileRead::Kind::missing || updated != list.bytes) {
        writeText(mimeApps, updated, FileReplacement::LinkAtPath::follow);
    }
}

// ---------------------------------------------------------------- facade

Protocol::Protocol(std::shared_ptr<UrlSchemeRegistrar> registrar) : m_registrar(std::move(registrar)) {}

Protocol::~Protocol() {
    *m_alive = false;
}

QCoro::Task<void> Protocol::registerSchemes(QStringList schemes) {
    const std::shared_ptr<bool> alive = m_alive;
    // Off the UI thread: each write is synced to disk.
    auto registerAll = [registrar = m_registrar, schemes]() -> QString {
        try {
            registrar->registerSchemes(schemes);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("unknown error");
        }
        return {};
    };
    const QString failure = co_await runOnDiskWorker(std::move(registerAll));
    if (!*alive) {
        co_return;
    }
    if (!failure.isEmpty()) {
        commonPrint().log(QStringLiteral("URL schemes not registered: ") + failure, LogLevel::warning);
        tellUser({QStringLiteral("desktopEntryLinksNotWritten"), {}});
        co_return;
    }
    commonPrint().log(QStringLiteral("URL schemes registered: ") + schemes.join(QStringLiteral(", ")));
}

} // namespace varnel::platform
