#pragma once
// What the screens show of the geo-data files of the home directory (size and age; the files
// themselves are listed in app/config_screens.h), and `GeoFileInfo`, the QML element that reads them.

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/config_screens.h"
#include "common/datetime.h"
#include "models/profile.h"

namespace varnel::ui {

namespace config {

// The sum of the sizes of the files that exist and the latest of their modification times; none when
// none of them exists.
std::optional<FileInfo> filesInfo(const QString& dir, const QStringList& fileNames);
// An age in the interface language ("Just now", "3 hours ago", ...).
QString relativeTimeText(const RelativeTime& time);
// "yyyy-MM-dd HH:mm:ss", a line break and the age; "No more info" for none.
QString lastUpdateText(const std::optional<FileInfo>& info);
// "<size>  ·  <age>".
QString fileInfoDesc(const FileInfo& info);

} // namespace config

// `GeoFileInfo { fileNames: ["GEOIP.dat"] }`: the files of the home directory as the rows show them.
// Read when the names are set, on refresh(), and whenever the folder or one of the files changes (the
// core writes them at start-up and on its own updates); the ages follow a language switch and the
// clock (read again each `Timings::relativeTimeRefresh`).
class GeoFileInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList fileNames READ fileNames WRITE setFileNames NOTIFY fileNamesChanged)
    // Another folder than the home directory (tests).
    Q_PROPERTY(QString directory READ directory WRITE setDirectory NOTIFY fileNamesChanged)
    Q_PROPERTY(bool available READ available NOTIFY infoChanged)
    Q_PROPERTY(QString lastUpdateText READ lastUpdateText NOTIFY infoChanged)
    Q_PROPERTY(QString desc READ desc NOTIFY infoChanged)
public:
    explicit GeoFileInfo(QObject* parent = nullptr);

    QStringList fileNames() const { return m_fileNames; }
    void setFileNames(const QStringList& names);
    QString directory() const { return m_directory; }
    void setDirectory(const QString& directory);
    bool available() const { return m_info.has_value(); }
    QString lastUpdateText() const { return config::lastUpdateText(m_info); }
    QString desc() const { return m_info ? config::fileInfoDesc(*m_info) : QString(); }

    Q_INVOKABLE void refresh();

signals:
    void fileNamesChanged();
    void infoChanged();

private:
    void watch(const QString& dir);

    QStringList m_fileNames;
    QString m_directory;
    std::optional<FileInfo> m_info;
    QFileSystemWatcher m_watcher;
    QTimer m_ageTimer;
};

} // namespace varnel::ui
