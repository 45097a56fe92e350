// Decoding of a "getProxies" reply line of 10,000 proxies and 500 groups, from the raw line to the
// proxies record, with the same functions the bridge calls on the UI thread and on its worker.

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cstdlib>
#include <memory>
#include <string>

#include "bridge/json_decode.h"
#include "models/core/action.h"
#include "models/core/core_replies.h"

namespace {

std::string makeReplyLine() {
    using varnel::Json;
    Json proxies = Json::object();
    Json all = Json::array();
    auto& entries =
        static_cast<std::vector<std::pair<const std::string, Json>>&>(proxies.get_ref<Json::object_t&>());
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

const QString kReplyId = QStringLiteral("getProxies#1715000000000000abcdefgh");

bool wantsReply(const QString& id) {
    return id == kReplyId;
}

// The UI thread's share before the worker: the line trimmed and measured against the worker limit.
std::string_view lineForWorker(const QByteArray& raw) {
    const std::string_view line = varnel::bridge::trimLine(std::string_view(raw.constData(), raw.size()));
    if (!varnel::bridge::decodesOnWorker(line)) {
        std::abort(); // the benchmark's line must take the worker's way
    }
    return line;
}

// The whole way of the line through the bridge: trimmed and measured on the UI thread, read into
// the reply and the proxies record on the worker, the record taken over by the waiting call, and
// finally released.
void BM_DecodeGetProxiesReply(benchmark::State& state) {
    const QByteArray raw = QByteArray::fromStdString(makeReplyLine());
    for (auto _ : state) {
        const std::string_view line = lineForWorker(raw);
        auto reply =
            std::make_shared<varnel::bridge::DecodedReply>(varnel::bridge::decodeReply(line, wantsReply));
        varnel::ProxiesData proxies = std::move(*reply->proxies);
        reply.reset();
        benchmark::DoNotOptimize(proxies);
    }
    state.counters["line_MB"] = static_cast<double>(raw.size()) / 1e6;
}
BENCHMARK(BM_DecodeGetProxiesReply)->Unit(benchmark::kMillisecond);

// The worker's share alone.
void BM_ReplyWorkerPart(benchmark::State& state) {
    const QByteArray raw = QByteArray::fromStdString(makeReplyLine());
    const std::string_view line = lineForWorker(raw);
    for (auto _ : state) {
        auto reply =
            std::make_shared<varnel::bridge::DecodedReply>(varnel::bridge::decodeReply(line, wantsReply));
        benchmark::DoNotOptimize(reply);
        state.PauseTiming();
        reply.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReplyWorkerPart)->Unit(benchmark::kMillisecond);

// The UI thread's share alone: trimming and measuring the line, and taking the record over (it is
// released wherever its last user lets it go, which is not counted here).
void BM_ReplyUiPart(benchmark::State& state) {
    const QByteArray raw = QByteArray::fromStdString(makeReplyLine());
    for (auto _ : state) {
        const std::string_view line = lineForWorker(raw);
        state.PauseTiming();
        auto reply =
            std::make_shared<varnel::bridge::DecodedReply>(varnel::bridge::decodeReply(line, wantsReply));
        state.ResumeTiming();
        varnel::ProxiesData proxies = std::move(*reply->proxies);
        reply.reset();
        benchmark::DoNotOptimize(proxies);
        state.PauseTiming();
        proxies = varnel::ProxiesData();
        state.ResumeTiming();
    }
}
// A fixed count: each iteration also reads the line (untimed), which would otherwise run for minutes.
BENCHMARK(BM_ReplyUiPart)->Unit(benchmark::kMicrosecond)->Iterations(40);

// The same reply read the generic way (the reader's tree, then the records from it), which a line
// of another shape takes, e.g. one whose "data" comes before its "method".
void BM_DecodeGetProxiesReplyGeneric(benchmark::State& state) {
    varnel::Json json = varnel::Json::parse(makeReplyLine());
    varnel::Json reordered = varnel::Json::object();
    reordered["data"] = std::move(json["data"]);
    reordered["method"] = json["method"];
    reordered["id"] = json["id"];
    reordered["code"] = json["code"];
    const std::string line = reordered.dump();
    for (auto _ : state) {
        auto reply =
            std::make_shared<varnel::bridge::DecodedReply>(varnel::bridge::decodeReply(line, wantsReply));
        varnel::ProxiesData proxies = std::move(*reply->proxies);
        reply.reset();
        benchmark::DoNotOptimize(proxies);
    }
}
BENCHMARK(BM_DecodeGetProxiesReplyGeneric)->Unit(benchmark::kMillisecond);

// The generic reader alone (every other line of the protocol).
void BM_DecodeLineOnly(benchmark::State& state) {
    const std::string line = makeReplyLine();
    for (auto _ : state) {
        benchmark::DoNotOptimize(varnel::bridge::decodeJson(line));
    }
}
BENCHMARK(BM_DecodeLineOnly)->Unit(benchmark::kMillisecond);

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
