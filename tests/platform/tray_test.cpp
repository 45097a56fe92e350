/*
 * Checks the tray menu at two levels. The menu builder is called directly with a state, and its
 * items are flattened to short strings for comparison. The tray object is driven through a
 * recording service whose log shows the order of its calls. Both recorders append to a string
 * list, so one equality check covers which calls were made, with what arguments and in what order.
 * The clipboard case needs a QGuiApplication to exist, since it goes through Qt's clipboard.
 */
#include "test_support.h"

#include "platform/tray.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::platform;
using varnel::test::runTask;

namespace {

class RecordingActions : public TrayActions {
public:
    QStringList calls;
    void show() override { calls << "show"; }
    void updateStart() override { calls << "updateStart"; }
    void changeMode(Mode mode) override { calls << "changeMode(" + toQString(mode) + ")"; }
    void updateTun() override { calls << "updateTun"; }
    void updateSystemProxy() override { calls << "updateSystemProxy"; }
    void updateAutoLaunch() override { calls << "updateAutoLaunch"; }
    void handleExit() override { calls << "handleExit"; }
};

class RecordingTrayService : public TrayService {
public:
    QStringList calls;
    // Holds the menu from the latest update only, with its actions still callable, so a test can
    // choose an item after the update has finished.
    std::vector<TrayMenuItem> menu;
    void setIcon(const QString& asset) override { calls << "icon " + asset; }
    void setToolTip(const QString& text) override { calls << "tooltip " + text; }
    void setContextMenu(std::vector<TrayMenuItem> items) override {
        calls << "menu";
        menu = std::move(items);
    }
    // Leaves no trace in calls, so a popup would not show up in the order checks.
    void popUpContextMenu() override {}
    void destroy() override { calls << "destroy"; }
};

// "kind:key[:x]" per item, x marking a checked item; "-" for a separator.
QStringList describe(const std::vector<TrayMenuItem>& items) {
    QStringList out;
    for (const auto& item : items) {
        if (item.kind == TrayMenuItem::Kind::separator) {
            out << "-";
            // EXPECT rather than ASSERT lets the loop go on after a failure, so the caller still
            // gets the full list to compare.
            EXPECT_TRUE(item.disabled);
            EXPECT_TRUE(item.label.isEmpty());
            continue;
        }
        EXPECT_FALSE(item.disabled) << item.key.toStdString();
        const QString kind = item.kind == TrayMenuItem::Kind::checkbox ? "check" : "normal";
        // The mark is added for normal items too, so a normal item that was wrongly checked would
        // break the comparison.
        out << kind + ":" + item.key + (item.checked ? ":x" : "");
    }
    return out;
}

} // namespace

TEST(TrayMenu, StoppedHasElevenItemsAndNoTunOrSystemProxy) {
    RecordingActions actions;
    TrayMenuState state;
    state.mode = Mode::global;
    state.autoLaunch = true;
    state.tunEnable = true; // not shown while stopped
    // Eleven is the fourteen items of the started menu less tun, systemProxy and one separator.
    const auto items = buildTrayMenu(state, actions, [](int) {}, {});
    EXPECT_EQ(describe(items),
              QStringList({"normal:show", "check:start", "-", "check:rule", "check:global:x", "check:direct",
                           "-", "check:autoLaunch:x", "normal:copyEnvVar", "-", "normal:exit"}));
}

TEST(TrayMenu, StartedHasFourteenItemsWithChecksFromTheState) {
    RecordingActions actions;
    TrayMenuState state;
    state.isStart = true;
    state.mode = Mode::direct;
    state.tunEnable = true;
    // The item must still appear, only without its mark: isStart decides whether it is present,
    // this flag whether it is checked.
    state.systemProxy = false;
    const auto items = buildTrayMenu(state, actions, [](int) {}, {});
    EXPECT_EQ(describe(items), QStringList({"normal:show", "check:stop", "-", "check:rule", "check:global",
                                            "check:direct:x", "-", "check:tun:x", "check:systemProxy", "-",
                                            "check:autoLaunch", "normal:copyEnvVar", "-", "normal:exit"}));
    // English labels by default; a catalogue lookup replaces them.
    EXPECT_EQ(items[1].label, "Stop");
    // Separators count in the index: with those at 2 and 6, systemProxy lands at 8.
    EXPECT_EQ(items[8].label, "System proxy");
    EXPECT_EQ(items[11].label, "Copying environment variables");
    const auto translated = buildTrayMenu(
        state, actions, [](int) {}, [](const QString& key) { return "T:" + key; });
    EXPECT_EQ(translated[4].label, "T:global");
}

TEST(TrayMenu, ItemsCallTheirActionsAndIdsAreFreshOnEveryBuild) {
    RecordingActions actions;
    TrayMenuState state;
    state.isStart = true;
    state.port = 7890;
    QList<int> copiedPorts;
    auto items = buildTrayMenu(state, actions, [&](int port) { copiedPorts << port; }, {});
    for (auto& item : items) {
        // Skips items that carry no action. Of the fourteen items, four are separators; the other
        // ten give nine recorded calls and one copied port.
        if (item.action) {
            item.action();
        }
    }
    EXPECT_EQ(actions.calls, QStringList({"show", "updateStart", "changeMode(Mode.rule)",
                                          "changeMode(Mode.global)", "changeMode(Mode.direct)", "updateTun",
                                          "updateSystemProxy", "updateAutoLaunch", "handleExit"}));
    // Copying goes to the callback with the port from the state, which is why it is missing from
    // the actions list above.
    EXPECT_EQ(copiedPorts, QList<int>({7890}));
    // The start item stays unchecked after being chosen: only a new state changes the menu.
    EXPECT_FALSE(items[1].checked);

    const auto again = buildTrayMenu(state, actions, [](int) {}, {});
    QSet<int> ids;
    for (const auto& item : items) {
        ids.insert(item.id);
    }
    for (const auto& item : again) {
        ids.insert(item.id);
    }
    // Two menus of 14 items give 28 only if no id repeats, separators included, because the set
    // would merge duplicates.
    EXPECT_EQ(ids.size(), 28);
}

TEST(Tray, UpdateSetsIconThenTooltipThenMenu) {
    RecordingActions actions;
    RecordingTrayService service;
    Tray tray(service, &actions, [](const QString&) {});
    TrayMenuState state;
    state.isStart = true;
    ASSERT_TRUE(runTask(tray.update(state)));
    // The second pass covers the other icon and leaves the stopped menu as the last one recorded.
    state.isStart = false;
    ASSERT_TRUE(runTask(tray.update(state)));
    tray.destroy();
    EXPECT_EQ(service.calls,
              QStringList({"icon " + trayIconAssetFor(true), "tooltip Varnel", "menu",
                           "icon " + trayIconAssetFor(false), "tooltip Varnel", "menu", "destroy"}));
    EXPECT_NE(trayIconAssetFor(true), trayIconAssetFor(false));
    EXPECT_TRUE(trayIconAssetFor(true).contains("red"));
    EXPECT_EQ(service.menu.size(), 11u);
}

TEST(Tray, CopyEnvPutsTheProxySettingOnTheClipboard) {
    RecordingActions actions;
    RecordingTrayService service;
    Tray tray(service, &actions, [](const QString& text) { QGuiApplication::clipboard()->setText(text); });
    TrayMenuState state;
    state.port = 7890;
    // Must run before the loop, as it is the update that fills service.menu.
    ASSERT_TRUE(runTask(tray.update(state)));
    for (auto& item : service.menu) {
        if (item.key == "copyEnvVar") {
            item.action();
        }
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "set $env:all_proxy=http://127.0.0.1:7890");
    // Choosing the copy item must not reach TrayActions; the text goes only through the function
    // given to the tray.
    EXPECT_TRUE(actions.calls.isEmpty());
}
