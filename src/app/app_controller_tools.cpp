// The controller's operations behind the tools page and the settings screens it opens: the
// application switches, the theme, the hotkey bindings, and the backup page's sequences (archive,
// save dialog or WebDAV transfer, restore, messages) with its WebDAV account.

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <array>

#include "app/app_controller.h"
#include "app/detached.h"
#include "common/text.h"
#include "l10n/app_localizations.h"
#include "platform/hotkeys.h"
#include "platform/service/helper_service.h"
#include "state/containers/settings.h"
#include "storage/dav/dav_client.h"

namespace varnel {

namespace {

QString tr(const char* key) {
    return appLocalizations().text(QString::fromLatin1(key));
}

using SwitchField = bool AppSettingProps::*;
struct AppSwitch {
    const char* name;
    SwitchField field;
};
constexpr std::array<AppSwitch, 9> kAppSwitches{{
    {"minimizeOnExit", &AppSettingProps::minimizeOnExit},
    {"autoLaunch", &AppSettingProps::autoLaunch},
    {"silentLaunch", &AppSettingProps::silentLaunch},
    {"autoRun", &AppSettingProps::autoRun},
    {"isAnimateToPage", &AppSettingProps::isAnimateToPage},
    {"openLogs", &AppSettingProps::openLogs},
    {"closeConnections", &AppSettingProps::closeConnections},
    {"onlyStatisticsProxy", &AppSettingProps::onlyStatisticsProxy},
    {"autoCheckUpdate", &AppSettingProps::autoCheckUpdate},
}};

constexpr quint32 kFirstPreset = 0xFFD8C0C3u;

// The message of a finished step, not awaited: the operation ends while it is shown.
void showDone(GlobalState& gs, const QString& text, const QString& title) {
    runDetached(
        [](GlobalState& g, QString message, QString heading) -> QCoro::Task<void> {
            co_await g.showMessage(std::move(message), std::move(heading));
        }(gs, text, title),
        QStringLiteral("tools message"));
}

} // namespace

bool AppController::setAppSettingSwitch(const QString& field, bool value) {
    const auto it = std::find_if(kAppSwitches.begin(), kAppSwitches.end(),
                                 [&field](const AppSwitch& s) { return field == QLatin1String(s.name); });
    if (it == kAppSwitches.end()) {
        return false;
    }
    const SwitchField member = it->field;
    m_store.root().update<AppSettingProps>(
        state::appSettingProvider,
        [member, value](const AppSettingProps& p) -> std::optional<AppSettingProps> {
            AppSettingProps next = p;
            next.*member = value;
            return next;
        });
    return true;
}

// ---- theme ----

namespace {
void updateTheme(state::Root& root, std::function<ThemeProps(const ThemeProps&)> change) {
    root.update<ThemeProps>(
        state::themeSettingProvider,
        [&change](const ThemeProps& p) -> std::optional<ThemeProps> { return change(p); });
}
} // namespace

void AppController::setThemeMode(ThemeMode mode) {
    updateTheme(m_store.root(), [mode](const ThemeProps& p) { return p.copyWith({.themeMode = mode}); });
}

void AppController::setPrimaryColor(std::optional<quint32> color) {
    updateTheme(m_store.root(), [color](const ThemeProps& p) { return p.copyWith({.primaryColor = color}); });
}

void AppController::setSchemeVariant(SchemeVariant variant) {
    updateTheme(m_store.root(),
                [variant](const ThemeProps& p) { return p.copyWith({.schemeVariant = variant}); });
}

void AppController::setPureBlack(bool on) {
    updateTheme(m_store.root(), [on](const ThemeProps& p) { return p.copyWith({.pureBlack = on}); });
}

void AppController::setTextScaleEnabled(bool on) {
    updateTheme(m_store.root(), [on](const ThemeProps& p) { return p.copyWithTextScale({.enable = on}); });
}

void AppController::setTextScale(double scale) {
    const double held = std::clamp(scale, 0.8, 1.4);
    updateTheme(m_store.root(), [held](const ThemeProps& p) { return p.copyWithTextScale({.scale = held}); });
}

void AppController::addPrimaryColor(quint32 color) {
    const ThemeProps current = m_store.root().read(state::themeSettingProvider);
    if (current.primaryColors.contains(color)) {
        m_gs.showNotifier(appLocalizations().existsTip(tr("colorSchemes")));
        return;
    }
    updateTheme(m_store.root(), [color](const ThemeProps& p) {
        QList<quint32> colors = p.primaryColors;
        colors.append(color);
        return p.copyWith({.primaryColors = colors});
    });
}

QCoro::Task<bool> AppController::deletePrimaryColor(quint32 color) {
    auto alive = m_alive;
    const std::optional<bool> answer =
        co_await m_gs.showMessage(appLocalizations().deleteTip(tr("colorSchemes")));
    requireAlive(alive);
    if (answer != std::optional<bool>(true)) {
        co_return false;
    }
    bool removed = false;
    updateTheme(m_store.root(), [color, &removed](const ThemeProps& p) {
        QList<quint32> colors = p.primaryColors;
        removed = colors.removeOne(color);
        ThemeProps next = p.copyWith({.primaryColors = colors});
        if (removed && p.primaryColor == color) {
            next.primaryColor =
                colors.contains(kFirstPreset) ? std::optional<quint32>(kFirstPreset) : std::nullopt;
        }
        return next;
    });
    co_return removed;
}

QCoro::Task<bool> AppController::resetThemeColors() {
    auto alive = m_alive;
    const std::optional<bool> answer = co_await m_gs.showMessage(tr("resetTip"));
    requireAlive(alive);
    if (answer != std::optional<bool>(true)) {
        co_return false;
    }
    const ThemeProps& defaults = defaultThemeProps();
    updateTheme(m_store.root(), [&defaults](const ThemeProps& p) {
        return p.copyWith({.primaryColor = defaults.primaryColor,
                           .primaryColors = defaults.primaryColors,
                           .schemeVariant = defaults.schemeVariant});
    });
    co_return true;
}

// ---- hotkeys ----

namespace {
void putHotKey(state::Root& root, const HotKeyAction& binding) {
    root.update<QList<HotKeyAction>>(
        state::hotKeyActionsProvider,
        [&binding](const QList<HotKeyAction>& list) -> std::optional<QList<HotKeyAction>> {
            QList<HotKeyAction> next = list;
            const auto it = std::find_if(next.begin(), next.end(),
                                         [&](const HotKeyAction& a) { return a.action == binding.action; });
            if (it != next.end()) {
                *it = binding;
            } else {
                next.append(binding);
            }
            return next;
        });
}
} // namespace

AppController::HotKeyConfirm AppController::confirmHotKey(const HotKeyAction& binding) {
    // No key, no modifier, or a modifier other than Shift as the key ("CTRL+ALT").
    if (!platform::isRegistrableHotKey(binding.key, binding.modifiers)) {
        showDone(m_gs, tr("inputCorrectHotkey"), tr("tip"));
        return HotKeyConfirm::incomplete;
    }
    const QList<HotKeyAction> list = m_store.root().read(state::hotKeyActionsProvider);
    const auto same = [&binding](const HotKeyAction& a) {
        return a.key == binding.key && a.modifiers == binding.modifiers;
    };
    // Confirming what the row already holds changes nothing; it is no conflict with itself.
    const bool unchanged = std::any_of(list.begin(), list.end(), [&](const HotKeyAction& a) {
        return a.action == binding.action && same(a);
    });
    if (unchanged) {
        return HotKeyConfirm::unchanged;
    }
    if (std::any_of(list.begin(), list.end(), same)) {
        showDone(m_gs, tr("hotkeyConflict"), tr("tip"));
        return HotKeyConfirm::conflict;
    }
    putHotKey(m_store.root(), binding);
    return HotKeyConfirm::stored;
}

void AppController::removeHotKey(HotAction action) {
    putHotKey(m_store.root(), HotKeyAction{.action = action, .key = std::nullopt, .modifiers = {}});
}

// ---- backup page ----

namespace {
RunOptions loudRun(const QString& title) {
    RunOptions options;
    options.silence = false;
    options.title = title;
    return options;
}
} // namespace

QCoro::Task<void> AppController::runLocalBackup() {
    auto alive = m_alive;
    std::function<QCoro::Task<bool>()> task = [this]() { return backupToFile(); };
    const std::optional<bool> saved =
        co_await loadingRun<bool>(task, LoadingTag::backup_restore, loudRun(tr("backup")));
    requireAlive(alive);
    if (saved == std::optional<bool>(true)) {
        showDone(m_gs, tr("backupSuccess"), tr("backup"));
    }
}

QCoro::Task<void> AppController::runWebDavBackup() {
    auto alive = m_alive;
    std::function<QCoro::Task<bool>()> task = [this]() { return backupOnWebDAV(); };
    const std::optional<bool> done =
        co_await loadingRun<bool>(task, LoadingTag::backup_restore, loudRun(tr("backup")));
    requireAlive(alive);
    if (done == std::optional<bool>(true)) {
        showDone(m_gs, tr("backupSuccess"), tr("backup"));
    }
}

QCoro::Task<void> AppController::runLocalRestore(RestoreOption option) {
    auto alive = m_alive;
    std::optional<platform::PickedFile> picked;
    try {
        picked = co_await m_desktop.pickFile(false);
    } catch (const std::exception& e) {
        requireAlive(alive);
        reportFailure(QString::fromUtf8(e.what()), failureText(e), loudRun(tr("restore")));
        co_return;
    }
    requireAlive(alive);
    if (!picked || picked->path.isEmpty()) {
        co_return;
    }
    const QString path = picked->path;
    std::function<QCoro::Task<void>()> task = [this, path, option]() {
        return restoreFromFile(path, option);
    };
    const bool done = co_await loadingRunVoid(task, LoadingTag::backup_restore, loudRun(tr("restore")));
    requireAlive(alive);
    if (done) {
        showDone(m_gs, tr("restoreSuccess"), tr("restore"));
    }
}

QCoro::Task<void> AppController::runWebDavRestore(RestoreOption option) {
    auto alive = m_alive;
    std::function<QCoro::Task<void>()> task = [this, option]() { return restoreOnWebDAV(option); };
    const bool done = co_await loadingRunVoid(task, LoadingTag::backup_restore, loudRun(tr("restore")));
    requireAlive(alive);
    if (done) {
        showDone(m_gs, tr("restoreSuccess"), tr("restore"));
    }
}

void AppController::saveDavSettings(const QString& uri, const QString& user, const QString& password) {
    m_store.root().set(state::davSettingProvider,
                       std::optional<DAVProps>(DAVProps{.uri = uri, .user = user, .password = password}));
}

QCoro::Task<bool> AppController::deleteDavSettings() {
    auto alive = m_alive;
    const std::optional<bool> answer =
        co_await m_gs.showMessage(appLocalizations().deleteTip(tr("webDAVConfiguration")));
    requireAlive(alive);
    if (answer != std::optional<bool>(true)) {
        co_return false;
    }
    m_store.root().set(state::davSettingProvider, std::optional<DAVProps>());
    co_return true;
}

QString AppController::davFileNameRefusedText() {
    return tr("davFileNameTip");
}

bool AppController::setDavFileName(const QString& name) {
    const std::optional<DAVProps> current = m_store.root().read(state::davSettingProvider);
    if (!current) {
        return false;
    }
    if (!DAVClient::isSafeFileName(name)) {
        m_gs.showNotifier(davFileNameRefusedText());
        return false;
    }
    const QString fileName = name.trimmed().isEmpty() ? QStringLiteral("backup.zip") : name;
    m_store.root().set(state::davSettingProvider,
                       std::optional<DAVProps>(current->copyWith({.fileName = fileName})));
    return true;
}

void AppController::setRestoreStrategy(RestoreStrategy strategy) {
    m_store.root().update<AppSettingProps>(
        state::appSettingProvider, [strategy](const AppSettingProps& p) -> std::optional<AppSettingProps> {
            return p.copyWith({.restoreStrategy = strategy});
        });
}

bool AppController::runLoopbackTool() {
    const QString program = QDir::toNativeSeparators(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("EnableLoopback.exe")));
    return helperService().runas(QLatin1Char('"') + program + QLatin1Char('"'), QString());
}

} // namespace varnel
