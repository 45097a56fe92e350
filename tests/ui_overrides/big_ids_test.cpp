// Ids past 2^53 (the ids the client makes are that large) through every view model and facade of the
// screens that hands one to QML or takes one back: each crosses as text, survives a trip through the
// JavaScript engine unchanged, and finds the same record again.

#include <QJSEngine>

#include "../app/app_test_support.h"
#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "state/containers/settings.h"
#include "state/qml/to_variant.h"
#include "ui/app/overrides/override_page_model.h"
#include "ui/app/overrides/rule_list_model.h"
#include "ui/app/overrides/script_list_model.h"
#include "ui/app/profiles/profile_edit_model.h"
#include "ui/app/profiles/profile_list_model.h"
#include "ui/app/tools/tools_view_models.h"

using namespace varnel;
using namespace varnel::test;
using namespace varnel::ui;
using namespace std::chrono_literals;

namespace {

// Each is exact only as a 64-bit integer: as a double it turns into its neighbour.
constexpr qint64 kProfile = 391063601340747776LL;
constexpr qint64 kOtherProfile = 391063601340747777LL;
constexpr qint64 kScript = (1LL << 53) + 1;
constexpr qint64 kRule = (1LL << 62) + 3;

// What a QML handler holds after the value has crossed: the engine's own text of it.
QString throughJs(QJSEngine& engine, const QVariant& value) {
    return engine.toScriptValue(value).toString();
}

class BigIds : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
        static_assert(double(kProfile) == double(kOtherProfile), "the two ids meet as doubles");
    }
    ScopedTimings timingsScope{fastAppTimings()};
    QJSEngine js;
};

} // namespace

TEST_F(BigIds, EveryIdCrossesAsTextAndFindsTheSameRecord) {
    AccountHooks account = defaultAccountHooks();
    account.guessZone = [](const Profile& p) -> std::optional<QString> {
        return p.id == kProfile ? std::optional<QString>(QStringLiteral("zone1")) : std::nullopt;
    };
    AppRig rig({}, {}, account);
    state::Root& root = rig.state();
    Profile neighbour = Profile::normal(QStringLiteral("Neighbour"));
    neighbour.id = kOtherProfile;
    Profile big = Profile::normal(QStringLiteral("Big"));
    big.id = kProfile;
    state::Profiles{root}.put(neighbour);
    state::Profiles{root}.put(big);
    Script script = Script::create(QStringLiteral("Big script"));
    script.id = kScript;
    state::Scripts{root}.put(script);
    Rule rule = Rule::create(QStringLiteral("DOMAIN,big.example,DIRECT"));
    rule.id = kRule;
    state::profileAddedRules(root, kProfile).put(rule);
    const QString profileText = QString::number(kProfile);
    const QString scriptText = QString::number(kScript);
    const QString ruleText = QString::number(kRule);

    // Profiles page: the row's id, and the calls that take it back.
    ProfileListModel profiles;
    ASSERT_TRUE(waitUntil([&] { return profiles.contains(profileText); }));
    int row = -1;
    for (int i = 0; i < profiles.rowCount(); ++i) {
        if (profiles.data(profiles.index(i), ProfileListModel::LabelRole).toString() ==
            QStringLiteral("Big")) {
            row = i;
        }
    }
    ASSERT_GE(row, 0);
    EXPECT_EQ(throughJs(js, profiles.data(profiles.index(row), ProfileListModel::ProfileIdRole)),
              profileText);
    EXPECT_EQ(throughJs(js, profiles.idAt(row)), profileText);
    EXPECT_TRUE(profiles.isManaged(profileText));
    EXPECT_FALSE(profiles.isManaged(QString::number(kOtherProfile)));
    profiles.select(profileText);
    ASSERT_TRUE(waitUntil([&] { return profiles.currentProfileId() == profileText; }));
    EXPECT_EQ(root.read(state::currentProfileIdProvider), std::optional<qint64>(kProfile));

    // Tools page: the override entry of the managed current profile.
    ManagedOverrideEntry entry;
    ASSERT_TRUE(waitUntil([&] { return entry.shown(); }));
    EXPECT_EQ(throughJs(js, entry.profileId()), profileText);

    // Edit sheet and override page, given the text.
    ProfileEditModel edit;
    edit.setProfileId(throughJs(js, profileText));
    EXPECT_EQ(edit.profileId(), profileText);
    EXPECT_EQ(edit.label(), QStringLiteral("Big"));
    OverridePageModel page;
    page.setProfileId(throughJs(js, entry.profileId()));
    EXPECT_TRUE(page.exists());
    EXPECT_TRUE(page.managed());
    page.setType(QStringLiteral("script"));
    ASSERT_TRUE(
        waitUntil([&] { return rig.store().profile(kProfile)->overwriteType == OverwriteType::script; }));
    EXPECT_EQ(rig.store().profile(kOtherProfile)->overwriteType, OverwriteType::standard);

    // The profile's added rules, and one of them by its id.
    RuleListModel rules;
    rules.setProfileId(profileText);
    ASSERT_TRUE(waitUntil([&] { return rules.count() == 1; }));
    EXPECT_EQ(throughJs(js, rules.data(rules.index(0), RuleListModel::RuleIdRole)), ruleText);
    EXPECT_EQ(rules.lineOf(ruleText), rule.value);
    rules.put(ruleText, QStringLiteral("DOMAIN,edited.example,DIRECT"));
    ASSERT_TRUE(
        waitUntil([&] { return rules.lineOf(ruleText) == QStringLiteral("DOMAIN,edited.example,DIRECT"); }));
    EXPECT_EQ(rules.count(), 1);
    rules.toggleSelected(ruleText);
    EXPECT_EQ(rules.selectedCount(), 1);

    // Scripts: the row's id, its label by id, and the choice stored in the profile.
    ScriptListModel scripts;
    scripts.setChosenFor(profileText);
    ASSERT_TRUE(waitUntil([&] { return scripts.count() == 1; }));
    EXPECT_EQ(throughJs(js, scripts.data(scripts.index(0), ScriptListModel::ScriptIdRole)), scriptText);
    EXPECT_EQ(scripts.labelOf(scriptText), QStringLiteral("Big script"));
    scripts.choose(scriptText);
    ASSERT_TRUE(
        waitUntil([&] { return rig.store().profile(kProfile)->scriptId == std::optional<qint64>(kScript); }));
    EXPECT_EQ(scripts.chosenId(), scriptText);
    EXPECT_FALSE(rig.store().profile(kOtherProfile)->scriptId.has_value());

    // Records read through a container binding carry their ids as text too.
    const QVariantMap bound = state::toVariant(*rig.store().profile(kProfile)).toMap();
    EXPECT_EQ(throughJs(js, bound.value(QStringLiteral("id"))), profileText);
    EXPECT_EQ(throughJs(js, bound.value(QStringLiteral("scriptId"))), scriptText);
}
