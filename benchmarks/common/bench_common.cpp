// The YAML writer on a generated configuration of many proxies (the size of a large subscription),
// and order keys appended one after another.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "common/indexing.h"
#include "common/json_parse.h"
#include "common/yaml.h"

namespace {

nlohmann::ordered_json makeConfig(int proxies) {
    nlohmann::ordered_json doc;
    doc["mixed-port"] = 7890;
    doc["mode"] = "rule";
    doc["proxies"] = nlohmann::ordered_json::array();
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    for (int i = 0; i < proxies; ++i) {
        const std::string name = "HK " + std::to_string(i) + " | relay";
        names.push_back(name);
        doc["proxies"].push_back(
            {{"name", name},
             {"type", "vmess"},
             {"server", "node" + std::to_string(i) + ".example.com"},
             {"port", 443},
             {"uuid", "b831381d-6324-4d53-ad4f-8cda48b30811"},
             {"alterId", 0},
             {"cipher", "auto"},
             {"tls", true},
             {"network", "ws"},
             {"ws-opts", {{"path", "/path"}, {"headers", {{"Host", "cdn.example.com"}}}}}});
    }
    doc["proxy-groups"] =
        nlohmann::ordered_json::array({{{"name", "Proxy"}, {"type", "select"}, {"proxies", names}}});
    doc["rules"] = nlohmann::ordered_json::array();
    for (int i = 0; i < proxies; ++i) {
        doc["rules"].push_back("DOMAIN-SUFFIX,site" + std::to_string(i) + ".com,Proxy");
    }
    return doc;
}

void BM_YamlEncode(benchmark::State& state) {
    const auto doc = makeConfig(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = varnel::yaml().encode(doc);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_YamlEncode)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_IndexingAppend(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<std::string> last;
        for (int i = 0; i < 1000; ++i) {
            last = varnel::indexing().generateKeyBetween(last, std::nullopt);
        }
        benchmark::DoNotOptimize(last);
    }
}
BENCHMARK(BM_IndexingAppend)->Unit(benchmark::kMicrosecond);

} // namespace

// An answer of one object of many short keys (the shape that costs an ordered parse most), of about
// state.range(0) KiB: the ordered parse against the reader of a failing answer's message.
std::string manyKeyAnswer(std::int64_t kib) {
    std::string text = "{";
    for (int i = 0; static_cast<std::int64_t>(text.size()) < kib * 1024; ++i) {
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":1";
    }
    return text + "}";
}

void BM_JsonOrderedParseManyKeys(benchmark::State& state) {
    const std::string text = manyKeyAnswer(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text, nullptr, false));
    }
}
BENCHMARK(BM_JsonOrderedParseManyKeys)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_JsonTopLevelTextManyKeys(benchmark::State& state) {
    const std::string text = manyKeyAnswer(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(varnel::topLevelText(text, {"message", "msg", "error"}));
    }
}
BENCHMARK(BM_JsonTopLevelTextManyKeys)->Arg(64)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
