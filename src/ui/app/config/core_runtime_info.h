#pragma once
// `CoreRuntimeInfo`: what the resources page's core row shows of the core executable in use (its
// file's size and age, version, build time, source and path) from the core executable manager, asked
// again on refresh() (after each of the row's actions and whenever the row is made). Answers of an
// older request are dropped.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "bridge/runtime/core_runtime_manager.h"

namespace varnel::ui {

namespace config {

// The lines of the core row for one status, in the interface language.
struct CoreRowText {
    QString fileDesc;  // "" when the active core file does not exist
    QString version;   // "Version: 1.2" or the pending text
    QString buildTime; // "" when there is none or it is "unknown time"
    QString source;
    QString path;
};
CoreRowText coreRowText(const CoreRuntimeStatus& status);

} // namespace config

class CoreRuntimeInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // False until the first answer (the row shows an empty space meanwhile).
    Q_PROPERTY(bool loaded READ loaded NOTIFY statusChanged)
    // The installed (user's) core file exists: "Use Bundled" is offered.
    Q_PROPERTY(bool installedExists READ installedExists NOTIFY statusChanged)
    Q_PROPERTY(bool installedActive READ installedActive NOTIFY statusChanged)
    Q_PROPERTY(QString fileDesc READ fileDesc NOTIFY statusChanged)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY statusChanged)
    Q_PROPERTY(QString buildTimeLine READ buildTimeLine NOTIFY statusChanged)
    Q_PROPERTY(QString sourceLine READ sourceLine NOTIFY statusChanged)
    Q_PROPERTY(QString pathLine READ pathLine NOTIFY statusChanged)
public:
    explicit CoreRuntimeInfo(QObject* parent = nullptr);

    bool loaded() const { return m_status.has_value(); }
    bool installedExists() const { return m_status && m_status->exists; }
    bool installedActive() const { return m_status && m_status->source == CoreBinarySource::installed; }
    QString fileDesc() const { return m_text.fileDesc; }
    QString versionLine() const { return m_text.version; }
    QString buildTimeLine() const { return m_text.buildTime; }
    QString sourceLine() const { return m_text.source; }
    QString pathLine() const { return m_text.path; }

    Q_INVOKABLE void refresh();
    // Another manager than the process-wide one (tests).
    void setManager(CoreRuntimeManager* manager) { m_manager = manager; }

signals:
    void statusChanged();

private:
    void show(const CoreRuntimeStatus& status);

    CoreRuntimeManager* m_manager = nullptr;
    std::optional<CoreRuntimeStatus> m_status;
    config::CoreRowText m_text;
    quint64 m_request = 0;
};

} // namespace varnel::ui
