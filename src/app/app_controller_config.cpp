// The configuration screens' operations: settings writes, the DNS reset, geo-data updates and
// addresses, and the core executable actions of the resources page.

#include <QPointer>

#include "app/app_controller.h"
#include "app/config_screens.h"
#include "bridge/core_controller.h"
#include "bridge/runtime/core_runtime_manager.h"
#include "common/errors.h"
#include "common/text.h"
#include "l10n/app_localizations.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"

namespace varnel {

using namespace config_screens;

namespace {

QString text(const char* key) {
    return appLocalizations().text(QString::fromLatin1(key));
}

// A busy flag held on while an operation runs. The container forgets a value nobody watches, so the
// flag is watched for as long as it is held: a page shown again meanwhile still sees it, and a second
// run is refused even while no page shows it.
class BusyFlag {
public:
    // Building the flag changes nothing in the store; only take() switches it on, so a caller that
    // is refused leaves the running operation's flag alone.
    BusyFlag(state::Root& root, QString key) : m_root(&root), m_key(std::move(key)) {}
    // False when the flag is already on.
    bool take() {
        // The test, the watch and the write follow one another without a wait, so no other
        // coroutine of the same thread can slip in between and take the same key.
        if (m_root->read(state::isUpdatingProvider(m_key))) {
            return false;
        }
        // The watch is opened before the write: set while unwatched, the value could be forgotten
        // at once and a second run would be let in.
        m_keep = m_root->listen<bool>(state::isUpdatingProvider(m_key), [](const bool*, const bool&) {});
        m_root->set(state::isUpdatingProvider(m_key), true);
        return true;
    }
    // Called by hand once the awaited run is over, and only by callers that found the controller
    // still alive. The flag goes off while it is still watched, and the watch is closed last.
    void release() {
        if (m_root) {
            m_root->set(state::isUpdatingProvider(m_key), false);
        }
        m_keep.close();
    }

private:
    // Becomes null when the root is destroyed, so a release that comes late skips the write
    // instead of reaching a dead store.
    QPointer<state::Root> m_root;
    QString m_key;
    state::Subscription m_keep;
};

// Updates the files strictly one after another in the order of geoItems(). A failure is rethrown
// as label, colon, failure text, blank line, hint, so the user learns which file stopped the run.
QCoro::Task<void> updateAllGeoWork(AppController* controller, QString hint) {
    for (const GeoItem& item : geoItems()) {
        try {
            co_await controller->updateGeoDataItem(item.label, item.fileName);
        } catch (const ControllerGone&) {
            // Passed on unwrapped: turned into a UserError, the end of the controller would look
            // like a failed download.
            throw;
        } catch (const std::exception& e) {
            // Later files are not asked for: the first refusal ends the run.
            throw UserError::shown(item.label + QStringLiteral(": ") + failureText(e) +
                                   QStringLiteral("\n\n") + hint);
        }
    }
}

// The small coroutines from here on take their arguments by value because a coroutine's frame
// keeps its own copies of them, which stay valid across every wait.
QCoro::Task<void> installWork(CoreRuntimeManager* manager, QString path) {
    co_await manager->installCoreFromFile(std::move(path));
}

QCoro::Task<void> resetWork(CoreRuntimeManager* manager) {
    co_await manager->resetInstalledCore();
}

QCoro::Task<void> restartWork(AppController* controller, bool start) {
    co_await controller->restartCore(start);
}

QCoro::Task<void> geoFileWork(AppController* controller, QString label, QString fileName) {
    co_await controller->updateGeoDataItem(std::move(label), std::move(fileName));
}

} // namespace

// The callback gets the stored value and returns the replacement; building it with copyWith from
// that argument keeps the fields the caller did not mean to change.
void AppController::updatePatchConfig(
    const std::function<std::optional<KestrixConfig>(const KestrixConfig&)>& fn) {
    m_store.root().update(state::patchKestrixConfigProvider, fn);
}

void AppController::updateAppSetting(
    const std::function<std::optional<AppSettingProps>(const AppSettingProps&)>& fn) {
    m_store.root().update(state::appSettingProvider, fn);
}

void AppController::updateNetworkSetting(
    const std::function<std::optional<NetworkProps>(const NetworkProps&)>& fn) {
    m_store.root().update(state::networkSettingProvider, fn);
}

void AppController::setOverrideDns(bool value) {
    m_store.root().set(state::overrideDnsProvider, value);
}

// Puts a default-built Dns in place of the whole DNS section after a confirmation. The override
// switch written by setOverrideDns is not touched.
QCoro::Task<void> AppController::resetDns() {
    auto alive = m_alive;
    const std::optional<bool> answer = co_await m_gs.showMessage(text("resetTip"), text("reset"));
    // A dialog closed without an answer gives an empty optional, which also differs from true, so
    // only an explicit yes goes on. The alive test comes first because the update below uses the
    // controller's store.
    if (!*alive || answer != true) {
        co_return;
    }
    updatePatchConfig(
        [](const KestrixConfig& c) { return std::optional<KestrixConfig>(c.copyWith({.dns = Dns()})); });
}

// Success is an existing but empty reply. No reply at all and a reply with text both end in a
// UserError, so callers need to handle exceptions only.
QCoro::Task<void> AppController::updateGeoDataItem(QString label, QString fileName) {
    auto alive = m_alive;
    const std::optional<QString> reply =
        co_await m_core.updateGeoDataReply(UpdateGeoDataParams{.geoType = label, .geoName = fileName});
    // Tested before the reply is judged, so a controller that went away during the wait is not
    // reported as a core that gave no answer.
    requireAlive(alive);
    if (!reply) {
        throw UserError::shown(noCoreAnswer());
    }
    // The core's reply is the whole message, shown as it is (after the file's label when all files
    // are updated): no sentence of ours stands before it.
    if (!reply->isEmpty()) {
        throw UserError::shown(*reply);
    }
}

QCoro::Task<void> AppController::updateAllGeoData() {
    BusyFlag busy(m_store.root(), geoUpdateAllKey());
    if (!busy.take()) {
        co_return;
    }
    QStringList labels;
    for (const GeoItem& item : geoItems()) {
        labels << item.label;
    }
    RunOptions options;
    options.silence = false;
    options.title = text("geoData");
    options.diagnosticContext =
        buildGeoDiagnosticContext({{QStringLiteral("items"), labels.join(QStringLiteral(", "))}});
    AppController* self = this;
    const QString hint = geoUpdateHint();
    // The lambda is not a coroutine itself: it only starts one and hands its captures over as
    // arguments. With co_await in its own body, the captures would live in the lambda object and
    // the waiting code would depend on that object's lifetime.
    std::function<QCoro::Task<void>()> work = [self, hint] { return updateAllGeoWork(self, hint); };
    // The shared flag is copied to the frame before the wait, since afterwards even reading
    // m_alive would touch a controller that may be gone.
    auto alive = m_alive;
    co_await safeRunVoid(work, options);
    if (*alive) {
        busy.release();
    }
}

QCoro::Task<void> AppController::updateGeoFile(QString label, QString fileName) {
    BusyFlag busy(m_store.root(), geoFileKey(label));
    if (!busy.take()) {
        co_return;
    }
    RunOptions options;
    options.silence = false;
    AppController* self = this;
    std::function<QCoro::Task<void>()> work = [self, label, fileName] {
        return geoFileWork(self, label, fileName);
    };
    auto alive = m_alive;
    co_await safeRunVoid(work, options);
    if (*alive) {
        busy.release();
    }
}

// Replaces one geo-data address, chosen by its JSON key. A key that is missing or does not hold a
// string is ignored without a message.
QCoro::Task<void> AppController::changeGeoUrl(QString label, QString key, QString url) {
    const KestrixConfig config = m_store.root().read(state::patchKestrixConfigProvider);
    Json json = config.geoXUrl.toJson();
    const std::string k = key.toStdString();
    if (!json.contains(k) || !json[k].is_string()) {
        co_return;
    }
    // Compared before the validity test, so confirming an unchanged address never brings up the
    // dialog, whatever the address looks like.
    if (url == QString::fromStdString(json[k].get<std::string>())) {
        co_return;
    }
    if (!isUrl(url)) {
        co_await m_gs.showMessage(text("invalidUrl"), label);
        co_return;
    }
    json[k] = url.toStdString();
    const GeoXUrl next = GeoXUrl::fromJson(json);
    // No wait lies between the read at the top and this write, so the other addresses carried over
    // in next are still the current ones.
    updatePatchConfig([next](const KestrixConfig& c) {
        return std::optional<KestrixConfig>(c.copyWith({.geoXUrl = next}));
    });
}

// No busy flag is held while the picker is open; installCore takes it once a path is known, and
// drops the request if another core operation has started by then.
QCoro::Task<void> AppController::installCoreFromPicker() {
    auto alive = m_alive;
    const std::optional<platform::PickedFile> picked = co_await m_desktop.pickFile(false);
    if (!*alive || !picked || picked->path.trimmed().isEmpty()) {
        co_return;
    }
    co_await installCore(picked->path);
}

// Installing, restarting from the resources page and going back to the bundled core share one flag
// key, so at most one of them runs and a further request returns silently.
QCoro::Task<void> AppController::installCore(QString path) {
    BusyFlag busy(m_store.root(), coreRuntimeKey());
    if (!busy.take()) {
        co_return;
    }
    RunOptions options;
    options.silence = false;
    options.title = resourcesText(QStringLiteral("installAction"));
    CoreRuntimeManager* manager = &coreRuntimeManager();
    std::function<QCoro::Task<void>()> work = [manager, path] { return installWork(manager, path); };
    auto alive = m_alive;
    // The result decides about the success notice only; the flag is released after a failed run as
    // well.
    const bool done = co_await safeRunVoid(work, options);
    if (!*alive) {
        co_return;
    }
    busy.release();
    if (done) {
        m_gs.showNotifier(resourcesText(QStringLiteral("installedMessage")));
    }
}

QCoro::Task<void> AppController::restartCoreFromResources() {
    BusyFlag busy(m_store.root(), coreRuntimeKey());
    if (!busy.take()) {
        co_return;
    }
    RunOptions options;
    options.silence = false;
    options.title = text("restart");
    AppController* self = this;
    // Read before the run begins, so the restart is told the state the user saw when asking for it
    // and not one that changes along the way.
    const bool start = isStart();
    std::function<QCoro::Task<void>()> work = [self, start] { return restartWork(self, start); };
    auto alive = m_alive;
    co_await safeRunVoid(work, options);
    if (*alive) {
        busy.release();
    }
}

QCoro::Task<void> AppController::useBundledCore() {
    // Only a look, without taking the flag: it spares the user a question whose answer could not
    // be acted on.
    if (m_store.root().read(state::isUpdatingProvider(coreRuntimeKey()))) {
        co_return;
    }
    auto alive = m_alive;
    const QString title = resourcesText(QStringLiteral("useBundledAction"));
    const std::optional<bool> answer =
        co_await m_gs.showMessage(resourcesText(QStringLiteral("confirmUseBundled")), title);
    if (!*alive || answer != true) {
        co_return;
    }
    // Taken only after the answer, so an open dialog does not block the other core actions. One of
    // them may have started meanwhile, which is why take() can still refuse here.
    BusyFlag busy(m_store.root(), coreRuntimeKey());
    if (!busy.take()) {
        co_return;
    }
    RunOptions options;
    options.silence = false;
    options.title = title;
    CoreRuntimeManager* manager = &coreRuntimeManager();
    std::function<QCoro::Task<void>()> work = [manager] { return resetWork(manager); };
    const bool done = co_await safeRunVoid(work, options);
    if (!*alive) {
        co_return;
    }
    busy.release();
    if (done) {
        m_gs.showNotifier(resourcesText(QStringLiteral("restoredMessage")));
    }
}

} // namespace varnel
