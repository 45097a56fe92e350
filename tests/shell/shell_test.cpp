/*
 * Checks how start-up failures, message dialogs, page captions and tray icons reach the user.
 * Failures built by a small helper go through the start-up error reporter, which hands them either
 * to a screen callback or to a dialog of the controller's UI. The dialog tests put a shell host
 * over an app rig and watch the process-wide shell bridge for requests, since the answers arrive
 * through the event loop. The loaded language is shared by the whole process, so tests that change
 * it load English again at the end.
 */
#include <QIcon>
#include <QImage>
#include <QSignalSpy>

#include "../app/app_test_support.h"
#include "app/detached.h"
#include "app/failure_text.h"
#include "l10n/app_localizations.h"
#include "platform/single_instance_lock.h"
#include "platform/tray.h"
#include "ui/shell/shell_bridge.h"
#include "ui/shell/shell_host.h"
#include "ui/shell/startup_errors.h"

using namespace varnel;
using namespace varnel::test;
using namespace std::chrono_literals;

namespace {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
    }
    // As a member it is constructed before SetUp and destroyed after the test body, so an AppRig
    // local to a test lives entirely under the fast timings.
    ScopedTimings timingsScope{fastAppTimings()};
};

// The flag sets both the step name and the field that the reporter routes by: true leads to the
// screen callback, false to a dialog. `shown` is left unset, so a test that wants a translated
// sentence has to fill it in.
StartupFailure failure(bool beforeFirstFrame) {
    StartupFailure f;
    f.step = beforeFirstFrame ? QStringLiteral("init") : QStringLiteral("connectCore");
    f.error = QStringLiteral("the core did not connect");
    f.report = QStringLiteral("Varnel Diagnostics\nError:\nthe core did not connect");
    f.beforeFirstFrame = beforeFirstFrame;
    return f;
}

TEST_F(ShellTest, AStartUpFailureBeforeTheFirstFrameGoesToTheErrorScreen) {
    ui::ShellStartupErrors errors;
    QStringList shown;
    // Runs with both answers of the callback, because the reporter has to pass the answer through
    // and not merely return true once a screen was tried.
    for (bool screenShown : {true, false}) {
        errors.showScreen = [&](const QString& error, const QString& trace) {
            shown << error << trace;
            return screenShown;
        };
        // The answer says whether the process keeps running for the screen.
        EXPECT_EQ(errors.reportStartupFailure(failure(true)), screenShown);
    }
    // Two calls append two strings apiece, so the list ends with four entries; the first two are
    // the error and the report from the first call.
    EXPECT_EQ(shown.mid(0, 2),
              (QStringList{QStringLiteral("the core did not connect"),
                           QStringLiteral("Varnel Diagnostics\nError:\nthe core did not connect")}));
}

// Before the first frame the screen shows what the user can act on, as the client hands a failure
// over (startupFailureText beside the failure's own words): an instance lock that could not be made,
// named, in the user's language; a failure of no known kind in its own words. The report below keeps
// the failure's own words.
TEST_F(ShellTest, TheErrorScreenTellsAFailureInTheUsersLanguageAndKeepsItsWordsInTheReport) {
    const QString lockPath = QStringLiteral("/home/someone/.local/share/Varnel/Orvane.lock");
    const platform::InstanceLockFailed lock(lockPath,
                                            QStringLiteral("it could not be opened: Permission denied"));
    const std::runtime_error other("the root view could not be loaded");
    // The table points at the two exceptions above through their base class, so startupFailureText
    // has to recognise the lock failure from a std::exception reference. The same lock failure
    // appears under two languages to show that the sentence follows the language.
    const struct {
        const std::exception* error;
        const char* language;
        QString shown;
    } cases[] = {
        {&lock, "en",
         QStringLiteral(
             "This client could not start: its lock file “%1”, which keeps it from running twice, could "
             "not be created or locked. Move away what is at that place, or make sure the client may "
             "write there, then start it again.")
             .arg(lockPath)},
        {&lock, "zh_CN",
         QStringLiteral(
             "本客户端无法启动：无法创建或锁定用于防止其重复运行的锁文件“%1”。请移走该位置上的项目，"
             "或确认客户端有权写入该位置，然后重新启动。")
             .arg(lockPath)},
        {&other, "zh_CN", QStringLiteral("the root view could not be loaded")},
    };
    ui::ShellStartupErrors errors;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Has to come before startupFailureText, which builds its sentence in the language loaded
        // at that moment.
        AppLocalizations::load(l10n::LocaleId(QString::fromLatin1(c.language)));
        StartupFailure f = failure(true);
        f.error = QString::fromUtf8(c.error->what());
        f.shown = startupFailureText(*c.error);
        f.report = QStringLiteral("Varnel Diagnostics\nError:\n") + f.error;
        QStringList shown;
        errors.showScreen = [&](const QString& error, const QString& trace) {
            shown << error << trace;
            return true;
        };
        EXPECT_TRUE(errors.reportStartupFailure(f));
        // The screen gets the translated text while the trace stays in the failure's own words, so
        // a report reads the same whatever the interface language.
        EXPECT_EQ(shown, (QStringList{c.shown, f.report}));
    }
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
    EXPECT_TRUE(QString::fromUtf8(lock.what())
                    .contains(lockPath + QStringLiteral(" could not be taken: it could "
                                                        "not be opened: Permission denied")));
}

TEST_F(ShellTest, ALaterStartUpFailureOpensADialogWhoseActionCopiesTheReport) {
    AppRig rig;
    ui::ShellStartupErrors errors;
    // Without the controller's state there is nowhere to show it.
    EXPECT_FALSE(errors.reportStartupFailure(failure(false)));
    errors.setGlobalState(&rig.globalState());
    EXPECT_TRUE(errors.reportStartupFailure(failure(false)));
    // The dialog opens after the report call has returned, hence the wait. It is an ASSERT because
    // front() on an empty container would be undefined.
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() == 1; }));
    const MessageDialog& dialog = rig.ui.dialogs.front();
    // A sentence in the interface language, the step's own words after it.
    EXPECT_EQ(dialog.message,
              QStringLiteral("The operation could not be completed. the core did not connect"));
    ASSERT_EQ(dialog.extraActions.size(), 1);
    EXPECT_EQ(dialog.extraActions.first().label, QStringLiteral("Copy diagnostics"));
    dialog.extraActions.first().onPressed();
    EXPECT_EQ(rig.ui.copied,
              std::vector<QString>{QStringLiteral("Varnel Diagnostics\nError:\nthe core did not connect")});

    // What the step's catch made of the failure is told as it is (a catalogue sentence), not its words.
    StartupFailure keyed = failure(false);
    keyed.error = QStringLiteral("coreStopped");
    keyed.shown = QStringLiteral("The core stopped unexpectedly.");
    EXPECT_TRUE(errors.reportStartupFailure(keyed));
    ASSERT_TRUE(waitUntil([&] { return rig.ui.dialogs.size() == 2; }));
    EXPECT_EQ(rig.ui.dialogs.back().message, keyed.shown);
}

TEST_F(ShellTest, DialogsAnswerNoneWhenNoViewCanShowThem) {
    AppRig rig;
    // Shared ownership lets a detached question write its answer even if it finishes after the
    // lambda that started it has returned.
    auto answered = std::make_shared<std::vector<std::optional<bool>>>();
    auto ask = [&rig, answered] {
        // The rig's state and the result list are passed as parameters, not captured: a
        // coroutine's parameters live in its frame, while the captures of this temporary lambda
        // would be gone once the statement ends.
        runDetached(
            [](GlobalState& gs, std::shared_ptr<std::vector<std::optional<bool>>> out) -> QCoro::Task<void> {
                out->push_back(co_await gs.showMessage(QStringLiteral("question")));
            }(rig.globalState(), answered),
            QStringLiteral("ask"));
    };
    {
        // The inner scope ends the host's life while the second question is still open; the checks
        // after the brace depend on that.
        ui::ShellHost host(*rig.root, ui::ShellPorts{});
        // Before the root view exists.
        ask();
        ASSERT_TRUE(waitUntil([&] { return answered->size() == 1; }));
        EXPECT_EQ(answered->back(), std::nullopt);
        // A dialog open when the shell goes is answered as dismissed, never left waiting.
        host.ui().setRootReady(true);
        QSignalSpy requested(&ui::ShellBridge::instance(), &ui::ShellBridge::messageRequested);
        ask();
        ASSERT_TRUE(waitUntil([&] { return requested.count() == 1; }));
        // Still one answer: the second question has reached the bridge but is pending, so the
        // answer awaited after the scope can only come from the host's destruction.
        EXPECT_EQ(answered->size(), 1u);
    }
    ASSERT_TRUE(waitUntil([&] { return answered->size() == 2; }));
    EXPECT_EQ(answered->back(), std::nullopt);
    EXPECT_EQ(ui::ShellBridge::instance().openDialogs(), 0);
    // The controller's own UI is back.
    EXPECT_EQ(&rig.globalState().ui(), &rig.ui);
}

TEST_F(ShellTest, TheUpdateDialogReachesTheShellInStyledPieces) {
    AppRig rig;
    ui::ShellHost host(*rig.root, ui::ShellPorts{});
    host.ui().setRootReady(true);
    QSignalSpy requested(&ui::ShellBridge::instance(), &ui::ShellBridge::messageRequested);
    const AuthUpdateManifest manifest{.latestVersion = QStringLiteral("2.1.0+45"),
                                      .downloadUrl = QStringLiteral("https://d.example/a.exe"),
                                      .releaseNotes = QStringLiteral("- <b>faster</b> start")};
    runDetached(rig.controller().checkUpdateResultHandle(manifest, true), QStringLiteral("update dialog"));
    ASSERT_TRUE(waitUntil([&] { return requested.count() == 1; }));
    // The second argument of the signal carries the dialog as a map.
    const QVariantMap dialog = requested.first().at(1).toMap();
    EXPECT_EQ(dialog.value(QStringLiteral("message")).toString(),
              QStringLiteral("2.1.0 Build 45 \n\n- <b>faster</b> start \n"));
    // The two pieces joined give exactly the plain message: the heading ends with one newline and
    // the body begins with the other. The notes keep their <b> tags as literal characters.
    const QVariantList pieces = dialog.value(QStringLiteral("styledMessage")).toList();
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].toMap().value(QStringLiteral("style")).toString(), QStringLiteral("headlineSmall"));
    EXPECT_EQ(pieces[0].toMap().value(QStringLiteral("text")).toString(),
              QStringLiteral("2.1.0 Build 45 \n"));
    EXPECT_EQ(pieces[1].toMap().value(QStringLiteral("style")).toString(), QStringLiteral("bodyMedium"));
    EXPECT_EQ(pieces[1].toMap().value(QStringLiteral("text")).toString(),
              QStringLiteral("\n- <b>faster</b> start \n"));
    // Any other dialog has no pieces.
    runDetached(
        [](GlobalState& gs) -> QCoro::Task<void> {
            co_await gs.showMessage(QStringLiteral("plain"));
        }(rig.globalState()),
        QStringLiteral("ask"));
    ASSERT_TRUE(waitUntil([&] { return requested.count() == 2; }));
    // A missing key and an empty list both pass here, since an invalid QVariant converts to an
    // empty list.
    EXPECT_TRUE(requested.at(1).at(1).toMap().value(QStringLiteral("styledMessage")).toList().isEmpty());
}

TEST_F(ShellTest, DestinationCaptionsByLanguage) {
    struct Case {
        const char* locale;
        const char* label;
        QString caption;
    };
    const Case cases[] = {
        {"zh_CN", "tools", QStringLiteral("设置")},
        {"zh_CN", "proxies", QStringLiteral("节点")},
        {"ja", "tools", QStringLiteral("Settings")},
        {"ru", "tools", QStringLiteral("Settings")},
        {"en", "proxies", QStringLiteral("Proxies")},
        {"en", "dashboard", QStringLiteral("Dashboard")},
        // The navigation names the account page as the page titles itself.
        {"zh_CN", "account", QStringLiteral("账号")},
        {"en", "account", QStringLiteral("Account")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.label);
        AppLocalizations::load(l10n::LocaleId(QString::fromLatin1(c.locale)));
        // Keeps what precedes the underscore: "zh_CN" gives "zh", while "ja" has none and stays
        // whole.
        const QString language = QString::fromLatin1(c.locale).section(u'_', 0, 0);
        EXPECT_EQ(ui::localizedPageLabel(QString::fromLatin1(c.label), language), c.caption);
    }
    AppLocalizations::load(l10n::LocaleId(QStringLiteral("en")));
}

} // namespace

namespace {

TEST(ShellAssets, TheTrayIconsAreShippedAndReadable) {
    for (bool started : {true, false}) {
        // The ":/" prefix makes this a Qt resource path, so the test reads the icon built into the
        // binary and not a file on disk.
        const QString asset = QStringLiteral(":/") + platform::trayIconAssetFor(started);
        SCOPED_TRACE(asset.toStdString());
        ASSERT_TRUE(QFile::exists(asset));
        const QIcon icon(asset);
        EXPECT_FALSE(icon.availableSizes().isEmpty());
        // Small tray sizes come from the file itself, not from scaling the large one.
        EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
        // At 32 by 32 the pixel (16, 16) lies at the centre. Its alpha only has to exceed 200,
        // whereas the corner must be exactly 0.
        const QImage image = icon.pixmap(QSize(32, 32)).toImage();
        // The mark in the middle is opaque, the corners clear.
        EXPECT_GT(qAlpha(image.pixel(16, 16)), 200);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
    // QImage reports a missing or undecodable file only by being null.
    EXPECT_FALSE(QImage(QStringLiteral(":/assets/images/icon.png")).isNull());
}

} // namespace
