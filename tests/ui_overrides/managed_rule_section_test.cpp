// The managed rule section against a fake of the service account: what it offers and shows for a
// zone's contract, choosing a mode (stored only after its source checked out; a failure shows the
// previous mode again), the custom mode's address (only the two built-in sets pass unchecked), and
// the section's inactivity under the script override type.

#include <QSignalSpy>

#include "../app/app_test_support.h"
#include "auth/auth_errors.h"
#include "auth/rule_override.h"
#include "l10n/app_localizations.h"
#include "state/containers/settings.h"
#include "ui/app/overrides/managed_rule_section.h"

using namespace varnel;
using namespace varnel::test;
using namespace varnel::ui;
using namespace std::chrono_literals;

namespace {

// The zone's stored choice and the sources that check out, shared with the test after the section
// took the fake.
struct ZoneStore {
    std::optional<AuthSite> site = AuthSite::zone1;
    AuthRuleContract contract;
    std::optional<AuthRuleMode> mode;
    QString customUrl;
    QStringList goodSources;
    QStringList checked;
    QList<qint64> invalidated;
    int saves = 0;
    // When set, every source check waits for it.
    std::optional<Gate> gate;
    int backendsAlive = 0;
};

class FakeBackend : public ManagedRuleBackend {
public:
    explicit FakeBackend(std::shared_ptr<ZoneStore> store) : m_store(std::move(store)) {
        ++m_store->backendsAlive;
    }
    ~FakeBackend() override { --m_store->backendsAlive; }
    std::optional<AuthSite> siteForProfile(const Profile&) override { return m_store->site; }
    QCoro::Task<AuthRuleContract> loadContract(AuthSite) override {
        // A copy by name: g++ 12 moves from a member named in co_return.
        const AuthRuleContract contract = m_store->contract;
        co_return contract;
    }
    AuthRuleMode loadSelectedRuleMode(AuthSite, const AuthRuleContract& c) override {
        const auto offered = managed_rule::availableModes(c);
        if (m_store->mode && offered.contains(*m_store->mode)) {
            return *m_store->mode;
        }
        return offered.contains(c.defaultMode) ? c.defaultMode : AuthRuleMode::original;
    }
    QString loadCustomRuleUrl(AuthSite, const AuthRuleContract&) override { return m_store->customUrl; }
    void saveSelectedRuleMode(AuthSite, AuthRuleMode mode, const AuthRuleContract&) override {
        m_store->mode = mode;
        ++m_store->saves;
    }
    void saveCustomRuleUrl(AuthSite, const QString& url, const AuthRuleContract&) override {
        m_store->customUrl = url;
        ++m_store->saves;
    }
    QCoro::Task<void> validateSelection(AuthRuleContract c, AuthRuleMode mode, QString url) override {
        co_await check(managed_rule::sourceUrl(c, mode, url));
    }
    QCoro::Task<void> validateCustomRuleUrl(QString url) override { co_await check(url); }
    QString sourceDisplayLabel(const QString& source) override {
        return source == QLatin1String("builtin://blacklist") ? QStringLiteral("Built-in blacklist rules")
                                                              : source.trimmed();
    }
    void invalidateState(qint64 profileId) override { m_store->invalidated << profileId; }

private:
    QCoro::Task<void> check(QString source) {
        if (m_store->gate) {
            const Gate gate = *m_store->gate;
            co_await gate.wait();
        }
        m_store->checked << source;
        if (!source.isEmpty() && !m_store->goodSources.contains(source)) {
            // As the service account refuses it.
            throw AuthError(auth::kRuleSourceUnavailable.text, auth::kRuleSourceUnavailable.key);
        }
        co_return;
    }
    std::shared_ptr<ZoneStore> m_store;
};

struct SectionRig {
    AppRig rig;
    std::shared_ptr<ZoneStore> zone = std::make_shared<ZoneStore>();
    QStringList notices;

    SectionRig() {
        zone->contract.blacklistUrl = QStringLiteral("builtin://blacklist");
        zone->contract.whitelistUrl = QStringLiteral("https://rules.example/white.yaml");
        zone->contract.customEnabled = true;
        zone->goodSources = {QStringLiteral("builtin://blacklist"), QStringLiteral("builtin://whitelist"),
                             QStringLiteral("https://rules.example/mine.yaml")};
        StatusMessageQueue& queue = rig.globalState().messages();
        QObject::connect(&queue, &StatusMessageQueue::shownChanged, [this, &queue] {
            for (const CommonMessage& m : queue.shown()) {
                if (notices.isEmpty() || notices.back() != m.text) {
                    notices << m.text;
                }
            }
        });
    }
    std::unique_ptr<ManagedRuleSection> section(qint64 profileId = kProfileId) {
        auto s = std::make_unique<ManagedRuleSection>(std::make_unique<FakeBackend>(zone));
        s->setProfileId(QString::number(profileId));
        waitUntil([&] { return !s->loading(); });
        return s;
    }
    bool noticed(const QString& text) {
        return waitUntil([&] { return notices.contains(text); }, 10s);
    }
};

class ManagedRuleSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!standinCoreBuilt()) {
            GTEST_SKIP() << "stand-in core not built";
        }
    }
    ScopedTimings timingsScope{fastAppTimings()};
};

} // namespace

TEST_F(ManagedRuleSectionTest, OffersTheContractsModesAndShowsTheSource) {
    SectionRig s;
    auto section = s.section();
    EXPECT_TRUE(section->shown());
    EXPECT_EQ(section->modes(), (QStringList{"original", "blacklist", "whitelist", "custom"}));
    EXPECT_EQ(section->modeLabels(), (QStringList{"Original Rules", "Blacklist", "Whitelist", "Custom"}));
    EXPECT_EQ(section->shownMode(), QStringLiteral("original"));
    EXPECT_TRUE(section->sourceLabel().isEmpty());
    EXPECT_FALSE(section->showUrlPart());

    // A stored mode the contract no longer offers shows as the default mode when offered.
    s.zone->mode = AuthRuleMode::custom;
    s.zone->contract.customEnabled = false;
    s.zone->contract.defaultMode = AuthRuleMode::blacklist;
    section = s.section();
    EXPECT_EQ(section->modes(), (QStringList{"original", "blacklist", "whitelist"}));
    EXPECT_EQ(section->shownMode(), QStringLiteral("blacklist"));
    EXPECT_EQ(section->sourceLabel(), QStringLiteral("Built-in blacklist rules"));

    // Neither list nor custom: only the original rules, no source line.
    s.zone->contract = AuthRuleContract{};
    s.zone->contract.customEnabled = false;
    section = s.section();
    EXPECT_EQ(section->modes(), QStringList{"original"});
    EXPECT_TRUE(section->sourceLabel().isEmpty());

    // A profile no zone keeps: the section shows nothing.
    s.zone->site.reset();
    section = s.section();
    EXPECT_FALSE(section->shown());
}

TEST_F(ManagedRuleSectionTest, AModeIsStoredOnlyAfterItsSourceCheckedOut) {
    SectionRig s;
    ASSERT_TRUE(runTask(s.rig.root->startUp(), 30s));
    Profile other = Profile::normal(QStringLiteral("Other"));
    s.rig.controller().putProfile(other);
    auto section = s.section(other.id);

    // Blacklist: checked, stored, the profile's shown mode worked out again.
    ASSERT_TRUE(runTask(section->runSelectMode(AuthRuleMode::blacklist)));
    EXPECT_EQ(s.zone->mode, AuthRuleMode::blacklist);
    EXPECT_EQ(section->shownMode(), QStringLiteral("blacklist"));
    EXPECT_EQ(s.zone->invalidated, QList<qint64>{other.id});
    EXPECT_TRUE(s.noticed(QStringLiteral("Rule mode saved: Blacklist")));
    EXPECT_FALSE(section->busy());

    // Whitelist's source fails: nothing stored, blacklist shown again, the failure as a notice.
    ASSERT_TRUE(runTask(section->runSelectMode(AuthRuleMode::whitelist)));
    EXPECT_EQ(s.zone->mode, AuthRuleMode::blacklist);
    EXPECT_EQ(section->shownMode(), QStringLiteral("blacklist"));
    EXPECT_TRUE(s.noticed(QStringLiteral("Unable to load the rule override source.")));

    // The chip already shown does nothing.
    const int saves = s.zone->saves;
    ASSERT_TRUE(runTask(section->runSelectMode(AuthRuleMode::blacklist)));
    EXPECT_EQ(s.zone->saves, saves);

    // Custom without a saved address: shown, asked for, not stored.
    ASSERT_TRUE(runTask(section->runSelectMode(AuthRuleMode::custom)));
    EXPECT_EQ(section->shownMode(), QStringLiteral("custom"));
    EXPECT_TRUE(section->showUrlPart());
    EXPECT_EQ(section->description(),
              QStringLiteral("Enter a valid rule URL and save it before custom rules are applied."));
    EXPECT_TRUE(
        s.noticed(QStringLiteral("Enter and save a custom rule URL before custom rules can take effect.")));
    EXPECT_EQ(s.zone->mode, AuthRuleMode::blacklist);
    EXPECT_EQ(s.zone->saves, saves);

    // The script override type makes the section inactive without reloading.
    section->setOverwriteType(QStringLiteral("script"));
    EXPECT_FALSE(section->enabled());
    EXPECT_EQ(
        section->description(),
        QStringLiteral("Script override takes priority. Switch back to standard mode to use this section."));
    ASSERT_TRUE(runTask(section->runSelectMode(AuthRuleMode::original)));
    EXPECT_EQ(s.zone->saves, saves);
    section->setOverwriteType(QStringLiteral("standard"));
    EXPECT_TRUE(section->enabled());

    // Reopened: the stored mode again; another profile of the zone shows the same.
    EXPECT_EQ(s.section(other.id)->shownMode(), QStringLiteral("blacklist"));
    EXPECT_EQ(s.section(kProfileId)->shownMode(), QStringLiteral("blacklist"));
}

TEST_F(ManagedRuleSectionTest, CustomAddressesAreCheckedAndOnlyKnownBuiltinSetsPassUnchecked) {
    SectionRig s;
    ASSERT_TRUE(runTask(s.rig.root->startUp(), 30s));
    s.zone->mode = AuthRuleMode::custom;
    auto section = s.section();
    ASSERT_EQ(section->shownMode(), QStringLiteral("custom"));
    EXPECT_FALSE(section->canSave()); // nothing typed

    struct Case {
        const char* address;
        bool stored;
        const char* notice;
    };
    const Case cases[] = {
        {"https://rules.example/broken.yaml", false, "Unable to load the rule override source."},
        {"builtin://anything", false, "Unsupported builtin rule source."},
        {"builtin://whitelist", true, "Custom rules saved and applied."},
        {"  https://rules.example/mine.yaml  ", true, "Custom rules saved and applied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        s.notices.clear();
        const QString before = s.zone->customUrl;
        const QStringList checkedBefore = s.zone->checked;
        section->setUrl(QString::fromUtf8(c.address));
        ASSERT_TRUE(section->canSave());
        ASSERT_TRUE(runTask(section->runSaveCustomUrl()));
        EXPECT_TRUE(s.noticed(QString::fromUtf8(c.notice)));
        EXPECT_FALSE(section->busy());
        if (c.stored) {
            EXPECT_EQ(s.zone->customUrl, QString::fromUtf8(c.address).trimmed());
            EXPECT_EQ(section->url(), s.zone->customUrl);
            EXPECT_FALSE(section->canSave());
            EXPECT_EQ(section->urlHint(), QStringLiteral("The saved custom URL will keep being reused after "
                                                         "future subscription syncs."));
            EXPECT_EQ(section->sourceLabel(), s.zone->customUrl);
        } else {
            EXPECT_EQ(s.zone->customUrl, before);
            EXPECT_EQ(section->url(), QString::fromUtf8(c.address)); // kept for correcting
            EXPECT_EQ(section->shownMode(), QStringLiteral("custom"));
        }
    }
    // The unknown built-in address never reached the source check.
    EXPECT_FALSE(s.zone->checked.contains(QStringLiteral("builtin://anything")));

    // Under a Chinese interface both refusals are Chinese sentences (they were English there).
    {
        AppLocalizations::load(l10n::LocaleId(QStringLiteral("zh_CN")));
        struct English {
            ~English() { AppLocalizations::load(l10n::LocaleId(QStringLiteral("en"))); }
        } english;
        const std::pair<const char*, QString> refusals[] = {
            {"https://rules.example/broken.yaml", QStringLiteral("无法加载规则覆写的规则源。")},
            {"builtin://anything", QStringLiteral("不支持的内置规则源。")},
        };
        for (const auto& [address, notice] : refusals) {
            SCOPED_TRACE(address);
            s.notices.clear();
            section->setUrl(QString::fromUtf8(address));
            ASSERT_TRUE(runTask(section->runSaveCustomUrl()));
            EXPECT_TRUE(s.noticed(notice)) << s.notices.join(QLatin1Char('|')).toStdString();
        }
    }

    // Typing the saved address back makes saving inactive again.
    section->setUrl(QStringLiteral("https://rules.example/other.yaml"));
    EXPECT_TRUE(section->canSave());
    section->setUrl(QStringLiteral("https://rules.example/mine.yaml"));
    EXPECT_FALSE(section->canSave());
}

TEST_F(ManagedRuleSectionTest, AChoiceWhoseSectionClosesDuringTheCheckIsStoredOnALiveBackend) {
    SectionRig s;
    Profile other = Profile::normal(QStringLiteral("Other"));
    s.rig.controller().putProfile(other);
    auto section = s.section(other.id);
    s.zone->gate.emplace();
    section->selectMode(QStringLiteral("blacklist"));
    ASSERT_TRUE(section->busy());
    section.reset(); // the page closed meanwhile
    EXPECT_EQ(s.zone->backendsAlive, 1);
    s.zone->gate->open();
    EXPECT_TRUE(waitUntil([&] { return s.zone->backendsAlive == 0; }));
    // The check finished on the live backend and the user's choice was stored.
    EXPECT_EQ(s.zone->checked, QStringList{"builtin://blacklist"});
    EXPECT_EQ(s.zone->mode, AuthRuleMode::blacklist);
    EXPECT_EQ(s.zone->invalidated, QList<qint64>{other.id});
}
