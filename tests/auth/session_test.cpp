// The account's drafts, flag and token in the key-value store, the session container that the root
// view follows (flipping on sign-in and sign-out against the stand-in panel), its binding from QML by
// name, and the bilingual sign-in texts.

#include "auth/auth_copy.h"
#include "auth/session_state.h"
#include "common/file.h"
#include "sign_in_support.h"
#include "state/qml/state_value.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// Entry names under which zone 1 keeps its saved password and remember flag. The tests look these
// up in the raw store, because a loaded draft cannot show whether an entry was erased or merely
// ignored.
const QString kPasswordKey1 = QStringLiteral("auth.site_saved_password.zone1");
const QString kRememberKey1 = QStringLiteral("auth.site_remember_password.zone1");

// The order of the members matters: storage is built from accessors of store, so store has to be
// constructed first and destroyed last.
struct StorageRig {
    TestStore store;
    AuthStorage storage{store.access(), store.secretAccess()};
    // The store beneath AuthStorage, for planting damaged or old values and for checking which
    // entries really exist.
    KeyValueStore& kv() { return *store.store; }
};

} // namespace

TEST(AuthDrafts, RememberedPasswordsAreKeptOnlyProtectedAndOnlyWhenAsked) {
    StorageRig rig;
    rig.storage.saveDraft(AuthDraft{.site = AuthSite::zone1,
                                    .email = QStringLiteral("  a@b.c "),
                                    .password = QStringLiteral(" pass word "),
                                    .rememberPassword = true});
    EXPECT_EQ(rig.storage.loadDraftForSite(AuthSite::zone1),
              (AuthDraft{AuthSite::zone1, QStringLiteral("a@b.c"), QStringLiteral(" pass word "), true}));
    EXPECT_EQ(rig.storage.loadDraftForSite(AuthSite::zone1).password, QStringLiteral(" pass word "));
    // Searches the raw bytes of the file instead of one entry, so a plain copy under any name
    // would be found. The text searched for has no outer spaces and so matches a trimmed copy too.
    EXPECT_FALSE(rig.store.fileBytes().contains("pass word"));
    // The text form and what QML reads leave the password out.
    EXPECT_FALSE(rig.storage.loadDraft().toString().contains(QStringLiteral("pass word")));

    struct Case {
        const char* name;
        QString password;
        bool remember;
    };
    // Either condition alone is enough to forget: three spaces with remembering on, or a real
    // password with remembering off.
    const Case forgetting[] = {{"blank password", QStringLiteral("   "), true},
                               {"not remembered", QStringLiteral("secret"), false}};
    for (const Case& c : forgetting) {
        SCOPED_TRACE(c.name);
        // Each round first saves a remembered password, so that the second save has something to
        // erase. Without this and the ASSERT after it, the checks for missing entries would also
        // pass if nothing had ever been written.
        rig.storage.saveDraft(
            AuthDraft{AuthSite::zone1, QStringLiteral("a@b.c"), QStringLiteral("old"), true});
        ASSERT_TRUE(rig.kv().contains(kPasswordKey1));
        rig.storage.saveDraft(AuthDraft{AuthSite::zone1, QStringLiteral("a@b.c"), c.password, c.remember});
        EXPECT_FALSE(rig.kv().contains(kPasswordKey1));
        EXPECT_FALSE(rig.kv().contains(kRememberKey1));
        EXPECT_EQ(rig.storage.loadDraftForSite(AuthSite::zone1),
                  (AuthDraft{AuthSite::zone1, QStringLiteral("a@b.c"), QString(), false}));
    }

    // A remembered password that cannot be read back reads as not remembered; a new save replaces it.
    rig.storage.saveDraft(AuthDraft{AuthSite::zone1, QStringLiteral("a@b.c"), QStringLiteral("pw"), true});
    // Written past the secret store, so the entry exists but cannot be unprotected. The remember
    // flag next to it is not touched here, yet the loaded draft must report false.
    rig.kv().setString(kPasswordKey1, QStringLiteral("not base64 !!"));
    EXPECT_EQ(rig.storage.loadDraftForSite(AuthSite::zone1),
              (AuthDraft{AuthSite::zone1, QStringLiteral("a@b.c"), QString(), false}));
    rig.storage.saveDraft(AuthDraft{AuthSite::zone1, QStringLiteral("a@b.c"), QStringLiteral("pw2"), true});
    EXPECT_EQ(rig.storage.loadDraftForSite(AuthSite::zone1).password, QStringLiteral("pw2"));
}

TEST(AuthDrafts, LastZoneLegacyDraftAndSignedInFlag) {
    {
        StorageRig rig;
        // Saving a draft also records its zone as the last one, which is how loadDraft, called
        // without a zone, finds this e-mail again.
        rig.storage.saveDraft(AuthDraft{AuthSite::zone2, QStringLiteral("z2@b.c"), QString(), false});
        EXPECT_EQ(rig.kv().getString(QStringLiteral("auth.last_site")), QStringLiteral("zone2"));
        EXPECT_EQ(rig.storage.loadDraft().email, QStringLiteral("z2@b.c"));
        rig.kv().setString(QStringLiteral("auth.last_site"), QStringLiteral("Zone2"));
        EXPECT_EQ(rig.storage.loadDraft().site, AuthSite::zone1); // names match exactly or mean zone 1

        // Signed in needs the flag and an e-mail in the last zone's draft.
        rig.storage.setAuthenticated(true);
        // The last zone still reads "Zone2" here and so means zone 1, which has no e-mail. The
        // flag is set, but alone it does not make a session.
        EXPECT_FALSE(rig.storage.loadSessionState().isAuthenticated);
        EXPECT_EQ(rig.storage.loadSessionState().availableDraft(), std::nullopt);
        // Only the zone's name changes back. That brings zone 2's e-mail into view again, and the
        // same stored flag now counts as signed in.
        rig.kv().setString(QStringLiteral("auth.last_site"), QStringLiteral("zone2"));
        EXPECT_TRUE(rig.storage.loadSessionState().isAuthenticated);
        EXPECT_TRUE(rig.storage.loadSessionState().availableDraft().has_value());
    }
    // One old draft stored without a zone: readablePassword picks how its password is planted, and
    // migrates says whether loading should move the draft into zone 1's own entries.
    struct Case {
        const char* name;
        AuthSite asked;
        QString email;
        bool readablePassword;
        bool migrates;
        AuthDraft answer;
    };
    // The old draft belongs to zone 1 alone, so asking for zone 2 gives an empty draft and moves
    // nothing. An unreadable password does not stop the move: the e-mail goes over and remembering
    // turns off. With an empty e-mail as well there is nothing to move, and the old entry stays.
    const Case cases[] = {
        {"zone 1 takes it", AuthSite::zone1, QStringLiteral("old@b.c"), true, true,
         AuthDraft{AuthSite::zone1, QStringLiteral("old@b.c"), QStringLiteral("legacy-pw"), true}},
        {"zone 2 leaves it", AuthSite::zone2, QStringLiteral("old@b.c"), true, false,
         AuthDraft{AuthSite::zone2}},
        {"unreadable password", AuthSite::zone1, QStringLiteral("old@b.c"), false, true,
         AuthDraft{AuthSite::zone1, QStringLiteral("old@b.c"), QString(), false}},
        {"nothing readable", AuthSite::zone1, QString(), false, false, AuthDraft{AuthSite::zone1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageRig rig;
        rig.kv().setString(QStringLiteral("auth.last_email"), c.email);
        rig.kv().setBool(QStringLiteral("auth.remember_password"), true);
        if (c.readablePassword) {
            // Going through the secret store gives an entry that can be read back, while the other
            // branch writes "!!" straight into the store as one that cannot.
            rig.store.secrets.put(QStringLiteral("auth.saved_password"), QStringLiteral("legacy-pw"));
        } else {
            rig.kv().setString(QStringLiteral("auth.saved_password"), QStringLiteral("!!"));
        }
        // This load is what performs the move, so the checks on the stored entries have to come
        // after it.
        EXPECT_EQ(rig.storage.loadDraftForSite(c.asked), c.answer);
        EXPECT_EQ(rig.kv().contains(QStringLiteral("auth.last_email")), !c.migrates);
        EXPECT_EQ(rig.kv().contains(QStringLiteral("auth.site_email.zone1")), c.migrates);
        // Loading, with or without a move, must not choose a last zone.
        EXPECT_FALSE(rig.kv().contains(QStringLiteral("auth.last_site")));
        if (c.migrates) {
            // Read again from the zone's own entries.
            EXPECT_EQ(rig.storage.loadDraftForSite(AuthSite::zone1), c.answer);
        }
    }
}

// A stored session whose token cannot be read (damaged, or protected with a key the home no longer
// has) reaches nothing of the account: it reads as signed out, and says why. One whose token reads, or
// that has none (a panel's sign-in reply may carry none), stays signed in. A sign-in whose reply
// brings no token drops the unreadable one, so that it is signed in.
TEST(AuthSession, AStoredSessionWhoseTokenCannotBeReadIsSignedOut) {
    const QString tokenKey = QString::fromLatin1(auth::kSessionAuthTokenKey);
    struct Case {
        const char* name;
        // Runs after the draft and the flag are saved, so the state of the token entry is the only
        // thing that differs between the cases.
        std::function<void(StorageRig&)> storeToken;
        bool readable;
    };
    const Case cases[] = {
        {"a token that reads",
         [](StorageRig& rig) { rig.storage.saveSessionAuthToken(QStringLiteral("t-1")); }, true},
        {"no token", [](StorageRig&) {}, true},
        {"a damaged token",
         [&](StorageRig& rig) { rig.kv().setString(tokenKey, QStringLiteral("AAAAAAAAAAAA")); }, false},
        {"a token of another key",
         [&](StorageRig& rig) {
             // The second key lives in a temporary directory that is removed when the lambda
             // returns. What stays under the token's name is a properly protected value, in the
             // same store, that the rig's own key cannot open.
             QTemporaryDir elsewhere;
             ProtectedSecretStore other(
                 rig.store.store.get(),
                 std::make_shared<KeyFileDataProtection>(elsewhere.filePath(QStringLiteral("secret.key"))));
             other.put(tokenKey, QStringLiteral("t-2"));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StorageRig rig;
        // The e-mail is needed because the flag alone does not count as signed in; without it the
        // readable cases would fail for a reason unrelated to the token.
        rig.storage.saveDraft(AuthDraft{AuthSite::zone1, QStringLiteral("a@b.c"), QString(), false});
        rig.storage.setAuthenticated(true);
        c.storeToken(rig);
        const AuthSessionState state = rig.storage.loadSessionState();
        EXPECT_EQ(state.isAuthenticated, c.readable);
        EXPECT_EQ(state.sessionUnreadable, !c.readable);
        // The draft stays available even when the session reads as signed out. The value_or keeps
        // a missing draft a failed comparison instead of a read from an empty optional.
        EXPECT_EQ(state.availableDraft().value_or(AuthDraft{}).email, QStringLiteral("a@b.c"));
        // Setting the flag again with no token saved in between plays the part of a sign-in whose
        // reply brought none. For an unreadable token this call must also remove the entry, or the
        // next load would report signed out again.
        rig.storage.setAuthenticated(true);
        EXPECT_TRUE(rig.storage.loadSessionState().isAuthenticated);
        EXPECT_FALSE(rig.storage.loadSessionState().sessionUnreadable);
        if (!c.readable) {
            EXPECT_FALSE(rig.kv().contains(tokenKey)) << "the token that cannot be read stays";
        }
    }
}

TEST(AuthDrafts, AnUnavailableStoreFailsWritesAndReadsAsEmpty) {
    // Both accessors return null, which stands for a store that could not be opened. Reads then
    // give the default state and writes of the draft or flag throw FileError, but saving the token
    // is silently ignored.
    AuthStorage storage([]() -> KeyValueStore* { return nullptr; }, []() -> SecretStore* { return nullptr; });
    EXPECT_EQ(storage.loadSessionState(), AuthSessionState{});
    EXPECT_THROW(storage.saveDraft(AuthDraft{AuthSite::zone1, QStringLiteral("a@b.c")}), FileError);
    EXPECT_THROW(storage.setAuthenticated(true), FileError);
    storage.saveSessionAuthToken(QStringLiteral("t")); // ignored
    EXPECT_EQ(storage.loadSessionAuthToken(), QString());
}

TEST(AuthSessionContainer, FlipsOnSignInAndSignOut) {
    // The panel runs as a process of its own, so a build without it skips the test instead of
    // failing.
    if (!QFile::exists(standinPanelPath())) {
        GTEST_SKIP() << "stand-in panel not built";
    }
    PanelSignInRig panel;
    TestStore store;
    const AuthServiceOptions options = optionsFor(store);
    // The override makes the container read this test's store.
    state::Root root({authSessionProvider.overrideWith(authSessionBuild(options))});
    // Filled by the listener through a reference, so it is declared before the subscription and
    // outlives it. Forms without data, such as a first loading or an error, add nothing.
    QList<bool> told;
    using Value = state::AsyncValue<AuthSessionState>;
    auto subscription = root.listen<Value>(authSessionProvider, [&told](const Value*, const Value& next) {
        if (next.hasData()) {
            told.append(next.dataOrNone()->isAuthenticated);
        }
    });
    ASSERT_TRUE(root.read(authSessionProvider).hasData());
    EXPECT_FALSE(root.read(authSessionProvider).dataOrNone()->isAuthenticated);

    AuthSessionNotifier notifier(root, options);
    AuthService card(options); // the sign-in card's own service
    // The card's service shares only the store with the container, so the container cannot know of
    // the sign-in by itself. The password is not to be remembered, which is why the draft checked
    // below has an empty one.
    ASSERT_TRUE(runTask(card.loginAndImport(kSignInEmail, kSignInPassword, false, AuthSite::zone2)));
    // Seen only after the refresh the card asks for.
    EXPECT_FALSE(root.read(authSessionProvider).dataOrNone()->isAuthenticated);
    notifier.refresh();
    const auto signedIn = root.read(authSessionProvider).dataOrNone();
    ASSERT_TRUE(signedIn);
    EXPECT_TRUE(signedIn->isAuthenticated);
    EXPECT_EQ(signedIn->draft, (AuthDraft{AuthSite::zone2, kSignInEmail, QString(), false}));

    // No refresh follows: signOut itself has to bring the container up to date. The draft must
    // survive it, while the token entry must go.
    notifier.signOut();
    const auto signedOut = root.read(authSessionProvider).dataOrNone();
    ASSERT_TRUE(signedOut);
    EXPECT_FALSE(signedOut->isAuthenticated);
    EXPECT_EQ(signedOut->draft, signedIn->draft);
    EXPECT_FALSE(store.store->contains(QStringLiteral("auth.session_auth_token")));
    // Listeners may hear of a change later than a read shows it, hence the wait. The refresh gives
    // true and the sign-out false; the signed-out state at the start is not reported.
    waitUntil([&] { return told.size() >= 2; });
    EXPECT_EQ(told, (QList<bool>{true, false}));

    // load shows loading first, keeping what was shown.
    QList<bool> loadingSeen;
    // Records true only for a loading form that still carries the earlier value. One load
    // therefore gives true while it runs and false once it has finished.
    auto watch = root.listen<Value>(authSessionProvider, [&](const Value*, const Value& next) {
        loadingSeen.append(next.isLoading() && next.valueOrPrevious().has_value());
    });
    notifier.load();
    waitUntil([&] { return loadingSeen.size() >= 2; });
    EXPECT_EQ(loadingSeen, (QList<bool>{true, false}));
}

TEST(AuthSessionContainer, AStoreThatCannotBeReadGivesTheErrorForm) {
    TestStore store;
    // The accessor throws on use, so the failure arises while the container builds its state and
    // has to end up there as an error.
    AuthServiceOptions broken{.store = []() -> KeyValueStore* { throw FileError("The disk is gone"); },
                              .secrets = store.secretAccess()};
    state::Root root({authSessionProvider.overrideWith(authSessionBuild(broken))});
    ASSERT_TRUE(root.read(authSessionProvider).hasError());
    EXPECT_EQ(state::errorText(root.read(authSessionProvider).error()), QStringLiteral("The disk is gone"));

    // A refresh that fails keeps the earlier data beside the error.
    AuthSessionNotifier good(root, optionsFor(store));
    // The container was built with the broken options, yet this refresh succeeds: a notifier reads
    // through the options it was given itself.
    good.refresh();
    EXPECT_TRUE(root.read(authSessionProvider).hasData());
    AuthSessionNotifier bad(root, broken);
    bad.refresh();
    EXPECT_TRUE(root.read(authSessionProvider).hasError());
    EXPECT_TRUE(root.read(authSessionProvider).valueOrPrevious().has_value());
}

TEST(AuthSessionContainer, QmlBindsItByName) {
    TestStore store;
    // Written entry by entry, without AuthStorage, which pins down the stored names. No last zone
    // is set, so the session falls back to zone 1.
    store.store->setString(QStringLiteral("auth.site_email.zone1"), QStringLiteral("q@b.c"));
    store.store->setBool(QStringLiteral("auth.site_remember_password.zone1"), true);
    // A readable password has to be there, otherwise its absence from the QML map checked below
    // would prove nothing.
    store.secrets.put(QStringLiteral("auth.site_saved_password.zone1"), QStringLiteral("hidden-pw"));
    store.store->setBool(QStringLiteral("auth.is_authenticated"), true);
    state::Root root({authSessionProvider.overrideWith(authSessionBuild(optionsFor(store)))});
    // Has to run before the name is looked up, since it makes the container known to QML.
    auth::registerAuthContainers();
    ASSERT_TRUE(state::StateValue::isKnownName(QStringLiteral("authSessionProvider")));
    // StateValue is given only a name and finds the container through this root. The inner block
    // ends the StateValue before the root is taken away again.
    state::setProcessRoot(&root);
    {
        state::StateValue value;
        value.setName(QStringLiteral("authSessionProvider"));
        EXPECT_EQ(value.value().toMap().value(QStringLiteral("loading")), QVariant(false));
        const QVariantMap session = value.value().toMap().value(QStringLiteral("value")).toMap();
        EXPECT_EQ(session.value(QStringLiteral("isAuthenticated")), QVariant(true));
        const QVariantMap draft = session.value(QStringLiteral("draft")).toMap();
        EXPECT_EQ(draft.value(QStringLiteral("email")), QVariant(QStringLiteral("q@b.c")));
        EXPECT_EQ(draft.value(QStringLiteral("site")), QVariant(QStringLiteral("zone1")));
        EXPECT_EQ(draft.value(QStringLiteral("rememberPassword")), QVariant(true));
        EXPECT_FALSE(draft.contains(QStringLiteral("password")));
    }
    // The root is a local of this test, so the process must not keep a pointer to it after the
    // return.
    state::setProcessRoot(nullptr);
}

TEST(AuthCopyTexts, ChineseForEveryChineseLocaleEnglishOtherwise) {
    struct Text {
        // A pointer to the getter ties each method to its two texts, so one loop can check them
        // all.
        QString (AuthCopy::*getter)() const;
        const char* english;
        const char* chinese;
    };
    const Text texts[] = {
        {&AuthCopy::signIn, "Sign In", "登录"},
        {&AuthCopy::signInIntro, "Import your subscription and continue with the original workflow.",
         "导入你的订阅后继续使用。"},
        {&AuthCopy::site, "Zone", "分区"},
        {&AuthCopy::email, "Email", "邮箱"},
        {&AuthCopy::password, "Password", "密码"},
        {&AuthCopy::rememberPassword, "Remember Password", "记住密码"},
        {&AuthCopy::forgotPassword, "Forgot Password", "忘记密码"},
        {&AuthCopy::signInAndImport, "Sign In & Import", "登录并导入"},
        {&AuthCopy::createAccount, "Create Account", "注册账户"},
        {&AuthCopy::copyDiagnosticInfo, "Copy diagnostics", "复制诊断信息"},
        {&AuthCopy::subscriptionSynced, "Subscription synced.", "订阅已同步。"},
        {&AuthCopy::subscriptionExpired,
         "Your subscription has expired. Renew it to fetch the subscription again.",
         "当前套餐已到期，续费后才能再次获取订阅。"},
        {&AuthCopy::subscriptionMissing,
         "This account does not have an active plan yet. Purchase or activate a plan before fetching the "
         "subscription.",
         "当前账号还没有可用套餐，购买或开通套餐后再获取订阅。"},
        {&AuthCopy::shellHeadline, "Secure account access for your workspace.",
         "为你的工作区提供安全登录入口。"},
        {&AuthCopy::shellSubtitle, "Sign in, import your subscription, and continue into the main workflow.",
         "登录后导入订阅，然后继续进入主工作流。"},
    };
    struct Locale {
        QLocale locale;
        bool chinese;
    };
    // Language alone decides. Traditional script, Taiwan and Hong Kong get the same Chinese texts
    // as China, while Japanese gets English.
    const Locale locales[] = {
        {QLocale(QLocale::Chinese, QLocale::China), true},
        {QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan), true},
        {QLocale(QStringLiteral("zh_Hant_HK")), true},
        {QLocale(QLocale::English, QLocale::UnitedStates), false},
        {QLocale(QLocale::Japanese, QLocale::Japan), false},
        {QLocale(QLocale::Russian), false},
    };
    for (const Locale& l : locales) {
        SCOPED_TRACE(l.locale.name().toStdString());
        const AuthCopy copy = AuthCopy::forLocale(l.locale);
        EXPECT_EQ(copy._isZh(), l.chinese);
        const QVariantMap all = copy.texts();
        // The table's texts all differ, so equal sizes together with the contains check below mean
        // that the map holds exactly these. A text added to the map without a row here fails.
        EXPECT_EQ(all.size(), static_cast<qsizetype>(std::size(texts)));
        for (const Text& t : texts) {
            // The table holds plain char strings, so the Chinese ones have to be decoded as UTF-8.
            const QString expected = QString::fromUtf8(l.chinese ? t.chinese : t.english);
            EXPECT_EQ((copy.*t.getter)(), expected);
            EXPECT_TRUE(all.values().contains(expected));
        }
        using State = AuthManagedSubscriptionState;
        EXPECT_EQ(copy.subscriptionStatusNotice({State::expired, std::nullopt}), copy.subscriptionExpired());
        EXPECT_EQ(copy.subscriptionStatusNotice({State::missing, std::nullopt}), copy.subscriptionMissing());
        // An active plan needs no notice, so the result is empty instead of a blank text.
        EXPECT_EQ(copy.subscriptionStatusNotice({State::active, std::nullopt}), std::nullopt);
    }
    // Built directly, the copy compares the whole code: "zh" gives Chinese, but "zh_CN" gives
    // English. A full locale therefore has to go through forLocale.
    EXPECT_EQ(AuthCopy{QStringLiteral("zh")}.signIn(), QStringLiteral("登录"));
    EXPECT_EQ(AuthCopy{QStringLiteral("zh_CN")}.signIn(), QStringLiteral("Sign In"));
}
