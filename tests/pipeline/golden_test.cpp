// Realistic profiles through the whole road of a setup: the builder on its worker, the YAML encoding
// on its worker, a byte-for-byte comparison with the checked-in config.yaml, and the stand-in core's
// own validation of the result.

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core_validator.h"
#include "forced_keys.h"
#include "models/kestrix_config.h"
#include "models/rule.h"
#include "pipeline/make_real_profile.h"
#include "pipeline/worker_tasks.h"
#include "test_support.h"

namespace varnel {
namespace {

using test::fixturePath;
using test::readFixture;
using test::runTask;

// One case file: the caller's inputs and the profile as the core parsed it.
MakeRealProfileState loadCase(const QString& name) {
    const Json input = Json::parse(readFixture(QStringLiteral("pipeline/%1.json").arg(name)).toStdString());
    KestrixConfig patch = KestrixConfig::fromJson(input.at("patch"));
    // The setup hands the builder the TUN section as it really runs.
    patch.tun = patch.tun.getRealTun(RouteMode::config);
    QList<Rule> added;
    qint64 id = 1;
    for (const Json& line : input.at("addedRules")) {
        added.append(Rule{.id = id++, .value = QString::fromStdString(line.get<std::string>())});
    }
    return MakeRealProfileState{
        .profilesPath = QString::fromStdString(input.at("profilesPath").get<std::string>()),
        .profileId = input.at("profileId").get<qint64>(),
        .rawConfig = JsonValue(input.at("profile")),
        .realPatchConfig = patch,
        .overrideDns = input.at("overrideDns").get<bool>(),
        .appendSystemDns = input.at("appendSystemDns").get<bool>(),
        .addedRules = added,
        .defaultUA = QString::fromStdString(input.at("defaultUA").get<std::string>()),
    };
}

QCoro::Task<QString> buildText(MakeRealProfileState state) {
    Json config = co_await makeRealProfileTask(std::move(state));
    co_return co_await encodeYamlTask(std::move(config));
}

class GoldenConfig : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenConfig, MatchesCheckedInYamlAndTheCoreAcceptsIt) {
    const QString name = QString::fromLatin1(GetParam());
    const MakeRealProfileState state = loadCase(name);
    const auto text = runTask(buildText(state));
    ASSERT_TRUE(text.has_value());

    const QString goldenName = QStringLiteral("pipeline/%1.yaml").arg(name);
    if (qEnvironmentVariableIsSet("VARNEL_UPDATE_GOLDENS")) {
        QFile out(fixturePath(goldenName));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text->toUtf8());
    }
    EXPECT_EQ(text->toUtf8().toStdString(), readFixture(goldenName).toStdString());

    // The forced keys are where the Part puts them and "rules" closes the map.
    const Json config = makeRealProfile(state);
    ASSERT_FALSE(config.empty());
    EXPECT_EQ(config.back().is_array(), true);
    EXPECT_EQ((--config.end()).key(), "rules");
    std::vector<std::string> keys;
    for (auto it = config.begin(); it != config.end(); ++it) {
        keys.push_back(it.key());
    }
    const auto position = [&](const std::string& key) {
        return std::find(keys.begin(), keys.end(), key) - keys.begin();
    };
    // Keys the profile already had keep their place; new forced keys follow in the builder's order.
    const Json& raw = state.rawConfig.json();
    std::vector<std::string> rawKeys;
    for (auto it = raw.begin(); it != raw.end(); ++it) {
        if (it.key() != "rules") {
            rawKeys.push_back(it.key());
        }
    }
    for (std::size_t i = 0; i < rawKeys.size(); ++i) {
        EXPECT_EQ(keys[i], rawKeys[i]) << "profile key moved";
    }
    const std::vector<std::string>& forced = varnel::test::forcedKeysInOrder();
    std::ptrdiff_t last = -1;
    for (const std::string& key : forced) {
        ASSERT_LT(position(key), static_cast<std::ptrdiff_t>(keys.size())) << key;
        if (!raw.contains(key)) {
            EXPECT_GT(position(key), last) << key << " out of order";
            last = position(key);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Profiles, GoldenConfig,
                         ::testing::Values("small", "providers", "dns_override", "dns_disabled", "dns_kept"));

#ifdef STANDIN_CORE_PATH
TEST(GoldenConfigCore, StandInCoreValidatesEveryGolden) {
    test::CoreValidator core(QStringLiteral(STANDIN_CORE_PATH));
    ASSERT_TRUE(core.connected());
    for (const char* name : {"small", "providers", "dns_override", "dns_disabled", "dns_kept"}) {
        const auto answer =
            core.validate(fixturePath(QStringLiteral("pipeline/%1.yaml").arg(QLatin1String(name))));
        ASSERT_TRUE(answer.has_value()) << name;
        EXPECT_EQ(*answer, "") << name;
    }
    // The check has teeth: a configuration whose rule names an unknown target is refused.
    QTemporaryDir dir;
    QFile bad(dir.filePath(QStringLiteral("bad.yaml")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("proxies:\n  - name: \"A\"\n    type: \"ss\"\n    server: \"a\"\n    port: 1\nrules:\n  - "
              "\"MATCH,Nowhere\"\n");
    bad.close();
    const auto refused = core.validate(bad.fileName());
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(*refused, "");
}
#endif

} // namespace
} // namespace varnel
