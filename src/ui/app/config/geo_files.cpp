/*
 * Reads size and age of the geo files from disk and keeps them current for the rows. refresh() is
 * the one path for new data: the setters and the file watcher lead to it, and it stores the
 * result, renews the watched paths and signals if something differs. The timer and a language
 * switch only signal, because the texts are computed from the stored info whenever they are read.
 */
#include "ui/app/config/geo_files.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "common/app_path.h"
#include "common/timings.h"
#include "l10n/app_localizations.h"

namespace varnel::ui {

namespace config {

std::optional<FileInfo> filesInfo(const QString& dir, const QStringList& fileNames) {
    std::optional<FileInfo> out;
    for (const QString& name : fileNames) {
        const QFileInfo file(QDir(dir).filePath(name));
        if (!file.isFile()) {
            continue;
        }
        if (!out) {
            // The size starts at 0 because the lines below add this first file too. Files of 100
            // and 50 bytes give 150 and the later of the two times.
            out = FileInfo{0, file.lastModified()};
        }
        out->size += file.size();
        out->lastModified = std::max(out->lastModified, file.lastModified());
    }
    return out;
}

QString relativeTimeText(const RelativeTime& time) {
    const AppLocalizations& l = AppLocalizations::instance();
    // This key is a plain text without a number, while the other ages need their count filled in.
    return time.key == QStringLiteral("justNow") ? l.text(time.key) : l.textWithCount(time.key, time.count);
}

QString lastUpdateText(const std::optional<FileInfo>& info) {
    if (!info) {
        return AppLocalizations::instance().text(QStringLiteral("noMoreInfoDesc"));
    }
    return showFull(info->lastModified) + QLatin1Char('\n') +
           relativeTimeText(lastUpdateTimeDesc(info->lastModified));
}

QString fileInfoDesc(const FileInfo& info) {
    return info.desc(relativeTimeText);
}

} // namespace config

GeoFileInfo::GeoFileInfo(QObject* parent) : QObject(parent) {
    // The ages are texts of the interface language.
    connect(&AppLocalizations::instance(), &AppLocalizations::languageChanged, this,
            &GeoFileInfo::infoChanged);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &GeoFileInfo::refresh);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &GeoFileInfo::refresh);
    m_ageTimer.setInterval(timings().relativeTimeRefresh);
    // The files are not read here. The signal makes the bindings ask for the texts again, and the
    // age is then worked out against the current time.
    connect(&m_ageTimer, &QTimer::timeout, this, [this] {
        if (m_info) {
            emit infoChanged();
        }
    });
    m_ageTimer.start();
}

void GeoFileInfo::setFileNames(const QStringList& names) {
    if (names == m_fileNames) {
        return;
    }
    m_fileNames = names;
    emit fileNamesChanged();
    refresh();
}

void GeoFileInfo::setDirectory(const QString& directory) {
    if (directory == m_directory) {
        return;
    }
    m_directory = directory;
    emit fileNamesChanged();
    refresh();
}

void GeoFileInfo::refresh() {
    const QString dir = m_directory.isEmpty() ? appPath().homeDirPath() : m_directory;
    const std::optional<FileInfo> next = config::filesInfo(dir, m_fileNames);
    // This comes before the comparison because the paths to watch can change while the info stays
    // equal, for example when a missing file is added to the names. The watcher also drops a file
    // that was removed or replaced, so it has to be added again.
    watch(dir);
    if (next == m_info) {
        return;
    }
    m_info = next;
    emit infoChanged();
}

void GeoFileInfo::watch(const QString& dir) {
    QStringList wanted;
    // Without names or without the folder nothing is watched, so a folder created later is noticed
    // at the next refresh().
    if (!m_fileNames.isEmpty() && QFileInfo(dir).isDir()) {
        wanted << dir;
        for (const QString& name : m_fileNames) {
            const QString path = QDir(dir).filePath(name);
            // A missing file cannot be watched. Its creation is reported through the folder, and
            // the refresh that follows adds the file itself.
            if (QFileInfo(path).isFile()) {
                wanted << path;
            }
        }
    }
    QStringList watched = m_watcher.files() + m_watcher.directories();
    // Both lists are sorted so that the comparison ignores order and an unchanged set leaves the
    // watcher alone.
    std::sort(watched.begin(), watched.end());
    std::sort(wanted.begin(), wanted.end());
    if (watched == wanted) {
        return;
    }
    // Qt prints a warning when it is given an empty list, hence the check here and the one before
    // adding.
    if (!watched.isEmpty()) {
        m_watcher.removePaths(watched);
    }
    if (!wanted.isEmpty()) {
        m_watcher.addPaths(wanted);
    }
}

} // namespace varnel::ui
