/*
 * Turns the tray state into an icon, a tooltip and a context menu, and hands them to the tray
 * service. Tray::update drives it: buildTrayMenu makes the items, with labels from the text lookup
 * and actions that call back into TrayActions or Tray::copyEnv. A menu is a snapshot, so a new
 * state, text lookup or set of actions shows only after the next update.
 */
#include "platform/tray.h"

#include <QHash>

#include <atomic>

namespace varnel::platform {

namespace {

// Counts from 1 and goes on across rebuilt menus, so an item of a new menu does not share an id
// with one of the menu before it. The counter is atomic, so callers on different threads get
// different ids.
int nextMenuItemId() {
    static std::atomic<int> counter{0};
    return ++counter;
}

} // namespace

QString englishTrayText(const QString& key) {
    static const QHash<QString, QString> texts{
        {QStringLiteral("show"), QStringLiteral("Show")},
        {QStringLiteral("start"), QStringLiteral("Start")},
        {QStringLiteral("stop"), QStringLiteral("Stop")},
        {QStringLiteral("rule"), QStringLiteral("Rule")},
        {QStringLiteral("global"), QStringLiteral("Global")},
        {QStringLiteral("direct"), QStringLiteral("Direct")},
        {QStringLiteral("tun"), QStringLiteral("TUN")},
        {QStringLiteral("systemProxy"), QStringLiteral("System proxy")},
        {QStringLiteral("autoLaunch"), QStringLiteral("Auto launch")},
        {QStringLiteral("copyEnvVar"), QStringLiteral("Copying environment variables")},
        {QStringLiteral("exit"), QStringLiteral("Exit")},
    };
    // An unknown key comes back as its own text, so a missing entry shows the key, not a blank
    // label.
    return texts.value(key, key);
}

QString trayIconAssetFor(bool started) {
    return started ? QStringLiteral("assets/images/icon_red.ico")
                   : QStringLiteral("assets/images/icon_black.ico");
}

QString proxyEnvText(int port) {
    return QStringLiteral("set $env:all_proxy=http://127.0.0.1:") + QString::number(port);
}

// The items keep a reference to actions, which must outlive them, but their own copy of copyEnv.
std::vector<TrayMenuItem> buildTrayMenu(const TrayMenuState& state, TrayActions& actions,
                                        const std::function<void(int port)>& copyEnv,
                                        const TextLookup& text) {
    const TextLookup lookup = text ? text : TextLookup(&englishTrayText);
    std::vector<TrayMenuItem> items;
    // The label is looked up here, once, and stored as text in the item.
    auto item = [&](TrayMenuItem::Kind kind, const QString& key, bool checked, std::function<void()> action) {
        TrayMenuItem entry;
        entry.id = nextMenuItemId();
        entry.kind = kind;
        entry.key = key;
        entry.label = lookup(key);
        entry.checked = checked;
        entry.action = std::move(action);
        items.push_back(std::move(entry));
    };
    auto separator = [&] {
        TrayMenuItem entry;
        entry.id = nextMenuItemId();
        entry.kind = TrayMenuItem::Kind::separator;
        entry.disabled = true;
        items.push_back(std::move(entry));
    };
    using Kind = TrayMenuItem::Kind;

    item(Kind::normal, QStringLiteral("show"), false, [&actions] { actions.show(); });
    // Always unchecked: the label says what choosing it does.
    item(Kind::checkbox, state.isStart ? QStringLiteral("stop") : QStringLiteral("start"), false,
         [&actions] { actions.updateStart(); });
    separator();
    // The mode's name doubles as the message key, so a mode needs a text under exactly that name.
    // The item equal to state.mode is the checked one.
    for (const Mode mode : enumValues<Mode>()) {
        item(Kind::checkbox, QString::fromLatin1(enumName(mode).data(), qsizetype(enumName(mode).size())),
             mode == state.mode, [&actions, mode] { actions.changeMode(mode); });
    }
    separator();
    // The closing separator belongs to the block: while stopped, the one above already divides the
    // modes from auto launch.
    if (state.isStart) {
        item(Kind::checkbox, QStringLiteral("tun"), state.tunEnable, [&actions] { actions.updateTun(); });
        item(Kind::checkbox, QStringLiteral("systemProxy"), state.systemProxy,
             [&actions] { actions.updateSystemProxy(); });
        separator();
    }
    item(Kind::checkbox, QStringLiteral("autoLaunch"), state.autoLaunch,
         [&actions] { actions.updateAutoLaunch(); });
    // The port is fixed when the menu is built; a later port needs a new menu.
    const int port = state.port;
    item(Kind::normal, QStringLiteral("copyEnvVar"), false, [copyEnv, port] { copyEnv(port); });
    separator();
    item(Kind::normal, QStringLiteral("exit"), false, [&actions] { actions.handleExit(); });
    return items;
}

namespace {
class NoTrayActions : public TrayActions {
public:
    void show() override {}
    void updateStart() override {}
    void changeMode(Mode) override {}
    void updateTun() override {}
    void updateSystemProxy() override {}
    void updateAutoLaunch() override {}
    void handleExit() override {}
};
} // namespace

Tray::Tray(TrayService& service, TrayActions* actions, ClipboardWriter clipboard, TextLookup text)
    : m_service(service)
    , m_actions(actions)
    , m_clipboard(std::move(clipboard))
    , m_text(text ? std::move(text) : TextLookup(&englishTrayText)) {}

QCoro::Task<void> Tray::update(TrayMenuState state) {
    m_service.setIcon(trayIconAssetFor(state.isStart));
    m_service.setToolTip(kTrayToolTip);
    // Static because the menu's actions refer to it long after this call has returned.
    static NoTrayActions noActions;
    TrayActions& actions = m_actions ? *m_actions : noActions;
    // The copy item captures this Tray, so the Tray must outlive the menu held by the service.
    m_service.setContextMenu(buildTrayMenu(
        state, actions, [this](int port) { copyEnv(port); }, m_text));
    updateTrayTitle(state.showTrayTitle);
    co_return;
}

void Tray::setTextLookup(TextLookup text) {
    // An empty lookup falls back to the English texts, as in the constructor, so m_text can be
    // called at any time.
    m_text = text ? std::move(text) : TextLookup(&englishTrayText);
}

void Tray::destroy() {
    m_service.destroy();
}

void Tray::copyEnv(int port) {
    // Without a clipboard writer the copy item does nothing.
    if (m_clipboard) {
        m_clipboard(proxyEnvText(port));
    }
}

} // namespace varnel::platform
