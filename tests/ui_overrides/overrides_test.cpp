// The override screens' view models and the controller operations behind them, on the stand-in core
// in a temporary home: the two rule lists (put, edit, select, delete with a question, reorder with the
// keys in the database), the per-profile switches of global rules, the override type and script
// choice with their effect on the final configuration, leaving the page, and the scripts with their
// files.

#include <QAbstractItemModelTester>
#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>

#include "../app/app_test_support.h"
#include "app/detached.h"
#include "common/snowflake.h"
#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "storage/database/database.h"
#include "storage/database/rules_dao.h"
#include "ui/app/overrides/override_page_model.h"
#include "ui/app/overrides/rule_list_model.h"
#include "ui/app/overrides/script_list_model.h"

using namespace varnel;
using namespace varnel::test;
using namespace varnel::ui;
using namespace std::chrono_literals;

namespace {

QStringList linesOf(const RuleListModel& model) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        out << model.data(model.index(i), RuleListModel::LineRole).toString();
    }
    return out;
}

QStringList labelsOf(const ScriptListModel& model) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        out << model.data(model.index(i), ScriptListModel::LabelRole).toString();
    }
    return out;
}

QStringList storedLines(AppRig& rig, std::optional<qint64> profileId) {
    const auto rules = runTask(profileId ? rig.db->rulesDao().allProfileAddedRules(*profileId).get()
                                         : rig.db->rulesDao().get().get());
    QStringList out;
    for (const Rule& r : rules.value_or(QList<Rule>())) {
        out << r.value;
    }
    return out;
}

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class OverridesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
    }
    ScopedTimings timingsScope{fastAppTimings()};
};

} // namespace

TEST_F(OverridesTest, RuleListsAddEditSelectDeleteAndReorder) {
    AppRig rig;
    RuleListModel global;
    QAbstractItemModelTester tester(&global, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(global.count(), 0);

    global.put(QString(), QStringLiteral("DOMAIN,one.example,DIRECT"));
    global.put(QString(), QStringLiteral("DOMAIN,two.example,REJECT"));
    global.put(QString(), QStringLiteral("DOMAIN,three.example,DIRECT"));
    // A new rule goes first.
    ASSERT_TRUE(waitUntil([&] { return global.count() == 3; }));
    EXPECT_EQ(linesOf(global), (QStringList{"DOMAIN,three.example,DIRECT", "DOMAIN,two.example,REJECT",
                                            "DOMAIN,one.example,DIRECT"}));
    ASSERT_TRUE(waitUntil([&] { return storedLines(rig, std::nullopt).size() == 3; }));

    // Editing keeps the rule's id and place.
    const QString twoId = global.idAt(1);
    global.put(twoId, QStringLiteral("DOMAIN,two.example,DIRECT"));
    ASSERT_TRUE(
        waitUntil([&] { return global.lineOf(twoId) == QLatin1String("DOMAIN,two.example,DIRECT"); }));
    EXPECT_EQ(global.idAt(1), twoId);

    // Reorder twice in a row: the keys in the database give the shown order after a reload.
    global.move(0, 2);
    global.move(0, 1);
    const QStringList shown = linesOf(global);
    EXPECT_EQ(shown, (QStringList{"DOMAIN,one.example,DIRECT", "DOMAIN,two.example,DIRECT",
                                  "DOMAIN,three.example,DIRECT"}));
    EXPECT_TRUE(waitUntil([&] { return storedLines(rig, std::nullopt) == shown; }));

    // Select one, select all, select all again (nothing), back drops the selection.
    global.toggleSelected(global.idAt(0));
    EXPECT_EQ(global.selectedCount(), 1);
    global.selectAll();
    EXPECT_EQ(global.selectedCount(), 3);
    global.selectAll();
    EXPECT_EQ(global.selectedCount(), 0);
    global.toggleSelected(global.idAt(0));
    EXPECT_TRUE(global.clearSelection());
    EXPECT_FALSE(global.clearSelection()); // the next back leaves the page

    // Delete asks; Cancel keeps the rules and the selection, Confirm deletes the selected ones.
    global.toggleSelected(global.idAt(0));
    global.toggleSelected(global.idAt(1));
    rig.ui.answer = false;
    ASSERT_TRUE(runTask(global.runDelete()));
    EXPECT_EQ(rig.ui.dialogs.back().message,
              QStringLiteral("Are you sure you want to delete the selected Rule?"));
    EXPECT_EQ(global.count(), 3);
    EXPECT_EQ(global.selectedCount(), 2);
    rig.ui.answer = true;
    ASSERT_TRUE(runTask(global.runDelete()));
    EXPECT_EQ(global.selectedCount(), 0);
    EXPECT_EQ(linesOf(global), (QStringList{"DOMAIN,three.example,DIRECT"}));
    EXPECT_TRUE(waitUntil([&] { return storedLines(rig, std::nullopt).size() == 1; }));

    // The profile's own list is a separate list with its own selection.
    RuleListModel added;
    added.setProfileId(QString::number(kProfileId));
    added.put(QString(), QStringLiteral("DOMAIN,mine.example,DIRECT"));
    ASSERT_TRUE(waitUntil([&] { return added.count() == 1; }));
    EXPECT_EQ(global.count(), 1);
    EXPECT_TRUE(
        waitUntil([&] { return storedLines(rig, kProfileId) == QStringList{"DOMAIN,mine.example,DIRECT"}; }));
    added.toggleSelected(added.idAt(0));
    EXPECT_EQ(global.selectedCount(), 0);
}

// The system clock set back an hour while the client runs, then a rule added on the Rule Override
// screen: the rule is kept and saved beside the one added before the step (the shared id generator
// reads a clock of the test's).
TEST_F(OverridesTest, ARuleAddedAfterTheClockWasSetBackIsSaved) {
    AppRig rig;
    std::atomic<qint64> micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
    snowflake().setClock([&micros] { return micros.load(); });
    const auto systemClock = qScopeGuard([] { snowflake().setClock({}); });
    RuleListModel global;

    global.put(QString(), QStringLiteral("DOMAIN,before.example,DIRECT"));
    ASSERT_TRUE(waitUntil([&] { return global.count() == 1; }));
    micros -= 3600LL * 1000 * 1000;
    global.put(QString(), QStringLiteral("DOMAIN,after.example,DIRECT"));

    ASSERT_TRUE(waitUntil([&] { return global.count() == 2; }));
    EXPECT_EQ(linesOf(global), (QStringList{"DOMAIN,after.example,DIRECT", "DOMAIN,before.example,DIRECT"}));
    EXPECT_NE(global.idAt(0), global.idAt(1));
    EXPECT_TRUE(waitUntil([&] {
        return storedLines(rig, std::nullopt) ==
               QStringList{"DOMAIN,after.example,DIRECT", "DOMAIN,before.example,DIRECT"};
    })) << storedLines(rig, std::nullopt).join(u'\n').toStdString();
}

TEST_F(OverridesTest, ALineWhoseFieldsHoldASeparatorIsNeitherStoredNorChanged) {
    AppRig rig;
    RuleListModel global;
    global.put(QString(), QStringLiteral("DOMAIN,kept.example,DIRECT"));
    ASSERT_TRUE(waitUntil([&] { return storedLines(rig, std::nullopt).size() == 1; }));
    const QString keptId = global.idAt(0);
    const QStringList refused{
        QStringLiteral("DOMAIN,x.com,REJECT,DIRECT"),        // read by the core with the target REJECT
        QStringLiteral("DOMAIN,x.com\nMATCH,REJECT,DIRECT"), // a pasted line break
        QStringLiteral("DOMAIN,x.com,DIR\rECT"),
        QStringLiteral("AND,((DOMAIN,a)),(NETWORK,udp),REJECT"), // a comma outside the brackets
    };
    for (const QString& line : refused) {
        SCOPED_TRACE(line.toStdString());
        const std::size_t shownBefore = rig.root->messages().shown().size() + rig.root->messages().waiting();
        global.put(QString(), line);
        global.put(keptId, line);
        EXPECT_EQ(rig.root->messages().shown().size() + rig.root->messages().waiting(), shownBefore + 2);
    }
    // A logical rule's bracketed commas are its own.
    global.put(QString(), QStringLiteral("AND,((DOMAIN,a.example),(NETWORK,udp)),REJECT"));
    EXPECT_TRUE(waitUntil([&] {
        return storedLines(rig, std::nullopt) ==
               QStringList{"AND,((DOMAIN,a.example),(NETWORK,udp)),REJECT", "DOMAIN,kept.example,DIRECT"};
    })) << storedLines(rig, std::nullopt).join('|').toStdString();
    EXPECT_EQ(linesOf(global), storedLines(rig, std::nullopt));
}

TEST_F(OverridesTest, OverrideChoicesShapeTheFinalConfigurationAndLeavingAppliesOnlyAChange) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    const QString id = QString::number(kProfileId);
    Profile other = Profile::normal(QStringLiteral("Other"));
    rig.controller().putProfile(other);

    RuleListModel global;
    global.put(QString(), QStringLiteral("DOMAIN,global.example,REJECT"));
    RuleListModel added;
    added.setProfileId(id);
    added.put(QString(), QStringLiteral("DOMAIN,added.example,DIRECT"));
    ASSERT_TRUE(waitUntil([&] { return global.count() == 1 && added.count() == 1; }));

    OverridePageModel page;
    page.setProfileId(id);
    EXPECT_TRUE(page.exists());
    EXPECT_EQ(page.title(), QStringLiteral("Override"));
    EXPECT_EQ(page.overwriteType(), QStringLiteral("standard"));
    QSignalSpy previews(&page, &OverridePageModel::previewReady);
    auto preview = [&]() -> QString {
        previews.clear();
        runTask(page.runPreview(), 20s);
        return previews.isEmpty() ? QString() : previews.back().at(1).toString();
    };
    // The added rules come first: the global rule, the profile's own, then the profile's rules.
    QString yaml;
    EXPECT_TRUE(waitUntil([&] {
        yaml = preview();
        return yaml.contains(QLatin1String("added.example"));
    }));
    const auto at = [&](const char* part) { return yaml.indexOf(QLatin1String(part)); };
    ASSERT_GE(at("global.example"), 0) << yaml.toStdString();
    EXPECT_LT(at("global.example"), at("added.example"));
    EXPECT_LT(at("added.example"), at("MATCH,Proxy"));

    // Switched off for this profile only.
    RuleListModel switches;
    switches.setSwitchesFor(id);
    ASSERT_TRUE(waitUntil([&] { return switches.count() == 1; }));
    switches.setOn(switches.idAt(0), false);
    ASSERT_TRUE(waitUntil([&] { return !switches.data(switches.index(0), RuleListModel::OnRole).toBool(); }));
    RuleListModel otherSwitches;
    otherSwitches.setSwitchesFor(QString::number(other.id));
    ASSERT_TRUE(waitUntil([&] { return otherSwitches.count() == 1; }));
    EXPECT_TRUE(otherSwitches.data(otherSwitches.index(0), RuleListModel::OnRole).toBool());
    EXPECT_EQ(global.count(), 1); // still listed globally
    EXPECT_TRUE(waitUntil([&] { return !preview().contains(QLatin1String("global.example")); }));

    // Leaving the page sets the core up again only after a change.
    EXPECT_TRUE(runTask(rig.controller().needSetup()).value_or(false));
    ASSERT_TRUE(runTask(rig.controller().applyProfile(), 20s));
    EXPECT_FALSE(runTask(rig.controller().needSetup()).value_or(true));

    // A script: create, choose, its effect replaces the added rules.
    ScriptListModel scripts;
    ScriptListModel choice;
    choice.setChosenFor(id);
    scripts.openEditor(QString());
    ASSERT_TRUE(runTask(scripts.runSave(
        QStringLiteral("Tag"),
        QStringLiteral("const main = (config) => {\n  config.rules = ['DOMAIN,script.example,DIRECT', "
                       "...config.rules];\n  return config;\n}"))));
    ASSERT_TRUE(waitUntil([&] { return choice.count() == 1; }));
    page.setType(QStringLiteral("script"));
    ASSERT_TRUE(waitUntil([&] { return page.overwriteType() == QLatin1String("script"); }));
    EXPECT_EQ(page.typeDescription(), QStringLiteral("Script mode, use external extension scripts, provide "
                                                     "one-click override configuration capability"));
    choice.choose(choice.idAt(0));
    ASSERT_TRUE(waitUntil([&] { return choice.chosenId() == choice.idAt(0); }));
    yaml = preview();
    EXPECT_TRUE(yaml.contains(QLatin1String("script.example"))) << yaml.toStdString();
    EXPECT_FALSE(yaml.contains(QLatin1String("added.example")));
    EXPECT_TRUE(runTask(rig.controller().needSetup()).value_or(false));

    // Choosing the chosen script clears the choice.
    choice.choose(choice.idAt(0));
    ASSERT_TRUE(waitUntil([&] { return choice.chosenId().isEmpty(); }));
    EXPECT_FALSE(rig.store().profile(kProfileId)->scriptId.has_value());

    // Back to standard: the added rules are as they were.
    page.setType(QStringLiteral("standard"));
    ASSERT_TRUE(waitUntil([&] { return page.overwriteType() == QLatin1String("standard"); }));
    EXPECT_EQ(linesOf(added), QStringList{"DOMAIN,added.example,DIRECT"});

    // A profile id with no profile: standard, unmanaged texts, no preview.
    OverridePageModel missing;
    missing.setProfileId(QStringLiteral("77"));
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.overwriteType(), QStringLiteral("standard"));
    EXPECT_EQ(missing.typeHeader(), QStringLiteral("Override mode"));
    QSignalSpy none(&missing, &OverridePageModel::previewReady);
    ASSERT_TRUE(runTask(missing.runPreview()));
    EXPECT_EQ(none.count(), 0);
}

TEST_F(OverridesTest, ScriptsNameBeforeWritingAndADeletedScriptBuildsWithout) {
    AppRig rig;
    ASSERT_TRUE(runTask(rig.root->startUp(), 30s));
    const QString scriptsDir = appPath().scriptsDirPath();
    auto scriptFiles = [&] { return QDir(scriptsDir).entryList(QDir::Files).size(); };
    ScriptListModel scripts;
    QAbstractItemModelTester tester(&scripts, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy opened(&scripts, &ScriptListModel::openEditorRequested);
    QSignalSpy askName(&scripts, &ScriptListModel::nameRequested);
    QSignalSpy closed(&scripts, &ScriptListModel::editorCloseRequested);

    // A new script opens with the template; without a name the save asks for one and writes nothing.
    scripts.openEditor(QString());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.back().at(0).toString(), QString());
    EXPECT_EQ(opened.back().at(1).toString(), ScriptListModel::newScriptTemplate());
    scripts.editorSave(QString(), QStringLiteral("const main = (c) => c;"));
    ASSERT_EQ(askName.count(), 1);
    EXPECT_EQ(scriptFiles(), 0);
    EXPECT_EQ(scripts.nameError(QString()), QStringLiteral("Name cannot be empty"));
    ASSERT_TRUE(runTask(scripts.runSave(QStringLiteral("First"), QStringLiteral("// first"))));
    EXPECT_EQ(closed.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return scripts.count() == 1; }));
    const QString firstId = scripts.idAt(0);

    // A second new script under a name in use is refused while typing and on save; no file is left.
    scripts.openEditor(QString());
    EXPECT_EQ(scripts.nameError(QStringLiteral("First")), QStringLiteral("Current Name already exists"));
    rig.ui.dialogs.clear();
    ASSERT_TRUE(runTask(scripts.runSave(QStringLiteral("First"), QStringLiteral("// intruder"))));
    ASSERT_FALSE(rig.ui.dialogs.empty());
    EXPECT_EQ(rig.ui.dialogs.back().message, QStringLiteral("Current Name already exists"));
    EXPECT_EQ(scriptFiles(), 1);
    EXPECT_EQ(closed.count(), 1);
    ASSERT_TRUE(runTask(scripts.runSave(QStringLiteral("Second"), QStringLiteral("// second"))));
    ASSERT_TRUE(waitUntil([&] { return scripts.count() == 2; }));
    EXPECT_EQ(labelsOf(scripts), (QStringList{"First", "Second"})); // a new script goes last
    const QString secondId = scripts.idAt(1);

    // Renaming Second to First is refused and leaves both files; to its own name is fine.
    scripts.openEditor(secondId);
    EXPECT_EQ(opened.back().at(1).toString(), QStringLiteral("// second"));
    EXPECT_TRUE(scripts.nameError(QStringLiteral("Second")).isEmpty());
    ASSERT_TRUE(runTask(scripts.runSave(QStringLiteral("First"), QStringLiteral("// renamed"))));
    EXPECT_EQ(fileText(appPath().getScriptPath(secondId)), QStringLiteral("// second"));
    EXPECT_EQ(fileText(appPath().getScriptPath(firstId)), QStringLiteral("// first"));
    EXPECT_EQ(labelsOf(scripts), (QStringList{"First", "Second"}));

    // Leaving: an unchanged text (a new title alone) leaves at once; a changed text asks.
    EXPECT_TRUE(scripts.editorLeave(QStringLiteral("Renamed"), QStringLiteral("// second")));
    rig.ui.answer = false;
    QSignalSpy discarded(&scripts, &ScriptListModel::editorDiscardRequested);
    ASSERT_TRUE(runTask(scripts.runLeave(QStringLiteral("Second"), QStringLiteral("// edited"))));
    EXPECT_EQ(rig.ui.dialogs.back().message, QStringLiteral("Do you want to save the changes?"));
    EXPECT_EQ(discarded.count(), 1);
    EXPECT_EQ(fileText(appPath().getScriptPath(secondId)), QStringLiteral("// second"));
    rig.ui.answer = true;
    ASSERT_TRUE(runTask(scripts.runLeave(QStringLiteral("Second"), QStringLiteral("// edited"))));
    EXPECT_EQ(fileText(appPath().getScriptPath(secondId)), QStringLiteral("// edited"));

    // A script whose file is missing opens with the template.
    QFile::remove(appPath().getScriptPath(firstId));
    scripts.openEditor(firstId);
    EXPECT_EQ(opened.back().at(1).toString(), ScriptListModel::newScriptTemplate());

    // The profile runs Second; deleting it (after the question) removes row, selection and file, the
    // profile keeps the id, builds as without a script and shows none chosen.
    ScriptListModel choice;
    choice.setChosenFor(QString::number(kProfileId));
    rig.controller().setOverwriteType(kProfileId, OverwriteType::script);
    choice.choose(secondId);
    ASSERT_TRUE(waitUntil([&] { return choice.chosenId() == secondId; }));
    scripts.toggleSelected(secondId);
    EXPECT_EQ(scripts.selectedId(), secondId);
    rig.ui.answer = true;
    ASSERT_TRUE(runTask(scripts.runDelete()));
    EXPECT_EQ(rig.ui.dialogs.back().message,
              QStringLiteral("Are you sure you want to delete the current Script?"));
    ASSERT_TRUE(waitUntil([&] { return scripts.count() == 1; }));
    EXPECT_TRUE(scripts.selectedId().isEmpty());
    EXPECT_FALSE(QFile::exists(appPath().getScriptPath(secondId)));
    EXPECT_EQ(rig.store().profile(kProfileId)->scriptId, secondId.toLongLong());
    EXPECT_TRUE(waitUntil([&] { return choice.chosenId().isEmpty(); }));

    OverridePageModel page;
    page.setProfileId(QString::number(kProfileId));
    QSignalSpy previews(&page, &OverridePageModel::previewReady);
    ASSERT_TRUE(runTask(page.runPreview(), 20s));
    ASSERT_EQ(previews.count(), 1);
    EXPECT_TRUE(previews.back().at(1).toString().contains(QLatin1String("MATCH,Proxy")));
    ASSERT_TRUE(runTask(rig.controller().applyProfile(true), 20s));
}
