#pragma once
// `App.tools`: the tools page and the settings screens it opens (application, theme, hotkeys,
// backup and restore) call the controller through here. Every asynchronous action is started and
// returns at once; a failure that escapes it is logged and shown as a short message, so a button's
// action never ends as an unhandled error inside a QML handler.
//
// The update check keeps its own busy flag (`checkingUpdate`): a second press while a check runs does
// nothing, and the flag clears however the check ends.

#include <QColor>
#include <QtQml/qqmlregistration.h>
#include <QVariant>
#include <QVariantList>

#include <functional>

#include "ui/app/facade.h"

namespace varnel::ui {

class ToolsFacade : public Facade {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool checkingUpdate READ checkingUpdate NOTIFY checkingUpdateChanged)
public:
    using Facade::Facade;

    // ---- application settings ----
    // One switch by its field name; false for a name that is no switch.
    Q_INVOKABLE bool setAppSwitch(const QString& field, bool value);

    // ---- theme ----
    // "system", "light" or "dark".
    Q_INVOKABLE void setThemeMode(const QString& mode);
    // An ARGB number, or null/undefined for the system's colour.
    Q_INVOKABLE void setPrimaryColor(const QVariant& color);
    Q_INVOKABLE void setSchemeVariant(const QString& variant);
    Q_INVOKABLE void setPureBlack(bool on);
    Q_INVOKABLE void setTextScaleEnabled(bool on);
    Q_INVOKABLE void setTextScale(double scale);
    // An ARGB number, as the palette dialog answers it.
    Q_INVOKABLE void addPrimaryColor(const QVariant& color);
    // Both ask first.
    Q_INVOKABLE void deletePrimaryColor(const QVariant& color);
    Q_INVOKABLE void resetThemeColors();

    // The system's accent colour, which the system colour cell previews.
    Q_INVOKABLE QColor systemColor() const;

    // ---- hotkeys ----
    // binding: {action, key, modifiers: [names]} as the recorder holds it. Answers "stored",
    // "unchanged", "incomplete" or "conflict" (the last two with their message shown).
    Q_INVOKABLE QString confirmHotKey(const QVariantMap& binding);
    Q_INVOKABLE void removeHotKey(const QString& action);

    // ---- backup and restore ----
    Q_INVOKABLE void backupToFile();
    Q_INVOKABLE void backupToWebDav();
    // option: "all" or "onlyProfiles".
    Q_INVOKABLE void restoreFromFile(const QString& option);
    Q_INVOKABLE void restoreFromWebDav(const QString& option);
    // Asks first.
    Q_INVOKABLE void deleteWebDav();
    // False (with a message) for a name that would leave the backup folder.
    Q_INVOKABLE bool setWebDavFileName(const QString& name);
    Q_INVOKABLE void setRestoreStrategy(const QString& strategy);

    // ---- tools ----
    Q_INVOKABLE void runLoopbackTool();
    // The version line of the about row ("1.2.3 Build 45", with the word of the interface language).
    Q_INVOKABLE QString versionText() const;
    Q_INVOKABLE void checkUpdate();
    bool checkingUpdate() const { return m_checkingUpdate; }

    // What the update button runs; tests replace it. By default the controller's user-started check.
    using UpdateCheck = std::function<QCoro::Task<void>()>;
    void setUpdateCheck(UpdateCheck check) { m_updateCheck = std::move(check); }

signals:
    void checkingUpdateChanged();

private:
    // Starts a task whose failure is logged at warning level under the title and shown as a short
    // message.
    void guarded(const QString& title, QCoro::Task<void> task) const;
    void setChecking(bool on);

    bool m_checkingUpdate = false;
    UpdateCheck m_updateCheck;
};

} // namespace varnel::ui
