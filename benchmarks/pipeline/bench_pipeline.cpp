// The final configuration with its YAML text, and the group computation, on a generated profile of
// 10,000 proxies, 500 groups and 20,000 rules. The pure functions run on the calling thread (the
// figures of one worker); the group task is also measured on the path the client takes (a worker and
// the event loop), warm and as the first call of a fresh process.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "models/kestrix_config.h"
#include "models/rule.h"
#include "pipeline/compute.h"
#include "pipeline/make_real_profile.h"
#include "pipeline/worker_tasks.h"

namespace {

using varnel::Json;

// The largest product below, 9999 * 7919 in the delays, is 79,182,081 and fits an int; far larger
// counts would need a wider type.
constexpr int kProxies = 10000;
constexpr int kGroups = 500;
constexpr int kRules = 20000;
constexpr int kMembersPerGroup = 100;

// The name is the key that ties the data together: group member lists, the proxy map and the delay
// map all build it through this function, so a changed format stays consistent everywhere.
std::string proxyName(int i) {
    return "Node " + std::to_string(i) + " | HK";
}
std::string groupName(int i) {
    return "Group " + std::to_string(i);
}

// Builds the profile from the indices alone, without randomness, so every run measures the same
// input.
Json generatedProfile() {
    Json proxies = Json::array();
    for (int i = 0; i < kProxies; ++i) {
        proxies.push_back(Json{{"name", proxyName(i)},
                               {"type", i % 2 ? "trojan" : "ss"},
                               {"server", "node" + std::to_string(i) + ".example.net"},
                               {"port", 443 + i % 1000},
                               {"password", "secret-" + std::to_string(i)},
                               {"udp", true},
                               {"sni", "node" + std::to_string(i) + ".example.net"}});
    }
    Json groups = Json::array();
    for (int g = 0; g < kGroups; ++g) {
        Json members = Json::array();
        // Groups 0, 10, ... 490 also hold the next group, which gives them 101 members. The nested
        // group's index ends in 1, so it nests nothing itself: the depth stays at one and no cycle
        // can form. The first condition keeps the last group from naming one that does not exist.
        if (g + 1 < kGroups && g % 10 == 0) {
            members.push_back(groupName(g + 1));
        }
        for (int m = 0; m < kMembersPerGroup; ++m) {
            // The step of 101 spreads the members over the whole list: for m up to 99 the offsets
            // end at 9999, so no proxy repeats within a group. Group 1 starts with Node 37, Node
            // 138; the last member of Group 499 is (18463 + 9999) % 10000 = Node 8462.
            members.push_back(proxyName((g * 37 + m * 101) % kProxies));
        }
        groups.push_back(Json{{"name", groupName(g)},
                              {"type", g % 3 ? "select" : "url-test"},
                              {"proxies", members},
                              {"url", "https://www.gstatic.com/generate_204"},
                              {"interval", 300}});
    }
    Json rules = Json::array();
    // One rule fewer than kRules, because the MATCH entry after the loop completes the count.
    // Targets cycle through the groups: rule 501 points to Group 1.
    for (int r = 0; r < kRules - 1; ++r) {
        rules.push_back("DOMAIN-SUFFIX,site" + std::to_string(r) + ".example.com," + groupName(r % kGroups));
    }
    rules.push_back("MATCH," + groupName(0));
    return Json{{"mixed-port", 7890},         {"proxies", proxies},
                {"proxy-groups", groups},     {"proxy-providers", Json::object()},
                {"dns", {{"enable", false}}}, {"rules", rules}};
}

varnel::MakeRealProfileState generatedState() {
    QList<varnel::Rule> added;
    for (int i = 0; i < 50; ++i) {
        // Ids start at 1. Every fifth rule (i = 0, 5, ... 45) targets the lower-case "match", the
        // other 40 target DIRECT.
        added.append(
            varnel::Rule{.id = i + 1,
                         .value = QStringLiteral("DOMAIN-SUFFIX,added%1.example.org,%2")
                                      .arg(i)
                                      .arg(i % 5 ? QStringLiteral("DIRECT") : QStringLiteral("match"))});
    }
    varnel::KestrixConfig patch = varnel::defaultKestrixConfig();
    patch.tun = patch.tun.getRealTun(varnel::RouteMode::config);
    return varnel::MakeRealProfileState{.profilesPath = QStringLiteral("/home/user/profiles"),
                                        .profileId = 1,
                                        .rawConfig = varnel::JsonValue(generatedProfile()),
                                        .realPatchConfig = patch,
                                        .appendSystemDns = true,
                                        .addedRules = added,
                                        .defaultUA = QStringLiteral("Varnel/v1.0.0")};
}

// What the core answers to the proxies query for that profile: every proxy and group by name.
varnel::ComputeGroupsState generatedGroupsState(varnel::ProxiesSortType sortType) {
    varnel::ProxiesData::ProxyMap map;
    QStringList all;
    for (int i = 0; i < kProxies; ++i) {
        map[proxyName(i)] =
            Json{{"name", proxyName(i)}, {"type", i % 2 ? "Trojan" : "Shadowsocks"}, {"udp", true}};
    }
    varnel::DelayMap delays;
    const QString url = QStringLiteral("https://www.gstatic.com/generate_204");
    for (int i = 0; i < kProxies; ++i) {
        // Proxies whose index is a multiple of 7 get no entry, so the sort by delay also meets
        // missing values.
        if (i % 7) {
            // Values run from -50 to 849, so negative and zero delays occur beside positive ones:
            // Node 1 gets 719 - 50 = 669, Node 134 gets 46 - 50 = -4.
            delays[url][QString::fromStdString(proxyName(i))] = (i * 7919) % 900 - 50;
        }
    }
    varnel::TextMap selected;
    std::vector<std::pair<QString, QString>> entries;
    for (int g = 0; g < kGroups; ++g) {
        // Membership repeats the formula of generatedProfile; change both together, or the two
        // inputs no longer describe the same groups.
        Json members = Json::array();
        if (g + 1 < kGroups && g % 10 == 0) {
            members.push_back(groupName(g + 1));
        }
        for (int m = 0; m < kMembersPerGroup; ++m) {
            members.push_back(proxyName((g * 37 + m * 101) % kProxies));
        }
        // The same split as in the profile, where a remainder of 0 gives url-test; only the
        // spelling of the types differs.
        const bool urlTest = g % 3 == 0;
        map[groupName(g)] = Json{{"name", groupName(g)},
                                 {"type", urlTest ? "URLTest" : "Selector"},
                                 {"all", members},
                                 {"now", members[0]},
                                 {"testUrl", url.toStdString()}};
        all.append(QString::fromStdString(groupName(g)));
        // The selection is the second member while "now" is the first, so the two differ in every
        // group: Group 1 reports Node 37 and has Node 138 selected. This needs at least two
        // members per group.
        entries.emplace_back(QString::fromStdString(groupName(g)), QString::fromStdString(members[1]));
    }
    for (int i = 0; i < kProxies; ++i) {
        all.append(QString::fromStdString(proxyName(i)));
    }
    return varnel::ComputeGroupsState{.proxiesData = varnel::ProxiesData(std::move(map), all),
                                      .sortType = sortType,
                                      .delayMap = delays,
                                      .selectedMap = varnel::TextMap(entries),
                                      .defaultTestUrl = url};
}

void BM_MakeRealProfile(benchmark::State& state) {
    // Built once before the loop, so generating the profile stays out of the figure.
    const varnel::MakeRealProfileState input = generatedState();
    for (auto _ : state) {
        benchmark::DoNotOptimize(varnel::makeRealProfile(input));
    }
}
BENCHMARK(BM_MakeRealProfile)->Unit(benchmark::kMillisecond);

void BM_MakeRealProfileWithYaml(benchmark::State& state) {
    const varnel::MakeRealProfileState input = generatedState();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QString text = varnel::encodeYaml(varnel::makeRealProfile(input));
        // QString counts UTF-16 code units, not encoded bytes, hence the counter's name "chars".
        bytes = static_cast<std::size_t>(text.size());
        benchmark::DoNotOptimize(text);
    }
    state.counters["chars"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MakeRealProfileWithYaml)->Unit(benchmark::kMillisecond);

// The writer alone, on the finished configuration: the part of the figure above that is YAML.
void BM_EncodeYamlOnly(benchmark::State& state) {
    const Json config = varnel::makeRealProfile(generatedState());
    for (auto _ : state) {
        benchmark::DoNotOptimize(varnel::encodeYaml(config));
    }
}
BENCHMARK(BM_EncodeYamlOnly)->Unit(benchmark::kMillisecond);

void BM_ToGroups(benchmark::State& state) {
    // The benchmark argument is cast straight to the enum, so the labels hold only while its
    // values 0, 1 and 2 mean none, delay and name.
    const auto input = generatedGroupsState(static_cast<varnel::ProxiesSortType>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(varnel::toGroups(input));
    }
    state.SetLabel(state.range(0) == 0 ? "none" : state.range(0) == 1 ? "delay" : "name");
}
BENCHMARK(BM_ToGroups)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

const char* sortLabel(int64_t sort) {
    return sort == 0 ? "none" : sort == 1 ? "delay" : "name";
}

// The path the client takes: the state is handed to toGroupsTask, which computes on a worker while
// the event loop waits for it, and the groups come back on the calling thread.
QList<varnel::Group> runGroupsTask(varnel::ComputeGroupsState input) {
    // Waiting runs a local event loop on the calling thread, so a QCoreApplication must exist
    // before this is called.
    return QCoro::waitFor(varnel::toGroupsTask(std::move(input)));
}

void BM_ToGroupsTask(benchmark::State& state) {
    const auto input = generatedGroupsState(static_cast<varnel::ProxiesSortType>(state.range(0)));
    for (auto _ : state) {
        // The parameter is taken by value and input is const, so each iteration copies the state
        // and the copy is part of the time. The cold probe moves its state instead.
        benchmark::DoNotOptimize(runGroupsTask(input));
    }
    state.SetLabel(sortLabel(state.range(0)));
}
BENCHMARK(BM_ToGroupsTask)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The first call of a fresh process (what the proxies page pays once after start-up): each
// iteration starts this binary with --cold-groups=<sort>, which times only its first toGroupsTask.
void BM_ToGroupsTaskCold(benchmark::State& state) {
    for (auto _ : state) {
        QProcess probe;
        probe.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--cold-groups=%1").arg(state.range(0))});
        // A probe that does not start, runs longer than 60 seconds or returns a non-zero code ends
        // the benchmark with an error instead of adding a bogus time.
        if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
            state.SkipWithError("the probe failed");
            return;
        }
        const double micros = probe.readAllStandardOutput().trimmed().toDouble();
        // The probe prints microseconds and the library expects seconds: 25000.0 becomes 0.025.
        // Process start-up and input generation are therefore not counted.
        state.SetIterationTime(micros / 1e6);
    }
    state.SetLabel(sortLabel(state.range(0)));
}
// Manual time makes the library use the probe's figure instead of its own clock. The iteration
// count is fixed because each one launches a process and rebuilds the whole input.
BENCHMARK(BM_ToGroupsTaskCold)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Measures the first call in this process and prints it in microseconds.
int coldProbe(int sort) {
    // The input is ready before the timer starts, so only the task itself is timed.
    auto input = generatedGroupsState(static_cast<varnel::ProxiesSortType>(sort));
    QElapsedTimer timer;
    timer.start();
    const QList<varnel::Group> groups = runGroupsTask(std::move(input));
    const qint64 nanos = timer.nsecsElapsed();
    benchmark::DoNotOptimize(groups);
    // The parent parses the whole standard output as one number, so nothing else may be printed
    // there.
    std::printf("%.1f\n", double(nanos) / 1000.0);
    // A wrong group count becomes a failing exit code, which the parent checks before it reads the
    // time.
    return groups.size() == kGroups ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The probe argument is handled before the benchmark library sees the command line, which
    // would otherwise be rejected as unrecognised. A value that is not a number reads as 0.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--cold-groups=")) {
            return coldProbe(arg.mid(int(std::strlen("--cold-groups="))).toInt());
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
