// Decoding of a "getProxies" reply line of 10,000 proxies and 500 groups: the line's JSON, the
// reply record and the proxies record, as the bridge does it on its worker and then on the UI thread.

#include <benchmark/benchmark.h>

#include <string>

#include "bridge/json_decode.h"
#include "models/core/action.h"
#include "models/core/core_replies.h"

namespace {

std::string makeReplyLine() {
    using varnel::Json;
    Json proxies = Json::object();
    Json all = Json::array();
    auto& entries = static_cast<std::vector<std::pair<const std::string, Json>>&>(proxies.get_ref<Json::object_t&>());
    for (int i = 0; i < 10000; ++i) {
        const std::string name = "proxy-" + std::to_string(i) + " Tokyo 東京";
        Json p = Json::object();
        p["name"] = name;
        p["type"] = "Shadowsocks";
        p["udp"] = true;
        p["xudp"] = false;
        p["tfo"] = false;
        p["history"] = Json::array({Json{{"time", "2024-05-01T10:00:00Z"}, {"delay", 120 + i % 50}}});
        p["alive"] = true;
        entries.emplace_back(name, std::move(p));
        all.push_back(name);
    }
    for (int g = 0; g < 500; ++g) {
        const std::string name = "group-" + std::to_string(g);
        Json members = Json::array();
        for (int m = 0; m < 40; ++m) {
            members.push_back("proxy-" + std::to_string((g * 20 + m) % 10000) + " Tokyo 東京");
        }
        Json grp = Json::object();
        grp["name"] = name;
        grp["type"] = g % 3 == 0 ? "URLTest" : "Selector";
        grp["all"] = std::move(members);
        grp["now"] = "proxy-0 Tokyo 東京";
        grp["hidden"] = false;
        grp["testUrl"] = "https://www.gstatic.com/generate_204";
        grp["icon"] = "";
        entries.emplace_back(name, std::move(grp));
        all.push_back(name);
    }
    Json data = Json::object();
    data["proxies"] = std::move(proxies);
    data["all"] = std::move(all);
    Json line = Json::object();
    line["method"] = "getProxies";
    line["data"] = std::move(data);
    line["id"] = "getProxies#1715000000000000abcdefgh";
    line["code"] = 0;
    return line.dump();
}

void BM_DecodeGetProxiesReply(benchmark::State& state) {
    const std::string line = makeReplyLine();
    for (auto _ : state) {
        varnel::Json json = varnel::bridge::decodeJson(line);
        varnel::ActionResult result = varnel::ActionResult::fromJson(std::move(json));
        // As the bridge does: the reply's data is taken over, not copied.
        varnel::Json data = std::move(const_cast<varnel::Json&>(result.data.json()));
        varnel::ProxiesData proxies = varnel::ProxiesData::fromJson(std::move(data));
        benchmark::DoNotOptimize(proxies);
    }
    state.counters["line_MB"] = static_cast<double>(line.size()) / 1e6;
}
BENCHMARK(BM_DecodeGetProxiesReply)->Unit(benchmark::kMillisecond);

void BM_DecodeLineOnly(benchmark::State& state) {
    const std::string line = makeReplyLine();
    for (auto _ : state) {
        benchmark::DoNotOptimize(varnel::bridge::decodeJson(line));
    }
}
BENCHMARK(BM_DecodeLineOnly)->Unit(benchmark::kMillisecond);

// The part that runs on the UI thread once a worker has decoded the line.
void BM_RecordsFromDecodedLine(benchmark::State& state) {
    const std::string line = makeReplyLine();
    const varnel::Json decoded = varnel::bridge::decodeJson(line);
    for (auto _ : state) {
        state.PauseTiming();
        varnel::Json json = decoded;
        state.ResumeTiming();
        varnel::ActionResult result = varnel::ActionResult::fromJson(std::move(json));
        varnel::Json data = std::move(const_cast<varnel::Json&>(result.data.json()));
        benchmark::DoNotOptimize(varnel::ProxiesData::fromJson(std::move(data)));
    }
}
BENCHMARK(BM_RecordsFromDecodedLine)->Unit(benchmark::kMillisecond);

// The plain ordered decoder, for comparison: quadratic in the number of keys of one object.
void BM_PlainOrderedParse(benchmark::State& state) {
    const std::string line = makeReplyLine();
    for (auto _ : state) {
        benchmark::DoNotOptimize(varnel::Json::parse(line));
    }
}
BENCHMARK(BM_PlainOrderedParse)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
