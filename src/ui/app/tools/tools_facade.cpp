/*
 * Translates calls from QML, which carry strings, variants and maps, into typed calls on the
 * application controller. Each action first asks for the controller, then converts its arguments;
 * without a controller, or with a name no enum knows, it does nothing or answers an empty or false
 * value. Long-running work goes through `guarded`, which runs the task detached and turns an
 * escaping exception into a log line and a notice. The update check adds a busy flag around that
 * path, raised before its task starts and cleared before its failure is passed on.
 */
#include "ui/app/tools/tools_facade.h"

#include <QPointer>

#include "app/app_controller.h"
#include "app/detached.h"
#include "app/failure_text.h"
#include "bridge/http/version.h"
#include "common/print.h"
#include "l10n/app_localizations.h"

namespace varnel::ui {

namespace {

QString facadeText(const char* key) {
    return appLocalizations().text(QString::fromLatin1(key));
}

// Goes through double because an opaque ARGB value exceeds a signed 32-bit int: 0xFF000000 is
// 4278190080. Null, undefined, text that is no number, and numbers outside 0 to 4294967295 all
// give nullopt; a fraction is cut off.
std::optional<quint32> argbOf(const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        return std::nullopt;
    }
    bool ok = false;
    const double number = v.toDouble(&ok);
    if (!ok || number < 0 || number > 4294967295.0) {
        return std::nullopt;
    }
    return static_cast<quint32>(number);
}

} // namespace

// Takes a task that is already running, as QCoro tasks start when they are called, and returns
// once the wrapper first suspends. The title serves both as the log heading and in the name of the
// detached task.
void ToolsFacade::guarded(const QString& title, QCoro::Task<void> task) const {
    AppController* c = controller("tools");
    const QPointer<const ToolsFacade> self(this);
    // The lambda captures nothing and receives everything as parameters: these are moved or copied
    // into the coroutine frame, while captures would die with the temporary lambda at the first
    // suspension.
    runDetached(
        [](QCoro::Task<void> t, QString heading, AppController* ctl) -> QCoro::Task<void> {
            QString error;
            QString shown;
            try {
                co_await std::move(t);
                co_return;
            } catch (const ControllerGone&) {
                // A controller that has gone away ends the task quietly, with neither log line nor
                // notice.
                co_return;
            } catch (const std::exception& e) {
                // Two texts are kept apart: the raw exception text for the log, and the one
                // `failureText` makes for the user.
                error = QString::fromUtf8(e.what());
                shown = failureText(e);
            } catch (...) {
                error = QStringLiteral("unknown error");
                shown = failureText(QString());
            }
            commonPrint().log(heading + QStringLiteral(" ===> ") + error + QStringLiteral(", "),
                              LogLevel::warning);
            // Without a controller there is nowhere to show the notice, so the failure is only
            // logged.
            if (ctl) {
                ctl->globalState().showNotifier(shown);
            }
        }(std::move(task), title, c),
        QStringLiteral("[QML] ") + title);
}

// ---- application settings ----

bool ToolsFacade::setAppSwitch(const QString& field, bool value) {
    // A missing controller answers false as well, the same as a refused field.
    AppController* c = controller("setAppSwitch");
    return c && c->setAppSettingSwitch(field, value);
}

// ---- theme ----

void ToolsFacade::setThemeMode(const QString& mode) {
    AppController* c = controller("setThemeMode");
    const auto value = enumFromName<ThemeMode>(mode);
    if (c && value) {
        c->setThemeMode(*value);
    }
}

void ToolsFacade::setPrimaryColor(const QVariant& color) {
    if (AppController* c = controller("setPrimaryColor")) {
        // nullopt is passed on here as a valid choice, the system's colour, so a value that can't
        // be read as a colour also selects it. Adding and deleting a colour instead ignore such a
        // value.
        c->setPrimaryColor(argbOf(color));
    }
}

void ToolsFacade::setSchemeVariant(const QString& variant) {
    AppController* c = controller("setSchemeVariant");
    const auto value = enumFromName<SchemeVariant>(variant);
    if (c && value) {
        c->setSchemeVariant(*value);
    }
}

void ToolsFacade::setPureBlack(bool on) {
    if (AppController* c = controller("setPureBlack")) {
        c->setPureBlack(on);
    }
}

void ToolsFacade::setTextScaleEnabled(bool on) {
    if (AppController* c = controller("setTextScaleEnabled")) {
        c->setTextScaleEnabled(on);
    }
}

void ToolsFacade::setTextScale(double scale) {
    if (AppController* c = controller("setTextScale")) {
        c->setTextScale(scale);
    }
}

void ToolsFacade::addPrimaryColor(const QVariant& color) {
    AppController* c = controller("addPrimaryColor");
    const auto value = argbOf(color);
    if (c && value) {
        c->addPrimaryColor(*value);
    }
}

void ToolsFacade::deletePrimaryColor(const QVariant& color) {
    AppController* c = controller("deletePrimaryColor");
    const auto value = argbOf(color);
    if (c && value) {
        // The wrapping coroutine gives `guarded` the `Task<void>` it takes; controller and colour
        // go in as parameters so that they outlive this call.
        guarded(facadeText("delete"), [](AppController* ctl, quint32 v) -> QCoro::Task<void> {
            co_await ctl->deletePrimaryColor(v);
        }(c, *value));
    }
}

void ToolsFacade::resetThemeColors() {
    if (AppController* c = controller("resetThemeColors")) {
        guarded(facadeText("reset"),
                [](AppController* ctl) -> QCoro::Task<void> { co_await ctl->resetThemeColors(); }(c));
    }
}

QColor ToolsFacade::systemColor() const {
    AppController* c = controller("systemColor");
    // The fixed opaque colour keeps the preview cell filled while no controller is there.
    return c ? c->globalState().accentColor : QColor::fromRgba(0xFFD8C0C3);
}

// ---- hotkeys ----

QString ToolsFacade::confirmHotKey(const QVariantMap& binding) {
    // Rebuilds the typed binding from the recorder's map. An empty answer means that nothing was
    // tried, because the controller is missing or the action name is unknown.
    AppController* c = controller("confirmHotKey");
    const auto action = enumFromName<HotAction>(binding.value(QStringLiteral("action")).toString());
    if (!c || !action) {
        return QString();
    }
    HotKeyAction next{.action = *action, .key = std::nullopt, .modifiers = {}};
    const QVariant key = binding.value(QStringLiteral("key"));
    // A missing key stays nullopt and still goes to the controller, which decides on the answer.
    // Modifier names that are unknown are skipped below.
    if (key.isValid() && !key.isNull()) {
        next.key = key.toLongLong();
    }
    for (const QVariant& m : binding.value(QStringLiteral("modifiers")).toList()) {
        if (const auto modifier = enumFromName<KeyboardModifier>(m.toString())) {
            next.modifiers.insert(*modifier);
        }
    }
    // These strings are what QML compares against, so a new result of the controller needs its own
    // case here; otherwise it falls through to the empty string.
    switch (c->confirmHotKey(next)) {
    case AppController::HotKeyConfirm::stored:
        return QStringLiteral("stored");
    case AppController::HotKeyConfirm::unchanged:
        return QStringLiteral("unchanged");
    case AppController::HotKeyConfirm::incomplete:
        return QStringLiteral("incomplete");
    case AppController::HotKeyConfirm::conflict:
        return QStringLiteral("conflict");
    }
    return QString();
}

void ToolsFacade::removeHotKey(const QString& action) {
    AppController* c = controller("removeHotKey");
    const auto value = enumFromName<HotAction>(action);
    if (c && value) {
        c->removeHotKey(*value);
    }
}

// ---- backup and restore ----

void ToolsFacade::backupToFile() {
    if (AppController* c = controller("backupToFile")) {
        // The controller's call starts the backup; `guarded` only waits for it and reports its
        // failure.
        guarded(facadeText("backup"), c->runLocalBackup());
    }
}

void ToolsFacade::backupToWebDav() {
    if (AppController* c = controller("backupToWebDav")) {
        guarded(facadeText("backup"), c->runWebDavBackup());
    }
}

void ToolsFacade::restoreFromFile(const QString& option) {
    AppController* c = controller("restoreFromFile");
    const auto value = enumFromName<RestoreOption>(option);
    // An unknown option starts no restore at all, rather than falling back to one of the options.
    if (c && value) {
        guarded(facadeText("restore"), c->runLocalRestore(*value));
    }
}

void ToolsFacade::restoreFromWebDav(const QString& option) {
    AppController* c = controller("restoreFromWebDav");
    const auto value = enumFromName<RestoreOption>(option);
    if (c && value) {
        guarded(facadeText("restore"), c->runWebDavRestore(*value));
    }
}

void ToolsFacade::deleteWebDav() {
    if (AppController* c = controller("deleteWebDav")) {
        guarded(facadeText("delete"),
                [](AppController* ctl) -> QCoro::Task<void> { co_await ctl->deleteDavSettings(); }(c));
    }
}

bool ToolsFacade::setWebDavFileName(const QString& name) {
    AppController* c = controller("setWebDavFileName");
    return c && c->setDavFileName(name);
}

void ToolsFacade::setRestoreStrategy(const QString& strategy) {
    AppController* c = controller("setRestoreStrategy");
    const auto value = enumFromName<RestoreStrategy>(strategy);
    if (c && value) {
        c->setRestoreStrategy(*value);
    }
}

// ---- tools ----

void ToolsFacade::runLoopbackTool() {
    if (AppController* c = controller("runLoopbackTool")) {
        c->runLoopbackTool();
    }
}

QString ToolsFacade::versionText() const {
    AppController* c = controller("versionText");
    if (!c) {
        return QString();
    }
    const std::optional<PackageInfo>& info = c->globalState().packageInfo();
    // Empty until the package information is there.
    return info ? displayVersion(*info, appLocalizations().build()) : QString();
}

void ToolsFacade::setChecking(bool on) {
    // Signals only on a real change, so bindings to the flag don't re-evaluate for nothing.
    if (m_checkingUpdate != on) {
        m_checkingUpdate = on;
        emit checkingUpdateChanged();
    }
}

void ToolsFacade::checkUpdate() {
    if (m_checkingUpdate) {
        return;
    }
    AppController* c = controller("checkUpdate");
    if (!c) {
        return;
    }
    // Must come before the task is created: a check that finishes without suspending clears the
    // flag right away, and raising it afterwards would leave it set and block every later check.
    setChecking(true);
    // The same check and dialogs as the automatic one, asked by the user.
    UpdateCheck check = m_updateCheck ? m_updateCheck : [c]() { return c->checkUpdate(); };
    // The facade may be destroyed while the check runs; the guarded pointer then turns null and
    // the flag is left alone.
    const QPointer<ToolsFacade> self(this);
    guarded(facadeText("checkUpdate"),
            [](UpdateCheck run, QPointer<ToolsFacade> facade) -> QCoro::Task<void> {
                // The flag clears however the check ends; the failure itself goes on to the guard.
                std::exception_ptr failure;
                try {
                    // `run` is a parameter of the coroutine, so the function object lives in its
                    // frame for as long as the check it started.
                    co_await run();
                } catch (...) {
                    failure = std::current_exception();
                }
                if (facade) {
                    facade->setChecking(false);
                }
                if (failure) {
                    // Rethrown only after the flag is cleared, so the button is usable again by
                    // the time the notice appears.
                    std::rethrow_exception(failure);
                }
            }(std::move(check), self));
}

} // namespace varnel::ui
