/*
 * Keeps its own copies of the groups, the stored selections, the delays and the settings' test
 * URL, and answers the cards' questions from them. Each listener replaces its copy at once and
 * then calls scheduleChanged, so a reader that asks before the signal goes out already gets the
 * new values. resolve follows the selections from a name to the proxy in use and remembers the
 * answer; delayOf and descOf build on it, while selectedNameOf and storedNameOf look at a single
 * group. Remembered answers depend on groups and selections alone, so a change of either empties
 * them.
 */
#include "ui/app/proxies/proxy_card_source.h"

#include <QSet>
#include <QTimer>

#include <algorithm>
#include <map>

#include "l10n/app_localizations.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"

namespace varnel::ui {

namespace {
// The fixed delay colours: red for a failed test, green for a quick proxy, amber for a slow one.
constexpr QRgb kFailedColor = 0xFFF44336;
constexpr QRgb kFastColor = 0xFF4CAF50;
constexpr QRgb kSlowColor = 0xFFC57F0A;
constexpr qint64 kSlowFrom = 600;

// A missing URL and a blank one both come out empty, so delayOf needs a single isEmpty check for
// each candidate.
QString trimmedOrEmpty(const std::optional<QString>& text) {
    return text ? text->trimmed() : QString();
}

// The length is passed along because a string_view need not end in a null character.
bool isGroupTypeName(const QString& type) {
    const auto& names = GroupTypeExtension::valueList();
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) {
        return type == QLatin1String(n.data(), static_cast<qsizetype>(n.size()));
    });
}
} // namespace

DelayView delayView(std::optional<qint64> delay) {
    if (!delay) {
        return {};
    }
    if (*delay == 0) {
        return DelayView{.kind = DelayKind::testing, .text = {}, .color = {}};
    }
    if (*delay < 0) {
        return DelayView{.kind = DelayKind::failed,
                         .text = appLocalizations().localeName().startsWith(QLatin1String("zh"))
                                     ? QStringLiteral("超时")
                                     : QStringLiteral("Timeout"),
                         .color = QColor(kFailedColor)};
    }
    // The limit itself counts as slow: 599 gives "599 ms" in green, 600 gives "600 ms" in amber.
    const bool slow = *delay >= kSlowFrom;
    return DelayView{.kind = slow ? DelayKind::slow : DelayKind::fast,
                     .text = QString::number(*delay) + QStringLiteral(" ms"),
                     .color = QColor(slow ? kSlowColor : kFastColor)};
}

QString delayKindName(DelayKind kind) {
    switch (kind) {
    case DelayKind::untested:
        return QStringLiteral("untested");
    case DelayKind::testing:
        return QStringLiteral("testing");
    case DelayKind::failed:
        return QStringLiteral("failed");
    case DelayKind::fast:
        return QStringLiteral("fast");
    case DelayKind::slow:
        return QStringLiteral("slow");
    }
    return {};
}

ProxyCardSource::ProxyCardSource(state::Root& root, QObject* parent) : QObject(parent), m_root(root) {
    // Captures only this, so the groups listener can keep a copy of the lambda after the
    // constructor has returned. m_groupIndex holds positions in m_groups, which is why the two are
    // always replaced together.
    auto setGroups = [this](const QList<Group>& groups) {
        m_groups = groups;
        m_groupIndex.clear();
        m_groupIndex.reserve(m_groups.size());
        for (qsizetype i = 0; i < m_groups.size(); ++i) {
            m_groupIndex.insert(m_groups.at(i).name, i); // a later group of the same name never wins
        }
        m_resolved.clear();
    };
    // The copies are filled before any listener is registered, so a card can be answered right
    // after construction.
    setGroups(root.read(state::groupsProvider));
    m_selected = root.read(state::selectedMapProvider);
    m_delays = root.read(state::delayDataSourceProvider);
    m_defaultTestUrl = root.read(state::appSettingProvider).testUrl;

    m_subscriptions.push_back(root.listen<QList<Group>>(
        state::groupsProvider, [this, setGroups](const QList<Group>*, const QList<Group>& g) {
            setGroups(g);
            scheduleChanged();
        }));
    m_subscriptions.push_back(
        root.listen<TextMap>(state::selectedMapProvider, [this](const TextMap*, const TextMap& m) {
            m_selected = m;
            // A new selection can redirect any chain that passes through its group, so all
            // remembered answers go, not just that group's.
            m_resolved.clear();
            scheduleChanged();
        }));
    m_subscriptions.push_back(
        root.listen<DelayMap>(state::delayDataSourceProvider, [this](const DelayMap*, const DelayMap& m) {
            // m_resolved stays, since following a chain never reads the delays. A running delay
            // test therefore doesn't make the cards walk their chains again.
            m_delays = m;
            scheduleChanged();
        }));
    m_subscriptions.push_back(root.listenSelect(
        state::appSettingProvider, [](const AppSettingProps& p) { return p.testUrl; },
        std::function<void(const QString*, const QString&)>([this](const QString*, const QString& url) {
            m_defaultTestUrl = url;
            scheduleChanged();
        })));
}

ProxyCardSource::~ProxyCardSource() = default;

std::shared_ptr<ProxyCardSource> ProxyCardSource::of(state::Root& root) {
    // Weak pointers keep the map from holding a source alive: once the last model lets go, lock
    // returns null and the next request makes a new source in the same slot.
    static std::map<state::Root*, std::weak_ptr<ProxyCardSource>> sources;
    auto& slot = sources[&root];
    if (auto existing = slot.lock()) {
        return existing;
    }
    // Made without a QObject parent, so the shared pointers are its only owners.
    auto made = std::make_shared<ProxyCardSource>(root);
    slot = made;
    // A root that goes away takes its entry along (its address may be reused by the next one).
    QObject::connect(&root, &QObject::destroyed, [key = &root] { sources.erase(key); });
    return made;
}

// Gathers changes: if groups, selections and delays all change in one turn, the first call starts
// the timer, the other two return early and one signal follows.
void ProxyCardSource::scheduleChanged() {
    if (m_pending) {
        return;
    }
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so a change caused by one of its receivers schedules another
        // round instead of being dropped.
        m_pending = false;
        emit changed();
    });
}

// Example: A selects B, B selects the plain proxy P. The name goes A, B, P and testUrl ends as
// B's, the last group passed; P is no group, so the loop stops there. If B selected A instead, the
// second visit to A would end the loop with A as the name. An empty name skips the loop and comes
// back unchanged.
SelectedProxyState ProxyCardSource::resolve(const QString& name) const {
    auto it = m_resolved.constFind(name);
    if (it != m_resolved.constEnd()) {
        return *it;
    }
    // The chain of selections as computeRealSelectedProxyState follows it, against this source's
    // index of the groups (built once per change of the groups, not once per card); a chain that
    // comes back to a group already passed stops there.
    SelectedProxyState state{.proxyName = name};
    QSet<QString> passed;
    while (!state.proxyName.isEmpty()) {
        SelectedProxyState next = state;
        next.group = true;
        const auto index = m_groupIndex.constFind(next.proxyName);
        if (index == m_groupIndex.constEnd() || passed.contains(next.proxyName)) {
            state = std::move(next);
            break;
        }
        const Group& group = m_groups.at(*index);
        passed.insert(group.name);
        const QString selected =
            group.getCurrentSelectedName(m_selected.value(group.name).value_or(QString()));
        // A group without a selection ends the chain as its own result, with the test URL of the
        // group before it, if there was one.
        if (selected.isEmpty()) {
            state = std::move(next);
            break;
        }
        next.proxyName = selected;
        next.testUrl = group.testUrl;
        state = std::move(next);
    }
    m_resolved.insert(name, state);
    return state;
}

std::optional<qint64> ProxyCardSource::delayOf(const QString& memberName,
                                               const std::optional<QString>& testUrl) const {
    // The lookup uses the proxy at the end of the chain, so a card for a group shows the delay of
    // the proxy that group leads to.
    const SelectedProxyState real = resolve(memberName);
    // Tests store their results under the trimmed URL, so the card reads it the same way.
    QString url = trimmedOrEmpty(real.testUrl);
    if (url.isEmpty()) {
        url = trimmedOrEmpty(testUrl);
    }
    if (url.isEmpty()) {
        url = m_defaultTestUrl.trimmed();
    }
    // Delays are stored in two levels, URL first and proxy name second. Only the chosen URL is
    // searched: a result under another URL doesn't count, and the card reads as untested.
    const auto byUrl = m_delays.constFind(url);
    if (byUrl == m_delays.constEnd()) {
        return std::nullopt;
    }
    const auto byName = byUrl->constFind(real.proxyName);
    return byName == byUrl->constEnd() ? std::nullopt : *byName;
}

QString ProxyCardSource::descOf(const Proxy& member) const {
    // Both checks are needed: the type must be a group type and the name a known group, otherwise
    // the plain type is shown.
    if (isGroupTypeName(member.type) && m_groupIndex.contains(member.name)) {
        const SelectedProxyState real = resolve(member.name);
        return member.type + u'(' + (real.proxyName.isEmpty() ? QStringLiteral("*") : real.proxyName) + u')';
    }
    return member.type;
}

std::optional<QString> ProxyCardSource::selectedNameOf(const QString& groupName) const {
    const auto it = m_groupIndex.constFind(groupName);
    if (it == m_groupIndex.constEnd()) {
        return std::nullopt;
    }
    // An existing group without a selection gives an empty string, which differs from the missing
    // value returned for an unknown group.
    return m_groups.at(*it).getCurrentSelectedName(m_selected.value(groupName).value_or(QString()));
}

std::optional<QString> ProxyCardSource::storedNameOf(const QString& groupName) const {
    return m_selected.value(groupName);
}

} // namespace varnel::ui
