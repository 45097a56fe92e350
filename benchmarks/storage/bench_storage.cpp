// Inserting and listing 10,000 rules with their links on a real database file.
//
// Half of the rules are global, half are added to one profile, and every tenth global rule is
// switched off for that profile; every rule has an order key. The listing reads the profile's
// effective list (global rules not switched off, then its added rules), the query the final
// configuration builder watches, and the global list that the rules page shows.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "storage/database/database.h"

using namespace varnel;

namespace {

constexpr int kRules = 10000;
constexpr qint64 kProfile = 7;

template <typename T> T await(QCoro::Task<T> task) {
    return QCoro::waitFor(task);
}
inline void await(QCoro::Task<void> task) {
    QCoro::waitFor(task);
}

QString orderKey(int i) {
    // Increasing fixed-width keys: byte order equals numeric order.
    return QStringLiteral("a%1").arg(i, 5, 10, QLatin1Char('0'));
}

void dataSet(QList<Rule>& rules, QList<ProfileRuleLink>& links) {
    for (int i = 0; i < kRules; ++i) {
        const qint64 id = 1'000'000 + i;
        rules.push_back(
            Rule{.id = id, .value = QStringLiteral("DOMAIN-SUFFIX,host%1.example.com,DIRECT").arg(i)});
        const bool global = i % 2 == 0;
        links.push_back(
            ProfileRuleLink{.profileId = global ? std::nullopt : std::optional<qint64>(kProfile),
                            .ruleId = id,
                            .scene = global ? std::nullopt : std::optional<RuleScene>(RuleScene::added),
                            .order = orderKey(i)});
        if (global && i % 20 == 0) {
            links.push_back(
                ProfileRuleLink{.profileId = kProfile, .ruleId = id, .scene = RuleScene::disabled});
        }
    }
}

// One batch with every rule and link (the restore path).
void BM_InsertRulesBatch(benchmark::State& state) {
    QList<Rule> rules;
    QList<ProfileRuleLink> links;
    dataSet(rules, links);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto db = std::make_unique<Database>(dir.filePath("database.sqlite"));
        await(db->rulesDao().rules().get()); // open and create the schema outside the measurement
        state.ResumeTiming();
        await(db->restore({}, {}, rules, links));
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["rules"] = kRules;
}
BENCHMARK(BM_InsertRulesBatch)->Unit(benchmark::kMillisecond)->Iterations(5);

// One `_put` per rule (rule and link in one transaction each), all sent before the first is awaited,
// as the rule page does when the user adds rules.
void BM_InsertRulesOneByOne(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto db = std::make_unique<Database>(dir.filePath("database.sqlite"));
        await(db->rulesDao().rules().get());
        state.ResumeTiming();
        std::vector<QCoro::Task<qint64>> pending;
        pending.reserve(kRules);
        for (int i = 0; i < kRules; ++i) {
            const Rule rule{.id = 1'000'000 + i,
                            .value = QStringLiteral("DOMAIN-SUFFIX,host%1.example.com,DIRECT").arg(i)};
            pending.push_back(i % 2 == 0 ? db->rulesDao().put(rule)
                                         : db->rulesDao().putProfileAddedRule(kProfile, rule));
        }
        for (auto& task : pending) {
            await(std::move(task));
        }
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["rules"] = kRules;
}
BENCHMARK(BM_InsertRulesOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Filled {
    Filled() {
        QList<Rule> rules;
        QList<ProfileRuleLink> links;
        dataSet(rules, links);
        db = std::make_unique<Database>(dir.filePath("database.sqlite"));
        await(db->restore({}, {}, rules, links));
    }
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
};

void BM_ListAddedRulesOfProfile(benchmark::State& state) {
    Filled f;
    qsizetype n = 0;
    for (auto _ : state) {
        n = await(f.db->rulesDao().allAddedRules(kProfile).get()).size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(BM_ListAddedRulesOfProfile)->Unit(benchmark::kMillisecond);

void BM_ListGlobalRules(benchmark::State& state) {
    Filled f;
    qsizetype n = 0;
    for (auto _ : state) {
        n = await(f.db->rulesDao().get().get()).size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(BM_ListGlobalRules)->Unit(benchmark::kMillisecond);

// A watched list after one more rule is added: the write, the re-run and the delivery.
void BM_WatchedListAfterPut(benchmark::State& state) {
    Filled f;
    auto watched = f.db->rulesDao().allAddedRules(kProfile).watch();
    while (watched->deliveries() < 1) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    qint64 next = 5'000'000;
    for (auto _ : state) {
        const int before = watched->deliveries();
        f.db->rulesDao().put(Rule{.id = next++, .value = QStringLiteral("MATCH,DIRECT")});
        while (watched->deliveries() == before) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    state.counters["rows"] = static_cast<double>(watched->value().size());
}
BENCHMARK(BM_WatchedListAfterPut)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
