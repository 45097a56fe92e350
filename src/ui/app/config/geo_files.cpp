#include "ui/app/config/geo_files.h"

#include <QDir>
#include <QFileInfo>

#include "common/app_path.h"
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
            out = FileInfo{0, file.lastModified()};
        }
        out->size += file.size();
        out->lastModified = std::max(out->lastModified, file.lastModified());
    }
    return out;
}

QString relativeTimeText(const RelativeTime& time) {
    const AppLocalizations& l = AppLocalizations::instance();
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
    m_info = config::filesInfo(m_directory.isEmpty() ? appPath().homeDirPath() : m_directory, m_fileNames);
    emit infoChanged();
}

} // namespace varnel::ui
