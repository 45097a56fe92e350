// The tools screens' controller operations, facade and view models on the stand-in core in a temporary
// home: the application switches (each one field, saved), the theme colours (add, delete and reset
// with their questions), hotkey confirmations, the backup page's sequences to a file and to a real
// WebDAV server with their restores, the WebDAV account, and the guarded update check.

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "../app/app_test_support.h"
#include "app/managers/view_managers.h"
#include "auth/remote_config.h"
#include "bridge/http/request.h"
#include "l10n/app_localizations.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "ui/app/tools/tools_facade.h"
#include "ui/app/tools/tools_view_models.h"
#include "webdav_server.h"

using namespace varnel;
using namespace varnel::test;
using namespace varnel::ui;
using namespace std::chrono_literals;

namespace {

class ToolsRigTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
    }
    // A member rather than a local of SetUp: it exists before the test body starts and is
    // destroyed after the body's own objects, so the short timings cover the whole life of each
    // rig, its teardown included.
    ScopedTimings timingsScope{fastAppTimings()};
};

// The newest notice is the last in the list. With nothing shown it gives an empty string, because
// constLast must not be called on an empty list; a comparison with an expected text then fails
// instead of crashing.
QString lastNotice(AppRig& rig) {
    const auto& shown = rig.globalState().messages().shown();
    return shown.isEmpty() ? QString() : shown.constLast().text;
}

// Looks the key up at the time of the call, so the expected text is in whichever language is
// loaded then. A test that loads another language has to load the first one again before it goes
// on comparing.
QString tr(const char* key) {
    return appLocalizations().text(QString::fromLatin1(key));
}

// Returns a copy of the current state. A result kept in a constant is a snapshot from before later
// edits, while a fresh call sees them; the tests below rely on both.
ThemeProps theme(AppRig& rig) {
    return rig.state().read(state::themeSettingProvider);
}

QList<HotKeyAction> hotKeys(AppRig& rig) {
    return rig.state().read(state::hotKeyActionsProvider);
}

HotKeyAction bound(HotAction action, qint64 key, QSet<KeyboardModifier> modifiers) {
    return HotKeyAction{.action = action, .key = key, .modifiers = std::move(modifiers)};
}

} // namespace

// Flips the switches one after the other and compares the whole settings value after each. A
// switch that wrote a second field, or another one's field, fails at its own name.
TEST_F(ToolsRigTest, EachSwitchWritesItsOwnFieldAndTheSettingsAreSaved) {
    AppRig rig;
    // Has to exist before the first switch is flipped and stay alive to the end, since the last
    // check waits for the settings to reach the desktop's saved copy.
    AppStateManager saver(rig.controller(), rig.state());
    const AppSettingProps before = rig.state().read(state::appSettingProvider);
    const char* fields[] = {"minimizeOnExit",   "autoLaunch",          "silentLaunch",
                            "autoRun",          "isAnimateToPage",     "openLogs",
                            "closeConnections", "onlyStatisticsProxy", "autoCheckUpdate"};
    AppSettingProps expected = before;
    // Runs parallel to the names above: entry i of both arrays must mean the same setting. A new
    // switch has to be added to both at the same position, as only the length of the first array
    // bounds the loop.
    bool AppSettingProps::*members[] = {
        &AppSettingProps::minimizeOnExit,   &AppSettingProps::autoLaunch,
        &AppSettingProps::silentLaunch,     &AppSettingProps::autoRun,
        &AppSettingProps::isAnimateToPage,  &AppSettingProps::openLogs,
        &AppSettingProps::closeConnections, &AppSettingProps::onlyStatisticsProxy,
        &AppSettingProps::autoCheckUpdate};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        // The new value is the opposite of the expected one, so each call makes a real change
        // whatever the default is. The flips add up: after the third round the first three fields
        // differ from the start.
        const bool next = !(expected.*members[i]);
        EXPECT_TRUE(rig.controller().setAppSettingSwitch(QString::fromLatin1(fields[i]), next));
        expected.*members[i] = next;
        // Only that field differs: every other setting stays as it was.
        EXPECT_EQ(rig.state().read(state::appSettingProvider), expected) << fields[i];
    }
    // The setter takes only the names it knows as switches. Any other name gives false and leaves
    // the settings alone, also when it names a setting of another type such as the restore
    // strategy.
    EXPECT_FALSE(rig.controller().setAppSettingSwitch(QStringLiteral("showLabel"), true));
    EXPECT_FALSE(rig.controller().setAppSettingSwitch(QStringLiteral("restoreStrategy"), true));
    EXPECT_EQ(rig.state().read(state::appSettingProvider), expected);
    // Polled, because the save need not be finished when the setter returns. The saved copy must
    // equal the sum of all nine flips, not just the last one.
    ASSERT_TRUE(waitUntil([&] { return rig.desktop.lastSaved.appSettingProps == expected; }, 5s));
}

TEST_F(ToolsRigTest, AddingAColourAppendsItOnceAndKeepsTheSelection) {
    AppRig rig;
    rig.ui.rootView = true;
    const ThemeProps start = theme(rig);
    rig.controller().addPrimaryColor(0xFF112233);
    EXPECT_EQ(theme(rig).primaryColors.size(), start.primaryColors.size() + 1);
    EXPECT_EQ(theme(rig).primaryColors.constLast(), 0xFF112233u);
    // Adding a colour does not select it; selecting is a separate call to setPrimaryColor.
    EXPECT_EQ(theme(rig).primaryColor, start.primaryColor);
    // The same colour again, and the selected preset: nothing is added, a short message says so.
    rig.controller().addPrimaryColor(0xFF112233);
    rig.controller().addPrimaryColor(0xFFD8C0C3);
    EXPECT_EQ(theme(rig).primaryColors.count(0xFF112233u), 1);
    EXPECT_EQ(theme(rig).primaryColors.count(0xFFD8C0C3u), 1);
    // Three calls, one new entry: the second was a duplicate of the colour just added and the
    // third a duplicate of a preset.
    EXPECT_EQ(theme(rig).primaryColors.size(), start.primaryColors.size() + 1);
    EXPECT_EQ(lastNotice(rig), appLocalizations().existsTip(tr("colorSchemes")));
}

TEST_F(ToolsRigTest, DeletingAColourAsksAndMovesTheSelection) {
    AppRig rig;
    const QString question = appLocalizations().deleteTip(tr("colorSchemes"));
    // Declined: nothing changes.
    rig.ui.answer = false;
    // The fallback is the opposite of what is expected. If the task yields no value,
    // value_or(true) makes this check fail, and value_or(false) does the same for the EXPECT_TRUE
    // checks further down.
    EXPECT_FALSE(runTask(rig.controller().deletePrimaryColor(0xFFD8C0C3)).value_or(true));
    EXPECT_EQ(theme(rig), defaultThemeProps());
    ASSERT_EQ(rig.ui.dialogs.size(), 1u);
    EXPECT_EQ(rig.ui.dialogs.back().message, question);
    // No answer at all counts as a refusal, just like a No.
    rig.ui.answer = std::nullopt;
    EXPECT_FALSE(runTask(rig.controller().deletePrimaryColor(0xFFD8C0C3)).value_or(true));
    EXPECT_EQ(theme(rig), defaultThemeProps());

    rig.ui.answer = true;
    // The selected colour goes: the first preset is selected when it is still listed...
    rig.controller().setPrimaryColor(0xFF795548);
    EXPECT_TRUE(runTask(rig.controller().deletePrimaryColor(0xFF795548)).value_or(false));
    EXPECT_FALSE(theme(rig).primaryColors.contains(0xFF795548u));
    EXPECT_EQ(theme(rig).primaryColor, std::optional<quint32>(0xFFD8C0C3u));
    // ...and the system colour once it is gone too.
    EXPECT_TRUE(runTask(rig.controller().deletePrimaryColor(0xFFD8C0C3)).value_or(false));
    // The preset used as the fallback was deleted one step earlier, so deleting this selected
    // colour leaves nothing to fall back to and the selection becomes empty, which stands for the
    // system colour.
    rig.controller().setPrimaryColor(0xFF03A9F4);
    EXPECT_TRUE(runTask(rig.controller().deletePrimaryColor(0xFF03A9F4)).value_or(false));
    EXPECT_EQ(theme(rig).primaryColor, std::nullopt);
    // Another colour's deletion leaves the selection alone.
    rig.controller().setPrimaryColor(0xFF665390);
    // True although the selection does not move: the result tells whether a colour was removed,
    // not whether the selected one was.
    EXPECT_TRUE(runTask(rig.controller().deletePrimaryColor(0xFFFFFF00)).value_or(false));
    EXPECT_EQ(theme(rig).primaryColor, std::optional<quint32>(0xFF665390u));
    // A colour not in the list: asked, nothing removed.
    EXPECT_FALSE(runTask(rig.controller().deletePrimaryColor(0xFF000001)).value_or(true));
}

// Edits the colour fields together with the mode, pure black and the text scale, then checks after
// the reset that the first group is back at its defaults and the second still holds the edited
// values.
TEST_F(ToolsRigTest, ResetAsksAndRestoresOnlyTheColourFields) {
    AppRig rig;
    rig.controller().setThemeMode(ThemeMode::light);
    rig.controller().setPureBlack(true);
    rig.controller().setTextScaleEnabled(true);
    rig.controller().setTextScale(1.3);
    rig.controller().setSchemeVariant(SchemeVariant::rainbow);
    // Both the selection and the list have to differ from the defaults before the reset, or the
    // checks on them would prove nothing. Adding the next colour leaves this empty selection as it
    // is.
    rig.controller().setPrimaryColor(std::nullopt);
    rig.controller().addPrimaryColor(0xFF445566);
    const ThemeProps edited = theme(rig);
    rig.ui.answer = false;
    EXPECT_FALSE(runTask(rig.controller().resetThemeColors()).value_or(true));
    // A declined question must leave the whole theme equal to the edited one, including the scheme
    // variant and the added colour.
    EXPECT_EQ(theme(rig), edited);
    EXPECT_EQ(rig.ui.dialogs.back().message, tr("resetTip"));
    rig.ui.answer = true;
    EXPECT_TRUE(runTask(rig.controller().resetThemeColors()).value_or(false));
    const ThemeProps reset = theme(rig);
    EXPECT_EQ(reset.primaryColor, defaultThemeProps().primaryColor);
    EXPECT_EQ(reset.primaryColors, defaultThemeProps().primaryColors);
    EXPECT_EQ(reset.schemeVariant, SchemeVariant::content);
    EXPECT_EQ(reset.themeMode, ThemeMode::light);
    EXPECT_TRUE(reset.pureBlack);
    EXPECT_EQ(reset.textScale, (TextScale{.enable = true, .scale = 1.3}));
    // The slider's range holds whatever comes in.
    rig.controller().setTextScale(3.0);
    // Values outside the range are moved to its nearer end, not refused: 3.0 is stored as 1.4 and
    // 0.1 as 0.8. The 1.3 set earlier lies inside and was kept as given.
    EXPECT_DOUBLE_EQ(theme(rig).textScale.scale, 1.4);
    rig.controller().setTextScale(0.1);
    EXPECT_DOUBLE_EQ(theme(rig).textScale.scale, 0.8);
}

TEST_F(ToolsRigTest, HotKeyConfirmations) {
    AppRig rig;
    using M = KeyboardModifier;
    using R = AppController::HotKeyConfirm;
    // The last two are themselves modifier keys. They are put in the key field below to show that
    // such a key does not complete a combination, even with a modifier beside it.
    constexpr qint64 kA = 0x70004, kB = 0x70005, kCtrl = 0x700E0, kAlt = 0x700E2;
    AppController& c = rig.controller();

    // Incomplete: no key, a key without modifier, a lone modifier key, modifiers alone (CTRL+ALT).
    EXPECT_EQ(
        c.confirmHotKey(HotKeyAction{.action = HotAction::start, .key = std::nullopt, .modifiers = {M::alt}}),
        R::incomplete);
    EXPECT_EQ(c.confirmHotKey(bound(HotAction::start, kA, {})), R::incomplete);
    EXPECT_EQ(c.confirmHotKey(bound(HotAction::start, kCtrl, {})), R::incomplete);
    // This one has both a key and a modifier and is still incomplete, because the key is Alt. A
    // binding needs at least one modifier and a key that is not a modifier.
    EXPECT_EQ(c.confirmHotKey(bound(HotAction::start, kAlt, {M::control})), R::incomplete);
    EXPECT_TRUE(hotKeys(rig).isEmpty());
    // The result comes back at once while the dialog may open later, so the count is polled. Each
    // of the four refusals above must have opened its own dialog.
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() == 4; }, 10s));
    EXPECT_EQ(rig.ui.dialogs.back().message, tr("inputCorrectHotkey"));
    EXPECT_EQ(rig.ui.dialogs.back().title, tr("tip"));

    EXPECT_EQ(c.confirmHotKey(bound(HotAction::start, kA, {M::control})), R::stored);
    EXPECT_EQ(c.confirmHotKey(bound(HotAction::tun, kB, {M::alt, M::shift})), R::stored);
    // Bindings stand in the order in which their actions were first stored; the checks by position
    // further down depend on it.
    EXPECT_EQ(hotKeys(rig), (QList<HotKeyAction>{bound(HotAction::start, kA, {M::control}),
                                                 bound(HotAction::tun, kB, {M::alt, M::shift})}));
    // Confirming a row's own binding unchanged is no conflict with itself, and stores nothing.
    const std::size_t dialogs = rig.ui.dialogs.size();
    EXPECT_EQ(c.confirmHotKey(bound(HotAction::start, kA, {M::control})), R::unchanged);
    // The set's order does not count.
    EXPECT_EQ(c.confirmHotKey(bound(HotAction::tun, kB, {M::shift, M::alt})), R::unchanged);
    // Gives a dialog that was opened by mistake time to appear. Compared at once, the count could
    // be right only because the dialog had not come up yet.
    spin(50ms);
    EXPECT_EQ(rig.ui.dialogs.size(), dialogs);
    // Another action's combination is a conflict; the old binding stays.
    EXPECT_EQ(c.confirmHotKey(bound(HotAction::view, kA, {M::control})), R::conflict);
    // The combination belongs to tun, given here in the other order. Only the action's own row is
    // left out of the comparison, so a start that already has a binding still collides with
    // another row.
    EXPECT_EQ(c.confirmHotKey(bound(HotAction::start, kB, {M::shift, M::alt})), R::conflict);
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() == dialogs + 2; }, 10s));
    EXPECT_EQ(rig.ui.dialogs.back().message, tr("hotkeyConflict"));
    EXPECT_EQ(hotKeys(rig).size(), 2);
    EXPECT_EQ(hotKeys(rig).first(), bound(HotAction::start, kA, {M::control}));
    // A new combination replaces the action's binding in place.
    EXPECT_EQ(c.confirmHotKey(bound(HotAction::start, kA, {M::control, M::shift})), R::stored);
    EXPECT_EQ(hotKeys(rig).first(), bound(HotAction::start, kA, {M::control, M::shift}));
    // Remove: an entry without key, also for an action that had none.
    c.removeHotKey(HotAction::start);
    c.removeHotKey(HotAction::mode);
    const QList<HotKeyAction> list = hotKeys(rig);
    // Removing start empties its entry in place at index 0, tun stays at index 1, and mode, which
    // had no entry, gets an empty one at index 2. Removal therefore never shortens the list here.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0], (HotKeyAction{.action = HotAction::start, .key = std::nullopt, .modifiers = {}}));
    EXPECT_EQ(list[2], (HotKeyAction{.action = HotAction::mode, .key = std::nullopt, .modifiers = {}}));
}

// Goes through the string and QVariant interface of the facade and reads the result from the typed
// state, so each check covers the conversion as well as the write.
TEST_F(ToolsRigTest, FacadeWritesAndRefusesWhatDoesNotFit) {
    AppRig rig;
    // Takes no rig as an argument and yet changes the rig's state, so the rig must exist first.
    // Declared after it, the facade is also destroyed before it.
    ToolsFacade facade;
    EXPECT_TRUE(facade.setAppSwitch(QStringLiteral("autoRun"), true));
    EXPECT_TRUE(rig.state().read(state::appSettingProvider).autoRun);
    facade.setThemeMode(QStringLiteral("system"));
    // An unknown name is ignored and does not fall back to a default: the mode stays at the value
    // set just before.
    facade.setThemeMode(QStringLiteral("sepia"));
    EXPECT_EQ(theme(rig).themeMode, ThemeMode::system);
    // An invalid QVariant stands for "no colour", the system colour, and is not read as the number
    // 0.
    facade.setPrimaryColor(QVariant());
    EXPECT_EQ(theme(rig).primaryColor, std::nullopt);
    facade.setPrimaryColor(double(0xFF03A9F4u));
    EXPECT_EQ(theme(rig).primaryColor, std::optional<quint32>(0xFF03A9F4u));
    facade.setSchemeVariant(QStringLiteral("fruitSalad"));
    EXPECT_EQ(theme(rig).schemeVariant, SchemeVariant::fruitSalad);
    // An answer of the palette: an ARGB number beyond 31 bits arrives as a double and stays exact.
    facade.addPrimaryColor(double(0xFFFEFDFCu));
    EXPECT_EQ(theme(rig).primaryColors.constLast(), 0xFFFEFDFCu);
    // A negative number is no ARGB value. It is dropped, so the colour added before it is still
    // the last in the list.
    facade.addPrimaryColor(-1.0);
    EXPECT_EQ(theme(rig).primaryColors.constLast(), 0xFFFEFDFCu);
    EXPECT_EQ(facade.confirmHotKey(
                  QVariantMap{{"action", "proxy"}, {"key", 0x70004}, {"modifiers", QVariantList{"meta"}}}),
              QStringLiteral("stored"));
    // The same map a second time gives "unchanged", which shows that the map is read into a
    // binding equal to the stored one.
    EXPECT_EQ(facade.confirmHotKey(
                  QVariantMap{{"action", "proxy"}, {"key", 0x70004}, {"modifiers", QVariantList{"meta"}}}),
              QStringLiteral("unchanged"));
    facade.setRestoreStrategy(QStringLiteral("override"));
    EXPECT_EQ(rig.state().read(state::appSettingProvider).restoreStrategy, RestoreStrategy::override);
}

TEST_F(ToolsRigTest, WebDavAccountFileNameAndDeletion) {
    AppRig rig;
    AppController& c = rig.controller();
    // Without an account there is no file name to set.
    EXPECT_FALSE(c.setDavFileName(QStringLiteral("x.zip")));
    c.saveDavSettings(QStringLiteral("https://dav.example.org/dav"), QStringLiteral("alice"),
                      QStringLiteral("pw"));
    // Reads the state anew on every call, so each check below sees the account as the call before
    // it left it.
    auto dav = [&] { return rig.state().read(state::davSettingProvider); };
    ASSERT_TRUE(dav());
    EXPECT_EQ(dav()->fileName, QStringLiteral("backup.zip"));
    EXPECT_TRUE(c.setDavFileName(QStringLiteral("laptop.zip")));
    EXPECT_EQ(dav()->fileName, QStringLiteral("laptop.zip"));
    // Setting the file name replaces that one field; the rest of the account is kept.
    EXPECT_EQ(dav()->password, QStringLiteral("pw"));
    // Refused names change nothing and say why.
    for (const char* name : {"../x.zip", "a/b.zip", "..", "a\\b"}) {
        // A slash, a backslash or ".." is enough for a refusal, so the name cannot lead out of the
        // backup folder. The name stored before the loop must survive each of the four attempts.
        EXPECT_FALSE(c.setDavFileName(QString::fromLatin1(name))) << name;
        EXPECT_EQ(dav()->fileName, QStringLiteral("laptop.zip"));
    }
    EXPECT_EQ(lastNotice(rig), AppController::davFileNameRefusedText());
    // The reason is the catalogue's, in the interface language (it was English in a Chinese window).
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("zh"), QStringLiteral("CN")));
    EXPECT_EQ(AppController::davFileNameRefusedText(), QStringLiteral("文件名不能包含“/”、“\\”或“..”。"));
    // The loaded language is shared by the whole process. Without this, the texts looked up later
    // in this test and in the following ones would come out in Chinese.
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    // An empty name means the default one.
    EXPECT_TRUE(c.setDavFileName(QString()));
    EXPECT_EQ(dav()->fileName, QStringLiteral("backup.zip"));
    // Saving the account again puts the default file name back.
    EXPECT_TRUE(c.setDavFileName(QStringLiteral("laptop.zip")));
    c.saveDavSettings(QStringLiteral("https://dav.example.org/dav"), QStringLiteral("bob"),
                      QStringLiteral("pw2"));
    EXPECT_EQ(dav()->fileName, QStringLiteral("backup.zip"));

    // Delete asks first.
    rig.ui.answer = false;
    EXPECT_FALSE(runTask(c.deleteDavSettings()).value_or(true));
    // Checked before the second call: a declined question must leave the account in place, or the
    // deletion afterwards would have nothing to delete.
    EXPECT_TRUE(dav());
    EXPECT_EQ(rig.ui.dialogs.back().message, appLocalizations().deleteTip(tr("webDAVConfiguration")));
    rig.ui.answer = true;
    EXPECT_TRUE(runTask(c.deleteDavSettings()).value_or(false));
    EXPECT_FALSE(dav());
}

TEST_F(ToolsRigTest, WebDavFormChecksEveryFieldOnSave) {
    AppRig rig;
    WebDavForm form;
    form.load();
    EXPECT_FALSE(form.editing());
    // One submit has to fill the errors of all three fields, not stop at the first empty one.
    EXPECT_FALSE(form.submit());
    EXPECT_EQ(form.uriError(), tr("addressTip"));
    EXPECT_EQ(form.userError(), appLocalizations().emptyTip(tr("account")));
    EXPECT_EQ(form.passwordError(), appLocalizations().emptyTip(tr("password")));
    form.setProperty("uri", QStringLiteral("dav.example.org"));
    form.setProperty("user", QStringLiteral("alice"));
    form.setProperty("password", QStringLiteral("pw"));
    // The address has no scheme. With user and password filled in, this alone refuses the form,
    // and nothing is written to the state.
    EXPECT_FALSE(form.submit());
    EXPECT_FALSE(rig.state().read(state::davSettingProvider));
    form.setProperty("uri", QStringLiteral("https://dav.example.org"));
    EXPECT_TRUE(form.submit());
    // A submit that succeeds also clears the error left by the refused one before it.
    EXPECT_TRUE(form.uriError().isEmpty());
    const auto dav = rig.state().read(state::davSettingProvider);
    ASSERT_TRUE(dav);
    EXPECT_EQ(dav->uri, QStringLiteral("https://dav.example.org"));
    EXPECT_EQ(dav->password, QStringLiteral("pw"));
    // Opened on stored settings: filled from them, Delete offered.
    WebDavForm again;
    // A separate form shows that the values come from the stored settings and not from what was
    // typed into the first one.
    again.load();
    EXPECT_TRUE(again.editing());
    EXPECT_EQ(again.property("user").toString(), QStringLiteral("alice"));
    EXPECT_EQ(again.property("password").toString(), QStringLiteral("pw"));
}

TEST_F(ToolsRigTest, BackupToAFileAndRestoreFromIt) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    AppController& c = rig.controller();
    const QString target = rig.home.file("saved/chosen.zip");
    // The folder has to be there before the backup, since the chosen target lies inside it.
    QDir().mkpath(rig.home.file("saved"));

    // A cancelled save dialog: no message, no archive left behind.
    rig.desktop.saveTarget.clear();
    // The start-up may have opened dialogs of its own, so later checks count from here and not
    // from zero.
    const std::size_t atStart = rig.ui.dialogs.size();
    runTask(c.runLocalBackup(), 30s);
    spin(50ms);
    EXPECT_EQ(rig.ui.dialogs.size(), atStart);
    EXPECT_FALSE(QFile::exists(target));
    // A suggested name proves that the save dialog was really asked for, so the missing file comes
    // from the cancellation and not from a backup that never started.
    ASSERT_FALSE(rig.desktop.suggestedNames.empty());
    EXPECT_TRUE(rig.desktop.suggestedNames.back().startsWith(QStringLiteral("Varnel_backup_")));

    rig.desktop.saveTarget = target;
    runTask(c.runLocalBackup(), 30s);
    ASSERT_TRUE(QFile::exists(target));
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() > atStart; }, 10s));
    EXPECT_EQ(rig.ui.dialogs.back().title, tr("backup"));
    EXPECT_EQ(rig.ui.dialogs.back().message, tr("backupSuccess"));
    // The loading flag may drop a little after the task ends, so it is polled. If it stayed set,
    // the page would keep showing a running operation.
    EXPECT_TRUE(waitUntil(
        [&] { return !rig.state().read(state::loadingProvider(LoadingTag::backup_restore)); }, 10s));

    // Changed after the backup; a restore of everything brings the archive's settings back.
    c.setSchemeVariant(SchemeVariant::neutral);
    // Nothing picked is a cancelled open dialog: the restore ends without touching the settings,
    // so the variant stays neutral.
    rig.desktop.picked.reset();
    runTask(c.runLocalRestore(RestoreOption::all), 30s);
    EXPECT_EQ(theme(rig).schemeVariant, SchemeVariant::neutral);
    rig.desktop.picked = platform::PickedFile{QStringLiteral("chosen.zip"), target, 0, {}};
    runTask(c.runLocalRestore(RestoreOption::all), 30s);
    EXPECT_EQ(theme(rig).schemeVariant, SchemeVariant::content);
    // Waits for the text and not just for a dialog, because the backup's success dialog is already
    // in the list and would satisfy a check for any dialog.
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.back().message == tr("restoreSuccess"); }, 10s));
    EXPECT_EQ(rig.ui.dialogs.back().title, tr("restore"));
    // The user's file stays where it was.
    EXPECT_TRUE(QFile::exists(target));

    // "Configuration files only" keeps the current settings.
    c.setSchemeVariant(SchemeVariant::neutral);
    // The picked file is still the archive from above, which holds the variant content. That
    // neutral stays shows the settings in it were skipped.
    runTask(c.runLocalRestore(RestoreOption::onlyProfiles), 30s);
    EXPECT_EQ(theme(rig).schemeVariant, SchemeVariant::neutral);

    // A file that is no archive: the failure dialog titled "Restore", no success message.
    writeFile(rig.home.file("saved/not-a-zip.zip"), "plain text");
    rig.desktop.picked =
        platform::PickedFile{QStringLiteral("not-a-zip.zip"), rig.home.file("saved/not-a-zip.zip"), 0, {}};
    const std::size_t before = rig.ui.dialogs.size();
    runTask(c.runLocalRestore(RestoreOption::all), 30s);
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() == before + 1; }, 10s));
    EXPECT_EQ(rig.ui.dialogs.back().title, tr("restore"));
    EXPECT_NE(rig.ui.dialogs.back().message, tr("restoreSuccess"));
    // Keeps the event loop running after the failure dialog, so that a success message or a second
    // failure following it would be counted.
    spin(100ms);
    EXPECT_EQ(rig.ui.dialogs.size(), before + 1);
}

TEST_F(ToolsRigTest, BackupToWebDavAndRestoreFromIt) {
    WebDavServer server;
    // Everything below needs the server, so the test stops here if it is not running and prints
    // what the server wrote.
    ASSERT_TRUE(server.running()) << server.output().toStdString();
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    AppController& c = rig.controller();
    c.saveDavSettings(server.url("/"), QString::fromLatin1(WebDavServer::kUser),
                      QString::fromLatin1(WebDavServer::kPassword));
    // Must come after the account is saved: saving puts the default file name back, and without an
    // account the name is refused.
    ASSERT_TRUE(c.setDavFileName(QStringLiteral("laptop.zip")));

    // Starts checking the account when it is created, with no call from here. It is kept to the
    // end because later steps expect it to follow changes of the account.
    WebDavStatus status;
    EXPECT_EQ(status.state(), QStringLiteral("checking"));
    ASSERT_TRUE(waitUntil([&] { return status.state() != QStringLiteral("checking"); }, 10s));
    EXPECT_EQ(status.state(), QStringLiteral("connected"));

    runTask(c.runWebDavBackup(), 30s);
    // The archive is stored under the account's file name in the folder Varnel on the server.
    EXPECT_TRUE(QFile::exists(server.root(QStringLiteral("Varnel/laptop.zip"))));
    ASSERT_TRUE(waitUntil([&] { return !rig.ui.dialogs.empty(); }, 10s));
    EXPECT_EQ(rig.ui.dialogs.back().message, tr("backupSuccess"));
    // Changed only after the backup, so that finding it false again can only come from the
    // archive.
    c.setPureBlack(true);
    runTask(c.runWebDavRestore(RestoreOption::all), 30s);
    EXPECT_FALSE(theme(rig).pureBlack);
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.back().message == tr("restoreSuccess"); }, 10s));
    // The restored account keeps its password (same address and user) and its file name.
    const auto dav = rig.state().read(state::davSettingProvider);
    ASSERT_TRUE(dav);
    EXPECT_EQ(dav->password, QString::fromLatin1(WebDavServer::kPassword));
    EXPECT_EQ(dav->fileName, QStringLiteral("laptop.zip"));
    // The local archive used for the transfer must be gone after the restore.
    EXPECT_FALSE(QFile::exists(appPath().backupFilePath()));

    // A wrong password: the failure dialog titled "Backup", and the dot turns red.
    c.saveDavSettings(server.url("/"), QString::fromLatin1(WebDavServer::kUser), QStringLiteral("wrong"));
    // Saving the account with other credentials makes the existing status object check again by
    // itself.
    ASSERT_TRUE(waitUntil([&] { return status.state() == QStringLiteral("failed"); }, 10s));
    const std::size_t before = rig.ui.dialogs.size();
    runTask(c.runWebDavBackup(), 30s);
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() == before + 1; }, 10s));
    EXPECT_EQ(rig.ui.dialogs.back().title, tr("backup"));
    EXPECT_NE(rig.ui.dialogs.back().message, tr("backupSuccess"));
    // No account: the state says so.
    c.setDavFileName(QStringLiteral("x.zip"));
    // Written straight to the state, which avoids the question asked by deleteDavSettings. The
    // status is expected to change at once here, without waiting, since there is no server to ask.
    rig.state().set(state::davSettingProvider, std::optional<DAVProps>());
    EXPECT_EQ(status.state(), QStringLiteral("none"));
}

TEST_F(ToolsRigTest, TheUpdateCheckRunsOnceAtATimeAndItsFailureIsShown) {
    AppRig rig;
    ToolsFacade facade;
    // Holds the first check open so that the second press falls inside it. The coroutine reaches
    // the gate and the counter through the lambda's captures, so the stored lambda must not be
    // replaced while it is suspended; the second setUpdateCheck below comes after the first check
    // has ended.
    auto gate = std::make_shared<Gate>();
    int runs = 0;
    facade.setUpdateCheck([gate, &runs]() -> QCoro::Task<void> {
        ++runs;
        co_await gate->wait();
        // Thrown after the wait, so the error arrives when checkUpdate has long returned. The
        // facade has to catch it, show it and still clear its flag.
        throw std::runtime_error("the update server answered garbage");
    });
    QSignalSpy flag(&facade, &ToolsFacade::checkingUpdateChanged);
    facade.checkUpdate();
    EXPECT_TRUE(facade.checkingUpdate());
    facade.checkUpdate();
    EXPECT_EQ(runs, 1);
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !facade.checkingUpdate(); }, 10s));
    // One change to true and one back to false. The press that was ignored in between must not add
    // a signal.
    EXPECT_EQ(flag.size(), 2);
    // The server's words follow a sentence of the catalogue.
    EXPECT_EQ(lastNotice(rig),
              QStringLiteral("The operation could not be completed. the update server answered garbage"));
    // The next press checks again.
    facade.setUpdateCheck([&runs]() -> QCoro::Task<void> {
        ++runs;
        co_return;
    });
    facade.checkUpdate();
    ASSERT_TRUE(waitUntil([&] { return !facade.checkingUpdate(); }, 10s));
    // One run from the failed check and one from this one: the failure has not left the facade
    // blocked.
    EXPECT_EQ(runs, 2);
}

TEST_F(ToolsRigTest, TheDefaultUpdateCheckSaysTheClientIsCurrentWithoutAManifest) {
    AppRig rig;
    ToolsFacade facade;
    facade.checkUpdate();
    ASSERT_TRUE(waitUntil([&] { return !facade.checkingUpdate(); }, 5s));
    // An assertion that ends the test, because back() on an empty list of dialogs is undefined.
    ASSERT_FALSE(rig.ui.dialogs.empty());
    EXPECT_EQ(rig.ui.dialogs.back().title, tr("checkUpdate"));
    EXPECT_EQ(rig.ui.dialogs.back().message, tr("checkUpdateError"));
}

TEST_F(ToolsRigTest, TheUserCheckShowsTheNewVersionWithItsNotesAndConfirmOpensTheDownload) {
    AppRig rig;
    // The manifest as the account layer's lookup hands it over.
    request().setUpdateHooks(Request::UpdateHooks{
        .supportsAppUpdate = [] { return true; },
        .loadManifest = [](bool) -> QCoro::Task<std::optional<Json>> {
            co_return AuthUpdateManifest{.latestVersion = QStringLiteral("2.1.0+45"),
                                         .downloadUrl = QStringLiteral("https://d.example/varnel-2.1.0.exe"),
                                         .releaseNotes = QStringLiteral("- faster start\n- fixes")}
                .toJson();
        },
        .hasNewerVersion = [](const Json&, const QString&) { return true; },
    });
    // The hooks sit in an object shared by all tests. The destructor clears them also when an
    // assertion below leaves the test early, so the next test does not see this manifest.
    struct Restore {
        ~Restore() { request().setUpdateHooks({}); }
    } restore;
    rig.ui.answer = true;
    ToolsFacade facade;
    facade.checkUpdate();
    ASSERT_TRUE(waitUntil([&] { return !facade.checkingUpdate(); }, 5s));
    ASSERT_EQ(rig.ui.dialogs.size(), 1u);
    EXPECT_EQ(rig.ui.dialogs[0].title, tr("discoverNewVersion"));
    // The version 2.1.0+45 is split at the plus sign into version and build number. After an empty
    // line each line of the notes follows, ended by a space and a line break.
    EXPECT_EQ(rig.ui.dialogs[0].message, QStringLiteral("2.1.0 Build 45 \n\n- faster start \n- fixes \n"));
    EXPECT_EQ(rig.ui.dialogs[0].confirmText, tr("goDownload"));
    // The confirmed dialog opens the manifest's address, and only once.
    EXPECT_EQ(rig.ui.opened, std::vector<QUrl>{QUrl(QStringLiteral("https://d.example/varnel-2.1.0.exe"))});
}

TEST_F(ToolsRigTest, ColourCellsChangeRowByRow) {
    AppRig rig;
    ThemeColorModel model;
    // Checks the model's signals and indexes on each change and aborts at the first broken rule,
    // so the row-by-row changes below are tested for consistency as well as for their result.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Row 0 is the system colour and the other seven are the preset colours, so a colour's row is
    // its position in the list plus one.
    EXPECT_EQ(model.rowCount(), 8);
    EXPECT_TRUE(model.data(model.index(0), ThemeColorModel::IsSystemRole).toBool());
    EXPECT_TRUE(model.data(model.index(6), ThemeColorModel::SelectedRole).toBool());
    EXPECT_TRUE(model.atDefaults());
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    rig.controller().addPrimaryColor(0xFF123456);
    EXPECT_EQ(inserted.size(), 1);
    // Argument 1 of rowsInserted is the first new row. The old rows are 0 to 7, so the added
    // colour comes in at 8, at the end.
    EXPECT_EQ(inserted.last().at(1).toInt(), 8);
    EXPECT_FALSE(model.atDefaults());
    rig.controller().setPrimaryColor(std::nullopt);
    // The selection leaves row 6 and moves to row 0, reported in a single signal. The insertion
    // before it must not have sent one.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(model.data(model.index(0), ThemeColorModel::SelectedRole).toBool());
    EXPECT_TRUE(model.primaryColor().isNull());
    rig.ui.answer = true;
    runTask(rig.controller().deletePrimaryColor(0xFF03A9F4));
    EXPECT_EQ(removed.size(), 1);
    // The deleted colour is the second in the list, behind the system row, hence row 2.
    EXPECT_EQ(removed.last().at(1).toInt(), 2);
    EXPECT_TRUE(model.contains(double(0xFF123456u)));
    EXPECT_FALSE(model.contains(double(0xFF03A9F4u)));
    runTask(rig.controller().resetThemeColors());
    EXPECT_EQ(model.rowCount(), 8);
    EXPECT_TRUE(model.atDefaults());
    // Even going back to the defaults is done by inserting and removing rows. A model reset would
    // make an attached view build all its cells again.
    EXPECT_EQ(reset.size(), 0);
    // The colour deleted above is back at its old row 2 and not appended behind the others.
    EXPECT_EQ(model.data(model.index(2), ThemeColorModel::ValueRole).toDouble(), double(0xFF03A9F4u));
}

TEST_F(ToolsRigTest, TheMoreBlockHoldsThePagesWithoutANavigationPlace) {
    AppRig rig;
    MoreToolsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto labels = [&] {
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i) {
            out << model.data(model.index(i), MoreToolsModel::LabelRole).toString();
        }
        return out;
    };
    // The labels are catalogue keys and not translated texts, so this comparison does not depend
    // on the loaded language.
    EXPECT_EQ(labels(), (QStringList{"requests", "connections", "resources"}));
    EXPECT_EQ(model.data(model.index(2), MoreToolsModel::DescriptionRole).toString(),
              QStringLiteral("resourcesDesc"));
    EXPECT_EQ(model.data(model.index(2), MoreToolsModel::IconRole).toString(), QStringLiteral("storage"));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The log page follows its switch.
    rig.controller().setAppSettingSwitch(QStringLiteral("openLogs"), true);
    EXPECT_EQ(labels(), (QStringList{"requests", "connections", "resources", "logs"}));
    rig.controller().setAppSettingSwitch(QStringLiteral("openLogs"), false);
    EXPECT_EQ(labels(), (QStringList{"requests", "connections", "resources"}));
    // Counted over both flips: the log page must come and go as a single row, not through a reset
    // of the whole block.
    EXPECT_EQ(reset.size(), 0);
}

TEST_F(ToolsRigTest, TheOverrideEntryShowsForAManagedCurrentProfileOnly) {
    AccountHooks account = defaultAccountHooks();
    // Shared with the hook, so the answer can be changed after the rig has taken its copy of the
    // hooks.
    auto managed = std::make_shared<bool>(false);
    account.guessZone = [managed](const Profile&) -> std::optional<QString> {
        return *managed ? std::optional<QString>(QStringLiteral("zone1")) : std::nullopt;
    };
    AppRig rig({}, {}, account);
    {
        // With the hook saying no zone, the entry is hidden but still knows the current profile's
        // id: being hidden and having no profile are two separate states.
        ManagedOverrideEntry entry;
        EXPECT_FALSE(entry.shown());
        EXPECT_EQ(entry.profileId().toLongLong(), kProfileId);
    }
    *managed = true;
    // Flipping the flag changes nothing in the app's state, so no signal goes out. A new entry is
    // created to have the hook asked again.
    ManagedOverrideEntry entry;
    EXPECT_TRUE(entry.shown());
    QSignalSpy changed(&entry, &ManagedOverrideEntry::changed);
    // No current profile: no entry.
    rig.state().set(state::currentProfileIdProvider, std::optional<qint64>());
    // This change does go through the state, so the existing entry has to follow it without being
    // created anew.
    ASSERT_TRUE(waitUntil([&] { return !entry.shown(); }, 10s));
    EXPECT_TRUE(entry.profileId().isEmpty());
}
