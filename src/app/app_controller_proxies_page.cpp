// The controller's operations for the proxies page: picking a member, delay tests of one member or
// of a group, the page's search and display style, folding groups of the list view, and refreshing
// or replacing the core's providers.

#include <QDir>
#include <QFile>
#include <QSet>

#include <QCoro/QCoroTimer>

#include "app/app_controller.h"
#include "app/provider_upload.h"
#include "bridge/core_controller.h"
#include "common/app_path.h"
#include "common/errors.h"
#include "common/file.h"
#include "common/ordered_file_writer.h"
#include "common/text.h"
#include "l10n/app_localizations.h"
#include "pipeline/compute.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"

namespace varnel {

namespace {

// A group test awaits its tests a slice at a time.
constexpr qsizetype kDelaySlice = 100;
// Requests go out this many per turn of the event loop. The core answers a batch of quick tests
// almost at once, and the answers then arrive (and are handled) in one turn as well: 100 at a time
// held the UI thread for 10 to 19 ms, 25 at a time for about 5.
constexpr qsizetype kSendBatch = 25;
// The largest file an upload hands to the core (provider files are far smaller).
constexpr qint64 kMaxUploadBytes = 32 * 1024 * 1024;

// Resolves member names to the proxy each really uses. The groups and the choices are read once for
// a whole group test: nothing can change them between the tests it starts, and resolving each name
// against a fresh index of every group would cost a walk of all groups per name. A name that is no
// group leads nowhere further, so only group names go through the full resolution.
class RealSelection {
public:
    RealSelection(QList<Group> groups, TextMap selected)
        : m_groups(std::move(groups)), m_selected(std::move(selected)) {
        m_groupNames.reserve(m_groups.size());
        for (const Group& g : m_groups) {
            m_groupNames.insert(g.name);
        }
    }
    SelectedProxyState resolve(const QString& name) const {
        if (!m_groupNames.contains(name)) {
            return computeRealSelectedProxyState(name, {}, {});
        }
        return computeRealSelectedProxyState(name, m_groups, m_selected);
    }

private:
    QList<Group> m_groups;
    TextMap m_selected;
    QSet<QString> m_groupNames;
};

struct PlannedTest {
    QString url;
    QString proxy;
};

// One test in flight: its answer (or -1 when the call fails in any way, a reply that is no delay
// record included) is stored as soon as it arrives, so results land in the order they come.
QCoro::Task<void> runDelayTest(AppController* controller, std::shared_ptr<bool> alive, PlannedTest test) {
    Delay answer;
    try {
        answer = co_await controller->core().getDelay(test.url, test.proxy);
    } catch (...) {
        answer = Delay{.name = test.proxy, .url = test.url, .value = -1};
    }
    if (!*alive) {
        co_return;
    }
    if (!answer.value) {
        // A record without a value is no measurement; the test counts as failed.
        answer.value = -1;
    }
    controller->store().queueDelay(answer);
}

// Keeps a busy flag's container alive while its operation runs, whether or not a view watches it.
state::Subscription holdFlag(state::Root& root, const QString& key) {
    return root.listen<bool>(state::isUpdatingProvider(key), [](const bool*, const bool&) {});
}

} // namespace

void AppController::pickProxy(const QString& groupName, GroupType groupType, const QString& proxyName) {
    switch (groupType) {
    case GroupType::Selector:
    case GroupType::URLTest:
    case GroupType::Fallback: {
        const std::optional<QString> stored = m_store.selectedMap().value(groupName);
        QString choice = proxyName;
        // Pressing the member the user pinned in a computed group gives the choice back to the core.
        if (GroupTypeExtension::isComputedSelected(groupType) &&
            stored == std::optional<QString>(proxyName)) {
            choice = QString();
        }
        updateCurrentSelectedMap(groupName, choice);
        changeProxyDebounce(groupName, choice);
        return;
    }
    case GroupType::LoadBalance:
    case GroupType::Relay:
        break;
    }
    m_gs.showNotifier(appLocalizations().text(QStringLiteral("notSelectedTip")));
}

QCoro::Task<void> AppController::proxyDelayTest(QString proxyName, std::optional<QString> testUrl) {
    const RealSelection selection(m_store.groups(), m_store.selectedMap());
    const SelectedProxyState real = selection.resolve(proxyName);
    if (real.proxyName.isEmpty()) {
        co_return;
    }
    const QString url = takeFirstValid(real.testUrl, QStringList{getRealTestUrl(testUrl)});
    m_store.setDelay(Delay{.name = real.proxyName, .url = url, .value = 0});
    // Named first: a temporary inside the co_await expression would be destroyed twice (g++ 12).
    PlannedTest test{url, real.proxyName};
    auto alive = m_alive;
    co_await runDelayTest(this, alive, test);
    if (*alive) {
        m_store.flushDelays();
    }
}

QCoro::Task<void> AppController::delayTest(QStringList proxyNames, std::optional<QString> testUrl) {
    auto alive = m_alive;
    proxyNames.removeDuplicates();
    const RealSelection selection(m_store.groups(), m_store.selectedMap());
    const QString groupUrl = getRealTestUrl(testUrl);
    QList<PlannedTest> planned;
    planned.reserve(proxyNames.size());
    for (const QString& name : std::as_const(proxyNames)) {
        const SelectedProxyState real = selection.resolve(name);
        if (real.proxyName.isEmpty()) {
            continue;
        }
        planned.append(PlannedTest{takeFirstValid(real.testUrl, QStringList{groupUrl}), real.proxyName});
    }
    // Every card of a tested proxy turns to its spinner in one store, before any request goes out:
    // one new delay map for the whole group instead of one per member (after answers still queued).
    m_store.flushDelays();
    m_store.root().update<DelayMap>(state::delayDataSourceProvider, [&](const DelayMap& current) {
        std::optional<DelayMap> next;
        for (const PlannedTest& test : std::as_const(planned)) {
            const DelayMap& base = next ? *next : current;
            const auto byUrl = base.constFind(test.url);
            if (byUrl != base.constEnd() && byUrl->value(test.proxy) == std::optional<qint64>(0)) {
                continue;
            }
            if (!next) {
                next = current;
            }
            (*next)[test.url].insert(test.proxy, 0);
        }
        return next;
    });

    // The requests go out a batch at a time, with a turn of the event loop between batches: sending a
    // thousand requests in one go (and taking their answers in as few turns) would hold the UI thread
    // for longer than a frame.
    std::vector<QCoro::Task<void>> running;
    running.reserve(static_cast<std::size_t>(planned.size()));
    for (qsizetype i = 0; i < planned.size(); ++i) {
        if (i > 0 && i % kSendBatch == 0) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!*alive) {
                co_return;
            }
        }
        running.push_back(runDelayTest(this, alive, planned.at(i)));
    }
    std::exception_ptr failure;
    try {
        for (std::size_t from = 0; from < running.size(); from += kDelaySlice) {
            const std::size_t to = std::min(running.size(), from + static_cast<std::size_t>(kDelaySlice));
            for (std::size_t i = from; i < to; ++i) {
                co_await std::move(running[i]);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive) {
        // Every answer is in the map before the delay order takes them into account (with the
        // next reading of the groups).
        m_store.flushDelays();
        addSortNum();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> AppController::delayTestShownGroup(QString groupName, QString busyKey) {
    auto alive = m_alive;
    state::Root& root = m_store.root();
    if (m_delayTestsRunning.contains(busyKey)) {
        co_return;
    }
    m_delayTestsRunning.insert(busyKey);
    state::Subscription hold = holdFlag(root, busyKey);
    root.set(state::isUpdatingProvider(busyKey), true);

    const QString query = root.read(state::queryProvider(QueryTag::proxies));
    const QList<Group> shown = root.read(state::filterGroupsStateProvider(query)).value;
    QStringList names;
    std::optional<QString> testUrl;
    if (const std::optional<Group> group = getGroup(shown, groupName)) {
        for (const Proxy& p : group->all) {
            names.append(p.name);
        }
        testUrl = group->testUrl;
    }
    std::exception_ptr failure;
    try {
        co_await delayTest(names, testUrl);
    } catch (...) {
        failure = std::current_exception();
    }
    if (*alive) {
        m_delayTestsRunning.remove(busyKey);
        root.set(state::isUpdatingProvider(busyKey), false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void AppController::setProxiesQuery(const QString& text) {
    m_store.root().set(state::queryProvider(QueryTag::proxies), text);
}

void AppController::setProxiesStyle(const ProxiesStyleProps& style) {
    m_store.root().set(state::proxiesStyleSettingProvider, style);
}

void AppController::toggleUnfold(const QString& groupName) {
    const std::optional<Profile> profile = m_store.currentProfile();
    if (!profile) {
        return;
    }
    QSet<QString> names = profile->unfoldSet;
    if (!names.remove(groupName)) {
        names.insert(groupName);
    }
    updateCurrentUnfoldSet(names);
}

QCoro::Task<void> AppController::refreshProvider(QString providerName) {
    auto alive = m_alive;
    std::optional<ExternalProvider> provider;
    for (const ExternalProvider& p : m_store.providers()) {
        if (p.name == providerName) {
            provider = p;
            break;
        }
    }
    if (provider && provider->vehicleType == QLatin1String("HTTP")) {
        const QString key = ExternalProviderExt::updatingKey(*provider);
        state::Subscription hold = holdFlag(m_store.root(), key);
        // The row shows its spinner for as long as the refresh runs; updateProvider turns it off.
        m_store.root().set(state::isUpdatingProvider(key), true);
        RunOptions options;
        options.silence = false;
        const ExternalProvider target = *provider;
        std::function<QCoro::Task<void>()> action = [this, target]() -> QCoro::Task<void> {
            const QString error = co_await updateProvider(target);
            if (!error.isEmpty()) {
                throw UserError::byKey(QStringLiteral("failureCoreRefused"), error);
            }
        };
        co_await safeRunVoid(std::move(action), std::move(options));
    }
    if (*alive) {
        updateGroupsDebounce();
    }
}

QCoro::Task<void> AppController::refreshAllProviders() {
    auto alive = m_alive;
    const QList<ExternalProvider> providers = m_store.providers();
    QList<UpdatingMessage> messages;
    std::vector<state::Subscription> holds;
    for (const ExternalProvider& p : providers) {
        const QString key = ExternalProviderExt::updatingKey(p);
        holds.push_back(holdFlag(m_store.root(), key));
        m_store.root().set(state::isUpdatingProvider(key), true);
    }
    // All start together; each refusal is collected as its answer arrives.
    std::vector<QCoro::Task<void>> running;
    running.reserve(static_cast<std::size_t>(providers.size()));
    for (const ExternalProvider& p : providers) {
        running.push_back([](AppController* c, std::shared_ptr<bool> alive, ExternalProvider provider,
                             QList<UpdatingMessage>* out) -> QCoro::Task<void> {
            QString error;
            try {
                error = co_await c->updateProvider(provider);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            if (*alive && !error.isEmpty()) {
                out->append(UpdatingMessage{
                    .label = provider.name,
                    .message = sentenceWithDetail(QStringLiteral("failureCoreRefused"), error)});
            }
        }(this, alive, p, &messages));
    }
    for (auto& task : running) {
        co_await std::move(task);
    }
    if (!*alive) {
        co_return;
    }
    updateGroupsDebounce();
    if (!messages.isEmpty()) {
        co_await m_gs.showAllUpdatingMessagesDialog(messages);
    }
}

QCoro::Task<void> AppController::sideLoadProvider(QString providerName) {
    auto alive = m_alive;
    std::function<QCoro::Task<void>()> action = [this, alive, providerName]() -> QCoro::Task<void> {
        // The file's size first: its content goes to the core as one control message, and a file of
        // any size read and encoded at once would hold the UI thread (or memory) for as long.
        std::optional<platform::PickedFile> picked = co_await m_desktop.pickFile(false);
        requireAlive(alive);
        if (!picked) {
            co_return;
        }
        if (!picked->bytes) {
            if (picked->size > kMaxUploadBytes) {
                throw UserError::byKey(QStringLiteral("failureFileTooLarge"));
            }
            QFile file(picked->path);
            if (!file.open(QIODevice::ReadOnly)) {
                throw UserError::byKey(QStringLiteral("failureFileRead"), picked->name);
            }
            picked->bytes = file.read(kMaxUploadBytes + 1);
        }
        if (picked->bytes->size() > kMaxUploadBytes) {
            throw UserError::byKey(QStringLiteral("failureFileTooLarge"));
        }
        if (picked->bytes->isEmpty()) {
            co_return;
        }
        std::optional<ExternalProvider> provider;
        for (const ExternalProvider& p : m_store.providers()) {
            if (p.name == providerName) {
                provider = p;
                break;
            }
        }
        if (!provider || !provider->path || provider->path->trimmed().isEmpty()) {
            co_return;
        }
        const QString home = appPath().homeDirPath();
        const std::optional<QString> target =
            providerUploadTarget(*provider->path, home, appPath().profilesPath());
        if (!target) {
            throw UserError::byKey(QStringLiteral("failureProviderOutside"));
        }
        const std::optional<QString> text = decodeUtf8Strict(*picked->bytes);
        if (!text) {
            throw UserError::byKey(QStringLiteral("failureNotUtf8"));
        }
        // The core checks the content first: a refused file leaves the provider's file as it was.
        const QString refusal = co_await m_core.sideLoadExternalProvider(*text, providerName);
        requireAlive(alive);
        if (!refusal.isEmpty()) {
            throw UserError::byKey(QStringLiteral("failureCoreRefused"), refusal);
        }
        // A complete copy beside the file, renamed over it: a failed write leaves the old content. On
        // a worker; the core is asked for the provider once the file is on disk.
        QCoro::Task<void> writing = safeWriteInOrder(*target, *picked->bytes);
        co_await whileAlive(alive, std::move(writing));
        const std::optional<ExternalProvider> fresh = co_await m_core.getExternalProvider(providerName);
        requireAlive(alive);
        setProvider(fresh);
    };
    co_await safeRunVoid(std::move(action));
    if (*alive) {
        updateGroupsDebounce();
    }
}

} // namespace varnel
