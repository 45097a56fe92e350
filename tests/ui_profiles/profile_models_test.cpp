// The profiles screens' view models and the controller operations behind them, end to end on the
// stand-in core with a loopback subscription server: adding by URL, file and QR image, updating all
// with one failure dialog, the card actions (sync, export, copy, delete, preview), the sort sheet's
// working copy, and the edit sheet (label, URL, interval, the profile text with the core's verdict and
// the cache question, the save's failures).

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "../app/app_test_support.h"
#include "../app/subscription_server.h"
#include "app/profiles_screen.h"
#include "auth/rule_override.h"
#include "held_server.h"
#include "l10n/app_localizations.h"
#include "platform/picker.h"
#include "state/containers/database.h"
#include "state/containers/derived.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "ui/app/profiles/profile_edit_model.h"
#include "ui/app/profiles/profile_list_model.h"
#include "ui/app/profiles/profile_sort_model.h"

using namespace varnel;
using namespace varnel::test;
using namespace varnel::ui;
using namespace std::chrono_literals;

namespace {

const QByteArray kPlan = "proxies:\n  - name: Node A\n    type: http\n    server: 127.0.0.1\n    port: 9\n"
                         "proxy-groups:\n  - name: Proxy\n    type: select\n    proxies: [Node A, DIRECT]\n"
                         "rules:\n  - MATCH,Proxy\n";
const QByteArray kOtherPlan =
    "proxies:\n  - name: Node B\n    type: http\n    server: 127.0.0.1\n    port: 10\n"
    "proxy-groups:\n  - name: Proxy\n    type: select\n    proxies: [Node B]\n"
    "rules:\n  - MATCH,Proxy\n";

// The dialogs and short messages the controller shows, as the shell would get them.
class RecordingUi : public FakeUi {
public:
    std::vector<QList<UpdatingMessage>> updatingDialogs;
    QCoro::Task<std::optional<bool>> showUpdatingMessages(QList<UpdatingMessage> messages) override {
        updatingDialogs.push_back(messages);
        co_return true;
    }
};

struct ProfilesRig {
    SubscriptionServer server;
    // Declared before the rig, so they outlive it: its teardown runs the event loop, where the
    // controller may still show a dialog and the next queued notice comes up.
    RecordingUi ui;
    QStringList notices;
    AppRig rig;

    ProfilesRig() {
        rig.globalState().setUi(ui);
        StatusMessageQueue& queue = rig.globalState().messages();
        QObject::connect(&queue, &StatusMessageQueue::shownChanged, [this, &queue] {
            for (const CommonMessage& m : queue.shown()) {
                if (notices.isEmpty() || notices.back() != m.text) {
                    notices << m.text;
                }
            }
        });
        server.set(QStringLiteral("plan"),
                   {kPlan, {{"subscription-userinfo", "upload=1; download=2; total=100"}}});
        server.set(QStringLiteral("other"), {kOtherPlan, {}});
    }
    AppController& c() { return rig.controller(); }
    std::optional<Profile> stored(qint64 id) { return rig.store().profile(id); }
    // The profile's row as the database holds it (the list shows a change before it is stored).
    std::optional<Profile> inDatabase(qint64 id) {
        return findProfile(runTask(rig.db->profilesDao().all().get()).value_or(QList<Profile>()), id);
    }
    QString fileOf(qint64 id) { return rig.home.file(QStringLiteral("profiles/%1.yaml").arg(id)); }
    Profile addUrl(const QString& name) {
        const auto added = runTask(c().addProfileFromText(server.url(name)), 30s);
        EXPECT_TRUE(added && *added) << name.toStdString();
        return added && *added ? **added : Profile{};
    }
    bool noticed(const QString& part) {
        return waitUntil([&] {
            for (const QString& n : notices) {
                if (n.contains(part)) {
                    return true;
                }
            }
            return false;
        });
    }
};

QImage qrImage(const QString& text) {
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setMargin(4)
                                        .encode(text.toStdWString(), 300, 300);
    QImage image(matrix.width(), matrix.height(), QImage::Format_RGB32);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return image;
}

// The platform's open-image dialog answering one chosen file.
class ChosenImage : public platform::FileDialogs {
public:
    explicit ChosenImage(QString path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> openFile(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> saveFile(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> openImage(QString) override { co_return m_path; }

private:
    QString m_path;
};

QStringList idsOf(const ProfileListModel& model) {
    QStringList ids;
    for (int i = 0; i < model.rowCount(); ++i) {
        ids << model.data(model.index(i), ProfileListModel::ProfileIdRole).toString();
    }
    return ids;
}

class ProfilesScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
    }
    ScopedTimings timingsScope{fastAppTimings()};
};

} // namespace

TEST_F(ProfilesScreenTest, AddingByUrlFileAndQrImage) {
    ProfilesRig p;
    ASSERT_TRUE(runTask(p.rig.root->startUp(), 30s));
    // By URL: the subscription's usage comes along.
    const Profile byUrl = p.addUrl(QStringLiteral("plan"));
    ASSERT_TRUE(byUrl.subscriptionInfo.has_value());
    EXPECT_EQ(byUrl.subscriptionInfo->total, 100);
    // By file: labelled with the file name, its text validated by the core.
    const QString picked = p.rig.home.file(QStringLiteral("Work.yaml"));
    {
        QFile f(picked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kOtherPlan);
    }
    p.rig.desktop.picked =
        platform::PickedFile{QStringLiteral("Work.yaml"), picked, kOtherPlan.size(), kOtherPlan};
    const auto byFile = runTask(p.c().addProfileFormFile(), 30s);
    ASSERT_TRUE(byFile && *byFile);
    EXPECT_EQ((*byFile)->label, QStringLiteral("Work.yaml"));
    EXPECT_EQ(fileBytes(p.fileOf((*byFile)->id)), kOtherPlan);
    // By QR image: the platform picker reads the code of a generated image of the link.
    const QString image = p.rig.home.file(QStringLiteral("code.png"));
    ASSERT_TRUE(qrImage(p.server.url(QStringLiteral("other"))).save(image));
    ChosenImage dialogs(image);
    platform::Picker picker(dialogs, {});
    p.rig.desktop.qrText = runTask(picker.pickerConfigQRCode()).value_or(std::nullopt);
    ASSERT_EQ(p.rig.desktop.qrText, std::optional<QString>(p.server.url(QStringLiteral("other"))));
    const int before = p.rig.store().profiles().size();
    ASSERT_TRUE(runTask(p.c().addProfileFormQrCode()));
    EXPECT_TRUE(waitUntil([&] { return p.rig.store().profiles().size() == before + 1; }, 10s));
    EXPECT_EQ(p.server.hits(QStringLiteral("other")), 1);
    // A link over another scheme is refused before anything is downloaded.
    EXPECT_FALSE(runTask(p.c().addProfileFromText(QStringLiteral("ftp://127.0.0.1/plan")), 30s)
                     .value_or(std::nullopt));
    ASSERT_FALSE(p.ui.dialogs.empty());
    EXPECT_EQ(p.ui.dialogs.back().message, QStringLiteral("Please input a valid profile URL"));
}

TEST_F(ProfilesScreenTest, ListFollowsTheStoreByDifferenceAndUpdateAllReportsFailuresOnce) {
    ProfilesRig p;
    ASSERT_TRUE(runTask(p.rig.root->startUp(), 30s));
    ProfileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    ASSERT_EQ(model.count(), 1);
    EXPECT_EQ(model.currentProfileId(), QString::number(kProfileId));
    EXPECT_FALSE(model.hasUrl(QString::number(kProfileId)));

    const Profile good = p.addUrl(QStringLiteral("plan"));
    Profile broken = Profile::normal(QStringLiteral("  Broken "), p.server.url(QStringLiteral("missing")));
    p.c().putProfile(broken);
    ASSERT_TRUE(waitUntil([&] { return model.count() == 3; }));
    const int brokenRow = int(idsOf(model).indexOf(QString::number(broken.id)));
    ASSERT_GE(brokenRow, 0);
    EXPECT_EQ(model.data(model.index(brokenRow), ProfileListModel::LabelRole).toString(),
              QStringLiteral("Broken"));
    const int goodRow = int(idsOf(model).indexOf(QString::number(good.id)));
    EXPECT_EQ(model.data(model.index(goodRow), ProfileListModel::SubscriptionInfoRole).toMap().value("total"),
              100.0);
    EXPECT_EQ(model.data(model.index(goodRow), ProfileListModel::LastUpdateTextRole).toString(),
              QStringLiteral("Just now"));

    // One pass: both updates run, the file profile is skipped, one dialog lists the one failure.
    p.server.set(QStringLiteral("plan"),
                 {kPlan, {{"subscription-userinfo", "upload=1; download=2; total=100"}}, 400});
    const int hits = p.server.hits(QStringLiteral("plan"));
    model.updateAll();
    EXPECT_TRUE(model.updatingAll());
    EXPECT_TRUE(
        waitUntil([&] { return model.data(model.index(goodRow), ProfileListModel::UpdatingRole).toBool(); }));
    model.updateAll(); // a second press while the pass runs starts nothing
    ASSERT_TRUE(waitUntil([&] { return !model.updatingAll(); }, 20s));
    EXPECT_EQ(p.server.hits(QStringLiteral("plan")), hits + 1);
    ASSERT_EQ(p.ui.updatingDialogs.size(), 1u);
    ASSERT_EQ(p.ui.updatingDialogs[0].size(), 1);
    EXPECT_EQ(p.ui.updatingDialogs[0][0].label, QStringLiteral("Broken"));
    EXPECT_EQ(p.ui.updatingDialogs[0][0].message, QStringLiteral("The server answered: HTTP 404 Not Found"));
    EXPECT_FALSE(model.data(model.index(goodRow), ProfileListModel::UpdatingRole).toBool());
    // No failure, no dialog.
    p.server.set(QStringLiteral("missing"), {kOtherPlan, {}});
    ASSERT_TRUE(runTask(model.runUpdateAll(), 20s));
    EXPECT_EQ(p.ui.updatingDialogs.size(), 1u);

    // Reordered, renamed, deleted: moves, changes and removals, never a reset.
    QList<Profile> reversed = model.profiles();
    std::reverse(reversed.begin(), reversed.end());
    const QStringList before = idsOf(model);
    p.c().reorder(reversed);
    ASSERT_TRUE(waitUntil([&] { return idsOf(model) == QStringList(before.rbegin(), before.rend()); }));
    p.c().putProfile(p.stored(good.id)->copyWith({.label = QStringLiteral("Renamed")}));
    EXPECT_TRUE(waitUntil([&] {
        return model.data(model.index(int(idsOf(model).indexOf(QString::number(good.id)))),
                          ProfileListModel::LabelRole) == QStringLiteral("Renamed");
    }));
    model.select(QString::number(good.id));
    EXPECT_TRUE(waitUntil([&] { return model.currentProfileId() == QString::number(good.id); }));
    EXPECT_TRUE(runTask(p.c().deleteProfile(broken.id)));
    EXPECT_TRUE(waitUntil([&] { return model.count() == 2; }));
    EXPECT_EQ(resets.count(), 0);
    // Managed profiles are flagged; a managed current one shows the override button.
    p.rig.state().set(state::managedProfileZonesProvider,
                      QHash<qint64, QString>{{good.id, QStringLiteral("zone1")}});
    EXPECT_TRUE(waitUntil([&] { return model.currentIsManaged(); }));
    EXPECT_TRUE(model.isManaged(QString::number(good.id)));
    EXPECT_EQ(idsOf(model).first(), QString::number(good.id)); // managed zones come first
    EXPECT_FALSE(model.data(model.index(0), ProfileListModel::InvalidSubscriptionRole).toBool());
    // The managed card's rule line follows its zone's mode: reading, a mode (emphasised unless the
    // original rules), nothing when no mode can be read. Other cards have none.
    {
        using RuleState = state::AsyncValue<std::optional<ManagedRuleOverrideState>>;
        const auto ruleState = managedRuleOverrideStateProvider(good.id);
        auto line = [&](int role) { return model.data(model.index(0), role); };
        EXPECT_TRUE(waitUntil([&] { return !p.rig.state().read(ruleState).isLoading(); }));
        struct Case {
            RuleState state;
            QString text;
            bool emphasis;
        };
        const Case cases[] = {
            {RuleState::loading(), QStringLiteral("Rule: Loading..."), false},
            {RuleState::data(ManagedRuleOverrideState{.mode = AuthRuleMode::blacklist}),
             QStringLiteral("Rule: Blacklist"), true},
            {RuleState::data(ManagedRuleOverrideState{.mode = AuthRuleMode::custom}),
             QStringLiteral("Rule: Custom"), true},
            {RuleState::data(ManagedRuleOverrideState{.mode = AuthRuleMode::original}),
             QStringLiteral("Rule: Original Rules"), false},
            {RuleState::data(std::nullopt), QString(), false},
        };
        for (const Case& c : cases) {
            p.rig.state().set(ruleState, c.state);
            EXPECT_TRUE(waitUntil([&] { return line(ProfileListModel::RuleLineRole).toString() == c.text; }))
                << c.text.toStdString();
            EXPECT_EQ(line(ProfileListModel::RuleEmphasisRole).toBool(), c.emphasis) << c.text.toStdString();
        }
        EXPECT_EQ(model.data(model.index(1), ProfileListModel::RuleLineRole).toString(), QString());
    }
    p.c().putProfile(p.stored(good.id)->copyWith(
        {.subscriptionInfo = std::optional<std::optional<SubscriptionInfo>>(SubscriptionInfo{.total = 0})}));
    EXPECT_TRUE(waitUntil(
        [&] { return model.data(model.index(0), ProfileListModel::InvalidSubscriptionRole).toBool(); }));

    // Columns: one per 280 of content width, at least one.
    EXPECT_EQ(state::profilesColumns(559), 1);
    EXPECT_EQ(state::profilesColumns(560), 2);
    EXPECT_EQ(state::profilesColumns(839), 2);
    EXPECT_EQ(state::profilesColumns(840), 3);
}

// A kept page shows its cards for hours: the ages on them move on with the clock, not only when a
// profile changes.
TEST_F(ProfilesScreenTest, UpdateAllKeepsOnlyAFewDownloadsInFlightAndTellsEveryOutcome) {
    ProfilesRig p;
    ASSERT_TRUE(runTask(p.rig.root->startUp(), 30s));
    // Twelve subscriptions over three servers that hold their answers: the network stack would open
    // six connections to each at once, so only the pass can keep the downloads (each up to its size
    // bound) few.
    HeldHttpServers servers(3, "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
                               "Content-Length: 12\r\nConnection: close\r\n\r\nBusy, later\n");
    QList<Profile> slow;
    QList<UpdatingMessage> expected;
    for (int i = 0; i < 12; ++i) {
        const Profile profile = Profile::normal(QStringLiteral("Slow %1").arg(i),
                                                servers.url(i, QStringLiteral("/sub%1").arg(i)));
        p.c().putProfile(profile);
        slow.append(profile);
        expected.append({profile.label,
                         QStringLiteral("The server answered: HTTP 503 Service Unavailable: Busy, later")});
    }
    QCoro::Task<QList<UpdatingMessage>> pass = p.c().updateProfiles(slow);
    ASSERT_TRUE(waitUntil([&] { return servers.held() >= 4; }));
    // A check that nothing more comes: when nothing bounds the pass, all twelve arrive meanwhile.
    spin(500ms);
    EXPECT_EQ(servers.held(), 4);
    servers.release();
    const std::optional<QList<UpdatingMessage>> failures = runTask(std::move(pass), 30s);
    ASSERT_TRUE(failures.has_value());
    EXPECT_EQ(servers.mostHeld(), 4);
    EXPECT_EQ(servers.received(), 12);
    // Every outcome told, in list order, in one dialog.
    EXPECT_EQ(*failures, expected);
    ASSERT_EQ(p.ui.updatingDialogs.size(), 1u);
    EXPECT_EQ(p.ui.updatingDialogs[0], expected);
}

// Update all with its four lanes held by slow servers, while the profiles after them wait their turn:
// one is renamed and given another interval on its edit sheet, one is deleted, one gets another
// address. Each is updated as it stands when its turn comes: the edits stand (in the list and in the
// database), the deleted one is never requested nor told of, and the moved one is fetched from its new
// address only.
TEST_F(ProfilesScreenTest, UpdateAllTakesEachProfileAsItStandsWhenItsTurnComes) {
    ProfilesRig p;
    ASSERT_TRUE(runTask(p.rig.root->startUp(), 30s));
    HeldHttpServers held(4, "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
                            "Content-Length: 12\r\nConnection: close\r\n\r\nBusy, later\n");
    p.server.set(QStringLiteral("doomed"), {kPlan, {}});
    p.server.set(QStringLiteral("old"), {kPlan, {}});
    p.server.set(QStringLiteral("new"), {kOtherPlan, {}});
    QList<Profile> all;
    QList<UpdatingMessage> busyFailures;
    for (int i = 0; i < 4; ++i) {
        all.append(Profile::normal(QStringLiteral("Busy %1").arg(i), held.url(i, QStringLiteral("/sub"))));
        busyFailures.append(
            {all.back().label,
             QStringLiteral("The server answered: HTTP 503 Service Unavailable: Busy, later")});
    }
    const Profile edited = Profile::normal(QStringLiteral("Waiting"), p.server.url(QStringLiteral("plan")));
    const Profile deleted = Profile::normal(QStringLiteral("Doomed"), p.server.url(QStringLiteral("doomed")));
    const Profile moved = Profile::normal(QStringLiteral("Moving"), p.server.url(QStringLiteral("old")));
    all << edited << deleted << moved;
    for (const Profile& profile : all) {
        p.c().putProfile(profile);
    }
    QCoro::Task<QList<UpdatingMessage>> pass = p.c().updateProfiles(all);
    ASSERT_TRUE(waitUntil([&] { return held.held() == 4; }));

    // The edit sheet of the waiting profile: a new name and an interval of 60 minutes, saved.
    ProfileEditModel sheet;
    sheet.open(*p.stored(edited.id));
    sheet.setLabel(QStringLiteral("Renamed while waiting"));
    sheet.setInterval(QStringLiteral("60"));
    ASSERT_TRUE(runTask(sheet.runSave()).value_or(false));
    auto hasTheEdit = [](const std::optional<Profile>& profile) {
        return profile && profile->label == QStringLiteral("Renamed while waiting") &&
               profile->autoUpdateDuration == std::chrono::microseconds(std::chrono::minutes(60));
    };
    ASSERT_TRUE(waitUntil([&] { return hasTheEdit(p.inDatabase(edited.id)); }));
    ASSERT_TRUE(runTask(p.c().deleteProfile(deleted.id)));
    // A new address is fetched by the sheet's own update shortly after it closed.
    ProfileEditModel moving;
    moving.open(*p.stored(moved.id));
    moving.setUrl(p.server.url(QStringLiteral("new")));
    ASSERT_TRUE(runTask(moving.runSave()).value_or(false));
    ASSERT_TRUE(waitUntil([&] { return p.stored(moved.id)->url == p.server.url(QStringLiteral("new")); }));

    held.release();
    const std::optional<QList<UpdatingMessage>> failures = runTask(std::move(pass), 30s);
    ASSERT_TRUE(failures.has_value());
    // Updated in its turn, the edit still standing.
    EXPECT_EQ(p.server.hits(QStringLiteral("plan")), 1);
    EXPECT_TRUE(hasTheEdit(p.stored(edited.id)));
    ASSERT_TRUE(p.stored(edited.id)->subscriptionInfo.has_value());
    EXPECT_EQ(p.stored(edited.id)->subscriptionInfo->total, 100);
    EXPECT_EQ(fileBytes(p.fileOf(edited.id)), kPlan);
    EXPECT_TRUE(waitUntil([&] {
        const std::optional<Profile> row = p.inDatabase(edited.id);
        return hasTheEdit(row) && row->subscriptionInfo && row->subscriptionInfo->total == 100;
    }));
    // Deleted while it waited: nothing fetched, nothing stored, nothing told.
    EXPECT_EQ(p.server.hits(QStringLiteral("doomed")), 0);
    EXPECT_FALSE(p.stored(deleted.id).has_value());
    EXPECT_FALSE(QFile::exists(p.fileOf(deleted.id)));
    // Moved while it waited: the old address never asked.
    EXPECT_EQ(p.server.hits(QStringLiteral("old")), 0);
    EXPECT_GE(p.server.hits(QStringLiteral("new")), 1);
    EXPECT_EQ(p.stored(moved.id)->url, p.server.url(QStringLiteral("new")));
    EXPECT_EQ(fileBytes(p.fileOf(moved.id)), kOtherPlan);
    // Only the four that failed are told.
    EXPECT_EQ(*failures, busyFailures);
}

// A card's sync whose download is slow, and the profile's edit sheet saved meanwhile: the update
// brings its text, time and figures, and the name and interval stay as edited; a new address saved
// meanwhile is not undone by what the old one brings.
TEST_F(ProfilesScreenTest, AnEditSavedDuringAnUpdatesDownloadStands) {
    ProfilesRig p;
    ASSERT_TRUE(runTask(p.rig.root->startUp(), 30s));
    HeldHttpServers slow(1, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                            "subscription-userinfo: upload=5; download=6; total=700\r\nContent-Length: " +
                                QByteArray::number(kPlan.size()) + "\r\nConnection: close\r\n\r\n" + kPlan);
    Profile card = Profile::normal(QStringLiteral("Card"), slow.url(0, QStringLiteral("/sub")));
    p.c().putProfile(card);
    writeFile(p.fileOf(card.id), kOtherPlan);
    QCoro::Task<bool> sync = p.c().syncProfile(card.id);
    ASSERT_TRUE(waitUntil([&] { return slow.held() == 1; }));

    ProfileEditModel sheet;
    sheet.open(*p.stored(card.id));
    sheet.setLabel(QStringLiteral("Renamed during the download"));
    sheet.setInterval(QStringLiteral("60"));
    ASSERT_TRUE(runTask(sheet.runSave()).value_or(false));
    slow.release();
    ASSERT_EQ(runTask(std::move(sync), 30s), std::optional<bool>(true));

    const std::optional<Profile> updated = p.stored(card.id);
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ(updated->label, QStringLiteral("Renamed during the download"));
    EXPECT_EQ(updated->autoUpdateDuration, std::chrono::microseconds(std::chrono::minutes(60)));
    ASSERT_TRUE(updated->subscriptionInfo.has_value());
    EXPECT_EQ(updated->subscriptionInfo->total, 700);
    EXPECT_TRUE(updated->lastUpdateDate.has_value());
    EXPECT_EQ(fileBytes(p.fileOf(card.id)), kPlan);

    // Given another address during a slow download: the new address's own update lands first, and
    // what the old one brings later is written nowhere.
    HeldHttpServers slowAgain(1, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                     QByteArray::number(kPlan.size()) + "\r\nConnection: close\r\n\r\n" +
                                     kPlan);
    p.c().putProfile(p.stored(card.id)->copyWith({.url = slowAgain.url(0, QStringLiteral("/sub"))}));
    QCoro::Task<bool> stale = p.c().syncProfile(card.id);
    ASSERT_TRUE(waitUntil([&] { return slowAgain.held() == 1; }));
    ProfileEditModel moving;
    moving.open(*p.stored(card.id));
    moving.setUrl(p.server.url(QStringLiteral("other")));
    ASSERT_TRUE(runTask(moving.runSave()).value_or(false));
    ASSERT_TRUE(
        waitUntil([&] { return p.stored(card.id)->url == p.server.url(QStringLiteral("other")); }, 10s));
    ASSERT_EQ(fileBytes(p.fileOf(card.id)), kOtherPlan);
    slowAgain.release();
    EXPECT_TRUE(runTask(std::move(stale), 30s).has_value());
    EXPECT_EQ(p.stored(card.id)->url, p.server.url(QStringLiteral("other")));
    EXPECT_EQ(fileBytes(p.fileOf(card.id)), kOtherPlan);
}

// What a subscription server answers that is no profile at all, imported by its URL or updated with
// the rest: told as such in the interface language, with the server's own line where it has one,
// never in the core's words about the configuration it could not read.
TEST_F(ProfilesScreenTest, AnAnswerThatIsNoProfileIsToldSoInTheUsersLanguage) {
    ProfilesRig p;
    ASSERT_TRUE(runTask(p.rig.root->startUp(), 30s));
    using Status = QHttpServerResponder::StatusCode;
    const struct {
        const char* name;
        SubscriptionServer::Answer answer;
        QString line; // the server's own line told after the sentence, if any
    } answers[] = {
        {"json-message", {R"({"message":"token is error"})", {}, 0, "application/json"}, "token is error"},
        {"json-without", {R"({"data":null,"code":40001})", {}, 0, "application/json"}, {}},
        {"no-content", {"nothing here", {}, 0, "text/plain", Status::NoContent}, {}},
        {"plain-text",
         {"Your plan is being renewed, come back later\n", {}, 0, "text/plain"},
         "Your plan is being renewed, come back later"},
        // A link is the subscription's content, which may hold a node's password: never told.
        {"broken-link", {"vmess://not-a-node\n", {}, 0, "text/plain"}, {}},
        {"web-page",
         {"<!DOCTYPE html>\n<html><head><title>Welcome</title></head><body>Hi</body></html>\n",
          {},
          0,
          "text/html"},
         {}},
    };
    const struct {
        const char* language;
        QString notProfile;
        QString serverSaid;
    } languages[] = {
        {"en", QStringLiteral("The server's answer is not a profile."),
         QStringLiteral("The server answered:")},
        {"ru", QStringLiteral("Ответ сервера не является профилем."), QStringLiteral("Ответ сервера:")},
    };
    for (const auto& a : answers) {
        p.server.set(QString::fromLatin1(a.name), a.answer);
    }
    struct English {
        ~English() { AppLocalizations::load(l10n::LocaleId(QStringLiteral("en"))); }
    } english;
    for (const auto& language : languages) {
        AppLocalizations::load(l10n::LocaleId(QString::fromLatin1(language.language)));
        for (const auto& a : answers) {
            SCOPED_TRACE(std::string(language.language) + ", " + a.name);
            const QString url = p.server.url(QString::fromLatin1(a.name));
            const QString told = a.line.isEmpty()
                                     ? language.notProfile
                                     : language.notProfile + u' ' + language.serverSaid + u' ' + a.line;
            // Imported by its URL: the failure's dialog.
            p.ui.dialogs.clear();
            EXPECT_FALSE(runTask(p.c().addProfileFromText(url), 30s).value_or(std::nullopt));
            ASSERT_FALSE(p.ui.dialogs.empty());
            EXPECT_EQ(p.ui.dialogs.back().message, told);
            // Updated with the rest: the list of what was not updated.
            const Profile kept = Profile::normal(QStringLiteral("Kept"), url);
            p.c().putProfile(kept);
            writeFile(p.fileOf(kept.id), kOtherPlan);
            const std::optional<QList<UpdatingMessage>> failures = runTask(p.c().updateProfiles({kept}), 30s);
            ASSERT_TRUE(failures.has_value());
            ASSERT_EQ(failures->size(), 1);
            EXPECT_EQ(failures->front().message, told);
            EXPECT_FALSE(failures->front().message.contains(QStringLiteral("configuration")));
            EXPECT_EQ(fileBytes(p.fileOf(kept.id)), kOtherPlan);
            ASSERT_TRUE(runTask(p.c().deleteProfile(kept.id)));
        }
    }
}

TEST_F(ProfilesScreenTest, CardAgesMoveOnWhileThePageIsKept) {
    timingsScope.get().relativeTimeRefresh = 50ms;
    AppRig rig;
    const QDateTime synced = QDateTime::currentDateTime();
    Profile profile = Profile::normal(QStringLiteral("Synced"), QStringLiteral("https://plan.example/sub"));
    profile.lastUpdateDate = synced;
    state::Profiles{rig.state()}.put(profile);
    QDateTime now = synced.addSecs(10);
    ProfileListModel model;
    model.setClock([&now] { return now; });
    ASSERT_TRUE(waitUntil([&] { return model.contains(QString::number(profile.id)); }));
    const int row = int(idsOf(model).indexOf(QString::number(profile.id)));
    auto age = [&] { return model.data(model.index(row), ProfileListModel::LastUpdateTextRole).toString(); };
    EXPECT_EQ(age(), QStringLiteral("Just now"));

    const struct {
        qint64 secondsLater;
        const char* shown;
    } steps[] = {{3 * 60, "3 minutes ago"}, {2 * 3600 + 5, "2 hours ago"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.shown);
        QSignalSpy told(&model, &QAbstractItemModel::dataChanged);
        now = synced.addSecs(step.secondsLater);
        ASSERT_TRUE(waitUntil([&] {
            for (const QList<QVariant>& change : told) {
                const QModelIndex first = change.at(0).value<QModelIndex>();
                const QModelIndex last = change.at(1).value<QModelIndex>();
                const auto roles = change.at(2).value<QList<int>>();
                if (first.row() <= row && row <= last.row() &&
                    roles.contains(ProfileListModel::LastUpdateTextRole)) {
                    return true;
                }
            }
            return false;
        }));
        EXPECT_EQ(age(), QString::fromUtf8(step.shown));
    }
}

TEST_F(ProfilesScreenTest, CardActionsSyncExportCopyDeleteAndPreview) {
    ProfilesRig p;
    ASSERT_TRUE(runTask(p.rig.root->startUp(), 30s));
    ProfileListModel model;
    const Profile plan = p.addUrl(QStringLiteral("plan"));
    p.c().putProfile(p.stored(plan.id)->copyWith({.label = QStringLiteral("Varnel | 一区")}));
    const QString id = QString::number(plan.id);

    // Export: a name every file system takes, the file's exact bytes, then the notice.
    p.rig.desktop.saveTarget = p.rig.home.file(QStringLiteral("exported.yaml"));
    ASSERT_TRUE(runTask(model.runExport(plan.id)));
    ASSERT_FALSE(p.rig.desktop.suggestedNames.empty());
    EXPECT_EQ(p.rig.desktop.suggestedNames.back(), QStringLiteral("Varnel _ 一区.yaml"));
    EXPECT_EQ(fileBytes(p.rig.desktop.saveTarget), kPlan);
    EXPECT_TRUE(QFile::exists(p.fileOf(plan.id))); // the profile's own file stays
    EXPECT_TRUE(p.noticed(QStringLiteral("Export Success")));
    // A cancelled dialog says nothing.
    p.rig.desktop.saveTarget.clear();
    const int noticesBefore = int(p.notices.size());
    ASSERT_TRUE(runTask(model.runExport(plan.id)));
    spin(400ms);
    EXPECT_EQ(int(p.notices.size()), noticesBefore);

    // Copy link.
    model.copyLink(id);
    ASSERT_FALSE(p.ui.copied.empty());
    EXPECT_EQ(p.ui.copied.back(), p.server.url(QStringLiteral("plan")));
    EXPECT_TRUE(p.noticed(QStringLiteral("Copy success")));
    model.copyLink(QString::number(kProfileId)); // no URL: nothing copied
    EXPECT_EQ(p.ui.copied.size(), 1u);

    // Sync: a failure is a dialog titled "Update" with the diagnostics copy.
    p.server.set(QStringLiteral("plan"), {QByteArray("not: [valid"), {}});
    p.ui.dialogs.clear();
    EXPECT_FALSE(runTask(p.c().syncProfile(plan.id), 20s).value_or(true));
    ASSERT_FALSE(p.ui.dialogs.empty());
    EXPECT_EQ(p.ui.dialogs.back().title, QStringLiteral("Update"));
    EXPECT_FALSE(p.ui.dialogs.back().extraActions.isEmpty());
    EXPECT_EQ(fileBytes(p.fileOf(plan.id)), kPlan); // the refused text never replaced the file

    // Preview: the final configuration as YAML.
    QSignalSpy ready(&model, &ProfileListModel::previewReady);
    ASSERT_TRUE(runTask(model.runPreview(plan.id), 20s));
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.at(0).at(0).toString(), QStringLiteral("Varnel | 一区"));
    EXPECT_TRUE(ready.at(0).at(1).toString().contains(QLatin1String("Node A")));

    // Delete: Cancel keeps it, Confirm deletes it.
    p.ui.answer = false;
    EXPECT_FALSE(runTask(p.c().confirmDeleteProfile(plan.id)).value_or(true));
    EXPECT_TRUE(p.stored(plan.id).has_value());
    EXPECT_EQ(p.ui.dialogs.back().message,
              QStringLiteral("Are you sure you want to delete the current Profile?"));
    p.ui.answer = std::nullopt; // dismissed
    EXPECT_FALSE(runTask(p.c().confirmDeleteProfile(plan.id)).value_or(true));
    p.ui.answer = true;
    EXPECT_TRUE(runTask(p.c().confirmDeleteProfile(plan.id)).value_or(false));
    EXPECT_FALSE(p.stored(plan.id).has_value());
    EXPECT_TRUE(waitUntil([&] { return !model.contains(id); }));
    // The preview of a card that went follows no more.
    ASSERT_TRUE(runTask(model.runPreview(plan.id), 20s));
    EXPECT_EQ(ready.count(), 1);
}

TEST_F(ProfilesScreenTest, SortSheetWorksOnACopyAndPinsManagedProfiles) {
    ProfilesRig p;
    Profile a = Profile::normal(QStringLiteral("A"));
    Profile b = Profile::normal(QStringLiteral("B"));
    Profile m = Profile::normal(QStringLiteral("M"));
    ProfileSortModel sort;
    QAbstractItemModelTester tester(&sort, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto labels = [&] {
        QStringList out;
        for (const Profile& x : sort.profiles()) {
            out << x.label;
        }
        return out;
    };
    struct Case {
        int from;
        int to;
        QStringList order;
    } cases[] = {
        {0, 3, {"B", "M", "A"}}, // dropped after the last row: 1, 2, 0
        {2, 0, {"M", "A", "B"}},
        {0, 1, {"A", "B", "M"}}, // before itself (after the o < n shift): nothing moves
        {1, 2, {"A", "B", "M"}},
    };
    for (const Case& c : cases) {
        sort.load({a, b, m}, {false, false, false});
        sort.drop(c.from, c.to);
        EXPECT_EQ(labels(), c.order) << c.from << "->" << c.to;
    }
    sort.load({m, a, b}, {true, false, false});
    EXPECT_FALSE(sort.canDrag(0));
    sort.drop(0, 3);
    EXPECT_EQ(labels(), (QStringList{"M", "A", "B"}));
    sort.drop(2, 1);
    EXPECT_EQ(labels(), (QStringList{"M", "B", "A"}));

    // Applied, the working order is the stored one.
    p.c().putProfile(a);
    p.c().putProfile(b);
    ProfileListModel list;
    ASSERT_TRUE(waitUntil([&] { return list.count() == 3; }));
    sort.loadFrom(&list);
    ASSERT_EQ(sort.count(), 3);
    sort.drop(0, 3);
    const QStringList wanted = [&] {
        QStringList ids;
        for (const Profile& x : sort.profiles()) {
            ids << QString::number(x.id);
        }
        return ids;
    }();
    EXPECT_NE(idsOf(list), wanted); // only the sheet's copy changed so far
    sort.apply();
    EXPECT_TRUE(waitUntil([&] { return idsOf(list) == wanted; }));
}

TEST_F(ProfilesScreenTest, EditSheetStoresLabelIntervalAndUrlAndKeepsEditsWhenTheDownloadFails) {
    ProfilesRig p;
    ASSERT_TRUE(runTask(p.rig.root->startUp(), 30s));
    const Profile plan = p.addUrl(QStringLiteral("plan"));

    // A file profile: only the name; leaving without new text closes at once and stores nothing.
    {
        ProfileEditModel sheet;
        sheet.open(*p.stored(kProfileId));
        EXPECT_FALSE(sheet.hasUrl());
        EXPECT_TRUE(waitUntil([&] { return sheet.hasFileInfo(); }));
        EXPECT_TRUE(sheet.fileInfoText().contains(QStringLiteral("  ·  ")));
        sheet.setLabel(QStringLiteral("Edited"));
        EXPECT_TRUE(sheet.leave());
        EXPECT_EQ(p.stored(kProfileId)->label, QStringLiteral("Local"));
        sheet.setLabel(QString());
        EXPECT_FALSE(runTask(sheet.runSave()).value_or(true));
        EXPECT_EQ(sheet.labelError(), QStringLiteral("Please input the profile name"));
        sheet.setLabel(QStringLiteral("Local file"));
        QSignalSpy closed(&sheet, &ProfileEditModel::closeRequested);
        EXPECT_TRUE(runTask(sheet.runSave()).value_or(false));
        EXPECT_EQ(closed.count(), 1);
        EXPECT_EQ(p.stored(kProfileId)->label, QStringLiteral("Local file"));
    }

    // The interval: whole minutes above 0 while shown; a hidden bad one keeps the stored interval.
    ProfileEditModel sheet;
    sheet.open(*p.stored(plan.id));
    EXPECT_TRUE(sheet.hasUrl());
    EXPECT_EQ(sheet.interval(), QStringLiteral("1440"));
    for (const char* bad : {"0", "-5", "1.5", "soon"}) {
        sheet.setInterval(QString::fromLatin1(bad));
        EXPECT_FALSE(sheet.validate()) << bad;
        EXPECT_EQ(sheet.intervalError(), QStringLiteral("Please input a valid interval time format")) << bad;
    }
    sheet.setAutoUpdate(false);
    EXPECT_TRUE(sheet.validate());
    ASSERT_TRUE(runTask(sheet.runSave()).value_or(false));
    EXPECT_EQ(p.stored(plan.id)->autoUpdateDuration, std::chrono::microseconds(std::chrono::hours(24)));
    EXPECT_FALSE(p.stored(plan.id)->autoUpdate);

    // A new URL is downloaded shortly after the sheet closed; the record is stored with it.
    ProfileEditModel second;
    second.open(*p.stored(plan.id));
    second.setUrl(p.server.url(QStringLiteral("other")));
    second.setAutoUpdate(true);
    second.setInterval(QStringLiteral("90"));
    ASSERT_TRUE(runTask(second.runSave()).value_or(false));
    EXPECT_TRUE(
        waitUntil([&] { return p.stored(plan.id)->url == p.server.url(QStringLiteral("other")); }, 10s));
    EXPECT_EQ(p.stored(plan.id)->autoUpdateDuration, std::chrono::microseconds(std::chrono::minutes(90)));
    EXPECT_EQ(fileBytes(p.fileOf(plan.id)), kOtherPlan);

    // A new URL that cannot be downloaded: the URL stays, the other edits are kept, a message says so.
    ProfileEditModel third;
    third.open(*p.stored(plan.id));
    third.setUrl(p.server.url(QStringLiteral("gone")));
    third.setLabel(QStringLiteral("Renamed"));
    third.setInterval(QStringLiteral("45"));
    ASSERT_TRUE(runTask(third.runSave()).value_or(false));
    EXPECT_TRUE(p.noticed(QStringLiteral("could not be downloaded")));
    EXPECT_TRUE(waitUntil([&] { return p.stored(plan.id)->label == QStringLiteral("Renamed"); }));
    EXPECT_EQ(p.stored(plan.id)->url, p.server.url(QStringLiteral("other")));
    EXPECT_EQ(p.stored(plan.id)->autoUpdateDuration, std::chrono::microseconds(std::chrono::minutes(45)));
    EXPECT_EQ(fileBytes(p.fileOf(plan.id)), kOtherPlan);
}

TEST_F(ProfilesScreenTest, EditSheetTextGoesThroughTheCoreAndAFailedSaveKeepsTheSheet) {
    ProfilesRig p;
    ASSERT_TRUE(runTask(p.rig.root->startUp(), 30s));
    const Profile plan = p.addUrl(QStringLiteral("plan"));
    ProfileEditModel sheet;
    sheet.open(*p.stored(plan.id));
    QSignalSpy opened(&sheet, &ProfileEditModel::openEditorRequested);
    QSignalSpy accepted(&sheet, &ProfileEditModel::editorCloseRequested);
    QSignalSpy discarded(&sheet, &ProfileEditModel::editorDiscardRequested);
    QSignalSpy closed(&sheet, &ProfileEditModel::closeRequested);

    // Edit: the stored text, read once; a second Edit reuses what was cached.
    ASSERT_TRUE(runTask(sheet.runEditText()));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), p.stored(plan.id)->realLabel());
    EXPECT_EQ(opened.at(0).at(1).toString(), QString::fromUtf8(kPlan));
    {
        QFile f(p.fileOf(plan.id));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(kOtherPlan);
    }
    ASSERT_TRUE(runTask(sheet.runEditText()));
    EXPECT_EQ(opened.at(1).at(1).toString(), QString::fromUtf8(kPlan));

    // Leaving the editor unchanged asks nothing; a changed text asks whether to cache it.
    EXPECT_TRUE(sheet.editorLeave(QStringLiteral("t"), QString::fromUtf8(kPlan)));
    p.ui.answer = false;
    p.ui.dialogs.clear();
    EXPECT_FALSE(sheet.editorLeave(QStringLiteral("My plan"), QStringLiteral("changed")));
    ASSERT_TRUE(waitUntil([&] { return discarded.count() == 1; }));
    EXPECT_EQ(p.ui.dialogs.back().title, QStringLiteral("My plan"));
    EXPECT_EQ(p.ui.dialogs.back().message, QStringLiteral("Do you want to cache the changes?"));

    // A text the core refuses: its message in a dialog, the editor stays.
    p.ui.answer = true;
    ASSERT_TRUE(runTask(sheet.runEditorSave(QStringLiteral("proxies: [unclosed")), 20s));
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_FALSE(sheet.hasPendingBytes());
    ASSERT_FALSE(p.ui.dialogs.empty());
    EXPECT_EQ(p.ui.dialogs.back().title, QStringLiteral("Tip"));
    // An accepted text closes the editor and waits for Save.
    const QString edited = QString::fromUtf8(kPlan) + QStringLiteral("# edited\n");
    ASSERT_TRUE(runTask(sheet.runEditorSave(edited), 20s));
    ASSERT_EQ(accepted.count(), 1);
    EXPECT_TRUE(sheet.hasPendingBytes());
    EXPECT_EQ(fileBytes(p.fileOf(plan.id)), kOtherPlan); // nothing written yet

    // Save with auto update on asks whether to switch it off (Confirm: off); the text is written.
    p.ui.dialogs.clear();
    ASSERT_TRUE(runTask(sheet.runSave(), 20s).value_or(false));
    ASSERT_FALSE(p.ui.dialogs.empty());
    EXPECT_EQ(p.ui.dialogs.front().message,
              QStringLiteral("The profile has been modified. Do you want to disable auto update?"));
    EXPECT_FALSE(p.stored(plan.id)->autoUpdate);
    EXPECT_EQ(fileBytes(p.fileOf(plan.id)), edited.toUtf8());
    EXPECT_EQ(closed.count(), 1);

    // An uploaded text the core refuses on Save: a dialog, the sheet stays open, nothing changes.
    ProfileEditModel again;
    again.open(*p.stored(plan.id));
    QSignalSpy againClosed(&again, &ProfileEditModel::closeRequested);
    const QByteArray refused = "proxies: [unclosed";
    p.rig.desktop.picked =
        platform::PickedFile{QStringLiteral("bad.yaml"), QString(), refused.size(), refused};
    ASSERT_TRUE(runTask(again.runUpload()));
    ASSERT_TRUE(again.hasPendingBytes());
    const Profile before = *p.stored(plan.id);
    p.ui.dialogs.clear();
    EXPECT_FALSE(runTask(again.runSave(), 30s).value_or(true));
    EXPECT_EQ(againClosed.count(), 0);
    ASSERT_FALSE(p.ui.dialogs.empty());
    EXPECT_TRUE(p.ui.dialogs.back().message.startsWith(QLatin1String("The profile could not be saved")))
        << p.ui.dialogs.back().message.toStdString();
    // (Times come back from the database to the second.)
    auto withoutTime = [](Profile x) {
        x.lastUpdateDate.reset();
        return x.toString();
    };
    EXPECT_EQ(withoutTime(*p.stored(plan.id)), withoutTime(before));
    EXPECT_EQ(fileBytes(p.fileOf(plan.id)), edited.toUtf8());
    EXPECT_TRUE(again.hasPendingBytes());

    // Leaving with new text asks; Cancel closes without saving.
    p.ui.answer = false;
    EXPECT_FALSE(again.leave());
    EXPECT_TRUE(waitUntil([&] { return againClosed.count() == 1; }));
    EXPECT_EQ(p.ui.dialogs.back().message,
              QStringLiteral("The file has been modified. Do you want to save the changes?"));
    EXPECT_EQ(fileBytes(p.fileOf(plan.id)), edited.toUtf8());
}

TEST_F(ProfilesScreenTest, ASheetOfADeletedProfileWritesNothing) {
    ProfilesRig p;
    ASSERT_TRUE(runTask(p.rig.root->startUp(), 30s));
    const Profile plan = p.addUrl(QStringLiteral("plan"));
    ProfileEditModel sheet;
    sheet.open(*p.stored(plan.id));
    p.rig.desktop.picked =
        platform::PickedFile{QStringLiteral("new.yaml"), QString(), kOtherPlan.size(), kOtherPlan};
    ASSERT_TRUE(runTask(sheet.runUpload()));
    sheet.setLabel(QStringLiteral("Still here?"));
    ASSERT_TRUE(runTask(p.c().deleteProfile(plan.id)));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(p.fileOf(plan.id)); }));
    EXPECT_TRUE(runTask(sheet.runSave(), 20s).value_or(false));
    spin(300ms);
    EXPECT_FALSE(p.stored(plan.id).has_value());
    EXPECT_FALSE(QFile::exists(p.fileOf(plan.id)));
    // The same without new text: the label is not stored for a profile that is gone.
    ProfileEditModel labelOnly;
    labelOnly.open(plan);
    labelOnly.setLabel(QStringLiteral("Ghost"));
    EXPECT_TRUE(runTask(labelOnly.runSave()).value_or(false));
    EXPECT_FALSE(p.stored(plan.id).has_value());
}

// The rig goes while notices are still queued: the next one comes up during its teardown (which runs
// the event loop), and what the rig records it into must still be there then.
TEST_F(ProfilesScreenTest, NoticesQueuedWhenTheRigGoesComeUpSafely) {
    Timings quick = fastAppTimings();
    quick.statusMessage = std::chrono::milliseconds(10);
    ScopedTimings quickNotices{quick};
    auto p = std::make_unique<ProfilesRig>();
    StatusMessageQueue& queue = p->rig.globalState().messages();
    for (const char* text : {"first", "second", "third", "fourth"}) {
        queue.message(QString::fromLatin1(text));
    }
    ASSERT_EQ(p->notices, QStringList{QStringLiteral("first")});
    ASSERT_EQ(queue.waiting(), 3);
    p.reset();
}
