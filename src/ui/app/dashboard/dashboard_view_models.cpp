/*
 * Holds the state behind the dashboard tiles and tells QML when it changes. Apart from the memory
 * model, each model reads its containers once in bind(), without emitting its own change signals,
 * then listens and emits as values arrive; announceAll() emits the signals for everything bind()
 * filled. The start button also runs ahead of its container: a press changes its look at once, and
 * the end of the call settles it. The memory model has no container and polls the controller while
 * someone watches.
 */
#include "ui/app/dashboard/dashboard_view_models.h"

#include "app/app_controller.h"
#include "app/detached.h"
#include "common/function.h"
#include "common/timings.h"
#include "common/utils.h"
#include "l10n/app_localizations.h"
#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "ui/app/dashboard/dashboard_format.h"

namespace varnel::ui {

using state::Root;
using state::Subscription;

// ---------------------------------------------------------------- layout

DashboardLayoutModel::DashboardLayoutModel(QObject* parent)
    : RootWatcher(parent), m_tiles(new TileListModel(this)), m_addable(new TileListModel(this)) {
    // The tile models must exist before binding, because bind() fills both through apply().
    bindNow();
}

int DashboardLayoutModel::columnsFor(double width) const {
    return dashboardColumns(width);
}

void DashboardLayoutModel::bind(Root& root, std::vector<Subscription>& subscriptions) {
    const DashboardState first = root.read(state::dashboardStateProvider);
    // The first read passes false, so a changed column count is stored silently and left to
    // announceAll().
    apply(first.dashboardWidgets, first.contentWidth, false);
    subscriptions.push_back(root.listen<DashboardState>(
        state::dashboardStateProvider, [this](const DashboardState*, const DashboardState& next) {
            apply(next.dashboardWidgets, next.contentWidth, true);
        }));
}

void DashboardLayoutModel::announceAll() {
    emit columnsChanged();
}

void DashboardLayoutModel::apply(const QList<DashboardWidget>& stored, double contentWidth, bool announce) {
    const QList<DashboardWidget> shown = shownDashboardWidgets(stored);
    // The models announce their own changes (a list model cannot keep them back).
    m_tiles->setWidgets(shown);
    // Computed from the shown tiles, not the stored ones, so a stored tile that this platform does
    // not support appears in neither list.
    m_addable->setWidgets(addableDashboardWidgets(shown));
    const int columns = dashboardColumns(contentWidth);
    // Many widths share one column count: 600 and 800 both give 12, so resizing between them
    // announces nothing.
    if (columns != m_columns) {
        m_columns = columns;
        if (announce) {
            emit columnsChanged();
        }
    }
}

// ---------------------------------------------------------------- start button

StartButtonModel::StartButtonModel(ControllerAccess controller, QObject* parent)
    : RootWatcher(parent), m_controller(std::move(controller)) {
    bindNow();
}

StartButtonModel::~StartButtonModel() {
    *m_alive = false;
}

void StartButtonModel::bind(Root& root, std::vector<Subscription>& subscriptions) {
    m_shown = !root.read(state::profilesProvider).isEmpty();
    // Only whether a profile exists matters here, so the selector reduces the list to a bool and
    // edits to a profile do not touch the button.
    subscriptions.push_back(root.listenSelect(
        state::profilesProvider, [](const QList<Profile>& list) { return !list.isEmpty(); },
        std::function<void(const bool*, const bool&)>([this](const bool*, const bool& next) {
            if (next != m_shown) {
                m_shown = next;
                emit shownChanged();
            }
        })));
    m_isStart = root.read(state::isStartProvider);
    // m_isStart is the state the container last reported, m_running is what the button shows. They
    // agree here and part when press() flips the look in advance.
    m_running = m_isStart;
    subscriptions.push_back(root.listen<bool>(state::isStartProvider, [this](const bool*, const bool& next) {
        m_isStart = next;
        // A start or stop from anywhere (the tray, a hotkey, a core restart) moves the button.
        if (next != m_running) {
            // When a press has already moved the button to this state, the container's
            // confirmation finds both equal and emits nothing.
            setRunning(next);
        }
    }));
    m_runTimeText = utils().getTimeText(root.read(state::runTimeProvider));
    subscriptions.push_back(root.listen<std::optional<qint64>>(
        state::runTimeProvider, [this](const std::optional<qint64>*, const std::optional<qint64>& next) {
            const QString text = utils().getTimeText(next);
            // Different run times can format to the same text, so the texts are compared, not the
            // values.
            if (text != m_runTimeText) {
                m_runTimeText = text;
                emit runTimeTextChanged();
            }
        }));
}

void StartButtonModel::announceAll() {
    emit shownChanged();
    emit runningChanged();
    emit runTimeTextChanged();
}

void StartButtonModel::setRunning(bool value) {
    if (value == m_running) {
        return;
    }
    m_running = value;
    emit runningChanged();
}

// Flips the button at once and queues the real call. Pressed twice quickly while stopped, the
// button shows running, then stopped; the second call replaces the first in the debouncer, so a
// single switchStart(false) follows.
void StartButtonModel::press() {
    // The flip must start from the container's state, so the model has to be bound first.
    ensureBound();
    const quint64 pressNumber = ++m_presses;
    setRunning(!m_running);
    // While this is set, callEnded() leaves the look alone, because a newer call is still waiting
    // to be made.
    m_pending = true;
    // The debouncer may run the callback after the model is gone; the guarded pointer is then
    // null.
    QPointer<StartButtonModel> self(this);
    // The tag is shared with every other caller of the status: a later press anywhere replaces this one.
    debouncer().call(FunctionTag::updateStatus, [self, pressNumber] {
        if (self) {
            self->runQueued(pressNumber);
        }
    });
}

void StartButtonModel::runQueued(quint64 pressNumber) {
    // Cleared before anything else, or callEnded() below would return early and the button would
    // keep its flipped look without a controller.
    m_pending = false;
    AppController* c = m_controller("updateStatus");
    if (!c) {
        callEnded(pressNumber);
        return;
    }
    // Read now rather than at the press, so the call asks for what the button shows at this
    // moment, including a change the container made in between.
    const bool start = m_running;
    QPointer<StartButtonModel> self(this);
    // The coroutine gets everything as parameters, which are copied into its frame. Captures would
    // live in the temporary lambda object and be gone once the coroutine resumes after its first
    // suspension.
    runDetached(
        [](AppController* controller, bool flag, QPointer<StartButtonModel> model,
           quint64 number) -> QCoro::Task<void> {
            co_await controller->switchStart(flag);
            if (model) {
                model->callEnded(number);
            }
        }(c, start, self, pressNumber),
        QStringLiteral("[QML] updateStatus"));
}

// Brings the button back to the real state once the newest call is over. If press 2 is made while
// the call of press 1 is running, the end of call 1 sees 1 != 2 and changes nothing; the end of
// call 2 settles the look.
void StartButtonModel::callEnded(quint64 pressNumber) {
    // A newer press owns the look until its own call ends.
    if (pressNumber != m_presses || m_pending) {
        return;
    }
    if (Root* r = root()) {
        // Read directly, so the result does not depend on whether the listener has already run.
        // Without a root the last known value is used.
        m_isStart = r->read(state::isStartProvider);
    }
    // After a start that failed, the container still says false and the button falls back from
    // running to stopped.
    setRunning(m_isStart);
}

// ---------------------------------------------------------------- traffic

LiveTrafficModel::LiveTrafficModel(QObject* parent) : RootWatcher(parent) {
    // Gives the speed text and the chart their values for an empty list, so both are usable before
    // any container is read.
    takeSamples(FixedList<Traffic>());
    bindNow();
}

void LiveTrafficModel::takeSamples(const FixedList<Traffic>& samples) {
    // The newest sample is the last one; an empty list counts as zero traffic.
    const Traffic newest = samples.isEmpty() ? Traffic{} : samples[samples.length() - 1];
    m_speedText = newest.speedText();
    m_series = speedChartPoints(samples);
}

QVariantList LiveTrafficModel::chartPoints() const {
    ensureBound();
    QVariantList points;
    points.reserve(qsizetype(m_series.size()));
    for (const QPointF& p : m_series) {
        // The inner list is wrapped in a QVariant on purpose: appending a bare QVariantList would
        // join its two numbers to the outer list instead of adding one point.
        points.append(QVariant(QVariantList{p.x(), p.y()}));
    }
    return points;
}

void LiveTrafficModel::takeTotal(const Traffic& total) {
    m_total = total;
    m_up = traffic(total.up);
    m_down = traffic(total.down);
}

void LiveTrafficModel::bind(Root& root, std::vector<Subscription>& subscriptions) {
    takeSamples(root.read(state::trafficsProvider));
    takeTotal(root.read(state::totalTrafficProvider));
    // Samples and total have separate listeners and signals, so a new total does not make the
    // chart fetch its points again.
    subscriptions.push_back(root.listen<FixedList<Traffic>>(
        state::trafficsProvider, [this](const FixedList<Traffic>*, const FixedList<Traffic>& next) {
            takeSamples(next);
            emit samplesChanged();
        }));
    subscriptions.push_back(
        root.listen<Traffic>(state::totalTrafficProvider, [this](const Traffic*, const Traffic& next) {
            takeTotal(next);
            emit totalChanged();
        }));
}

void LiveTrafficModel::announceAll() {
    emit samplesChanged();
    emit totalChanged();
}

// ---------------------------------------------------------------- memory

MemoryModel::MemoryModel(ControllerAccess controller, QObject* parent)
    : QObject(parent), m_controller(std::move(controller)) {
    // Single shot, because the next wait is started only when a reading has arrived; slow readings
    // therefore never pile up.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { startCycle(m_generation); });
}

MemoryModel::~MemoryModel() {
    *m_alive = false;
}

void MemoryModel::setBytes(double bytes) {
    const TrafficText show = traffic(bytes);
    // Views hear nothing when a poll returns the same figure.
    if (bytes == m_bytes && show == m_show) {
        return;
    }
    m_bytes = bytes;
    m_show = show;
    emit figureChanged();
}

void MemoryModel::watch() {
    ++m_watchers;
    emit watchersChanged();
    // Only the first watcher starts polling; later ones share the cycle that is already running.
    if (m_watchers == 1) {
        startCycle(++m_generation);
    }
}

void MemoryModel::unwatch() {
    // An unwatch without a matching watch is ignored, so the count cannot drop below zero.
    if (m_watchers == 0) {
        return;
    }
    --m_watchers;
    emit watchersChanged();
    if (m_watchers == 0) {
        // The pending refresh is dropped and no further one starts.
        ++m_generation;
        // Stopping the timer ends only the wait between readings. A cycle that is waiting for a
        // frame or for an answer ends through the new generation number.
        m_timer.stop();
    }
}

// First step of the cycle: wait for a frame, then refresh() asks for the figure, and the timer it
// starts leads back here. The generation ties each step to the watch period it began in.
void MemoryModel::startCycle(quint64 generation) {
    if (generation != m_generation || m_watchers == 0) {
        return;
    }
    AppController* c = m_controller("memoryInfo");
    // Without a controller the cycle ends and the timer is not started again; polling resumes when
    // the watcher count next goes from 0 to 1.
    if (!c) {
        return;
    }
    QPointer<MemoryModel> self(this);
    // While no frame is drawn (a hidden window) the cycle waits here.
    c->globalState().ui().afterNextFrame([self, generation] {
        if (self) {
            self->refresh(generation);
        }
    });
}

void MemoryModel::refresh(quint64 generation) {
    // The watchers may have left while the frame was awaited, so the generation is tested again,
    // and the controller is looked up anew.
    if (generation != m_generation) {
        return;
    }
    AppController* c = m_controller("memoryInfo");
    if (!c) {
        return;
    }
    QPointer<MemoryModel> self(this);
    runDetached(
        [](AppController* controller, QPointer<MemoryModel> model, quint64 number) -> QCoro::Task<void> {
            const qint64 bytes = co_await controller->memoryInfo();
            // The model may be gone or the period over by the time the answer arrives. Watching,
            // leaving and watching again takes the generation from 1 through 2 to 3, so an answer
            // for 1 is dropped and does not start a second cycle.
            if (!model || number != model->m_generation) {
                co_return;
            }
            model->setBytes(double(bytes));
            // The wait counts from the arrival of the reading, so the real interval is the poll
            // time plus the time for the frame and the answer.
            model->m_timer.start(timings().memoryPoll);
        }(c, self, generation),
        QStringLiteral("[QML] memoryInfo"));
}

// ---------------------------------------------------------------- addresses

AddressModel::AddressModel(QObject* parent) : RootWatcher(parent) {
    bindNow();
}

QString AddressModel::timeoutText() const {
    return detectionTimeoutText(AppLocalizations::instance().localeName());
}

void AddressModel::takeDetection(const NetworkDetectionState& s) {
    // A known address wins over isLoading: while a new check runs and the state still holds an
    // address, the tile keeps showing it.
    if (s.ipInfo) {
        m_detectionState = QStringLiteral("address");
        m_ip = s.ipInfo->ip;
        m_flag = countryCodeToEmoji(s.ipInfo->countryCode);
    } else {
        m_detectionState = s.isLoading ? QStringLiteral("loading") : QStringLiteral("timeout");
        m_ip.clear();
        m_flag.clear();
    }
}

void AddressModel::takeLocal(const std::optional<QString>& ip) {
    // No value means not yet known, an empty string means known to be absent; the two must stay
    // distinct.
    if (!ip) {
        m_localState = QStringLiteral("loading");
        m_localIp.clear();
    } else if (ip->isEmpty()) {
        m_localState = QStringLiteral("none");
        m_localIp.clear();
    } else {
        m_localState = QStringLiteral("address");
        m_localIp = *ip;
    }
}

void AddressModel::bind(Root& root, std::vector<Subscription>& subscriptions) {
    takeDetection(root.read(state::networkDetectionProvider));
    takeLocal(root.read(state::localIpProvider));
    subscriptions.push_back(root.listen<NetworkDetectionState>(
        state::networkDetectionProvider,
        [this](const NetworkDetectionState*, const NetworkDetectionState& next) {
            takeDetection(next);
            emit detectionChanged();
        }));
    subscriptions.push_back(root.listen<std::optional<QString>>(
        state::localIpProvider, [this](const std::optional<QString>*, const std::optional<QString>& next) {
            takeLocal(next);
            emit localChanged();
        }));
}

void AddressModel::announceAll() {
    emit detectionChanged();
    emit localChanged();
}

// ---------------------------------------------------------------- switches

SwitchSettingsModel::SwitchSettingsModel(QObject* parent) : RootWatcher(parent) {
    bindNow();
}

QStringList SwitchSettingsModel::modes() const {
    QStringList out;
    for (Mode m : enumValues<Mode>()) {
        // These are the names that DashboardFacade::changeMode() turns back into values.
        out << enumNameQ(m);
    }
    return out;
}

QStringList SwitchSettingsModel::tunStacks() const {
    QStringList out;
    for (TunStack s : enumValues<TunStack>()) {
        // Likewise, these are the names that setTunStack() of the facade accepts.
        out << enumNameQ(s);
    }
    return out;
}

namespace {

// Keeps one field of a container in a member and announces it when the selection changes.
template <typename V, typename S, typename Select>
Subscription follow(Root& root, const state::Provider<V>& p, Select select, S& member,
                    SwitchSettingsModel* model, void (SwitchSettingsModel::*changed)()) {
    // The initial value is stored without a signal; announceAll() covers it.
    member = select(root.read(p));
    return root.listenSelect(
        p, select,
        std::function<void(const S*, const S&)>([&member, model, changed](const S*, const S& next) {
            // Stored before the signal, so that a handler reading the property gets the new value.
            member = next;
            emit(model->*changed)();
        }));
}

} // namespace

// Each field has its own selection, even where several come from the same container, so changing
// the mode does not announce the tun switch or its stack.
void SwitchSettingsModel::bind(Root& root, std::vector<Subscription>& subscriptions) {
    subscriptions.push_back(follow(
        root, state::patchKestrixConfigProvider, [](const KestrixConfig& c) { return enumNameQ(c.mode); },
        m_mode, this, &SwitchSettingsModel::modeChanged));
    subscriptions.push_back(follow(
        root, state::patchKestrixConfigProvider, [](const KestrixConfig& c) { return c.tun.enable; },
        m_tunEnable, this, &SwitchSettingsModel::tunEnableChanged));
    subscriptions.push_back(follow(
        root, state::patchKestrixConfigProvider,
        [](const KestrixConfig& c) { return enumNameQ(c.tun.stack); }, m_tunStack, this,
        &SwitchSettingsModel::tunStackChanged));
    subscriptions.push_back(follow(
        root, state::networkSettingProvider, [](const NetworkProps& p) { return p.systemProxy; },
        m_systemProxy, this, &SwitchSettingsModel::systemProxyChanged));
    subscriptions.push_back(follow(
        root, state::networkSettingProvider, [](const NetworkProps& p) { return p.bypassDomain; },
        m_bypassDomain, this, &SwitchSettingsModel::bypassDomainChanged));
}

void SwitchSettingsModel::announceAll() {
    emit modeChanged();
    emit tunEnableChanged();
    emit tunStackChanged();
    emit systemProxyChanged();
    emit bypassDomainChanged();
}

} // namespace varnel::ui
