#pragma once
// `ManagedRuleSection` (QML, import Varnel.App): the rule override of a managed profile on its
// override page: the zone's mode as chips, and for the custom mode the address of the user's rule
// source. A mode other than the original one, and an address, are stored only after their source was
// loaded and parsed; the profile is then applied at once when it is the current one. The choice
// belongs to the zone, so every managed profile of that zone shows it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "ui/app/overrides/managed_rule_backend.h"

namespace varnel::ui {

class ManagedRuleSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY profileIdChanged)
    // "standard" or "script": only standard lets the user choose.
    Q_PROPERTY(QString overwriteType READ overwriteType WRITE setOverwriteType NOTIFY stateChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY stateChanged)
    Q_PROPERTY(QStringList modes READ modes NOTIFY stateChanged)
    Q_PROPERTY(QStringList modeLabels READ modeLabels NOTIFY stateChanged)
    Q_PROPERTY(QString shownMode READ shownMode NOTIFY stateChanged)
    Q_PROPERTY(QString description READ description NOTIFY stateChanged)
    Q_PROPERTY(QString sourceLabel READ sourceLabel NOTIFY stateChanged)
    Q_PROPERTY(bool showUrlPart READ showUrlPart NOTIFY stateChanged)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY stateChanged)
    Q_PROPERTY(QString urlHint READ urlHint NOTIFY stateChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged)

public:
    explicit ManagedRuleSection(QObject* parent = nullptr);
    // With the backend of a test.
    ManagedRuleSection(std::unique_ptr<ManagedRuleBackend> backend, QObject* parent = nullptr);
    ~ManagedRuleSection() override;

    QString profileId() const { return m_profileId; }
    void setProfileId(const QString& id);
    QString overwriteType() const { return m_script ? QStringLiteral("script") : QStringLiteral("standard"); }
    void setOverwriteType(const QString& type);
    bool shown() const { return m_site.has_value() || m_loading; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool enabled() const { return !m_script; }
    QStringList modes() const;
    QStringList modeLabels() const;
    QString shownMode() const;
    QString description() const;
    QString sourceLabel() const;
    bool showUrlPart() const;
    QString url() const { return m_url; }
    void setUrl(const QString& url);
    QString urlHint() const;
    bool canSave() const;

    Q_INVOKABLE void selectMode(const QString& mode);
    Q_INVOKABLE void saveCustomUrl();
    // The chip label of a mode name.
    Q_INVOKABLE QString modeLabel(const QString& mode) const;

    QCoro::Task<void> load();
    QCoro::Task<void> runSelectMode(AuthRuleMode mode);
    QCoro::Task<void> runSaveCustomUrl();

signals:
    void profileIdChanged();
    void stateChanged();

private:
    AuthRuleMode currentMode() const;
    bool changed() const;
    void notify(const QString& text);

    // Shared with the running steps, so a backend call still under way when the section goes finishes
    // on a live backend.
    std::shared_ptr<ManagedRuleBackend> m_backend;
    bool m_fromFactory = false;
    QString m_profileId;
    bool m_script = false;
    std::optional<AuthSite> m_site;
    std::optional<AuthRuleContract> m_contract;
    std::optional<AuthRuleMode> m_selected;
    QString m_savedUrl;
    QString m_url;
    bool m_loading = true;
    bool m_busy = false;
    int m_loadSerial = 0;
};

} // namespace varnel::ui
