// Override scripts on the real engine: results, errors, modern syntax, isolation between runs, the
// time and memory bounds, and the host functions (console output, fetch).

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>

#include <gtest/gtest.h>

#include "script/script_runner.h"
#include "test_support.h"

using nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace varnel {
namespace {

ordered_json sampleConfig() {
    return ordered_json::parse(R"({"mixed-port":7890,"mode":"rule",
        "proxies":[{"name":"a","type":"ss"},{"name":"b","type":"vmess"}],
        "proxy-groups":[{"name":"Proxy","type":"select","proxies":["a","b"]}],
        "rules":["MATCH,Proxy"]})");
}

ordered_json run(const QString& script, ordered_json config = sampleConfig(), ScriptRunOptions options = {}) {
    auto result = test::runTask(evaluateOverrideScript(script, std::move(config), options), 60s);
    return result.value_or(ordered_json());
}

ScriptError runFailing(const QString& script, ScriptRunOptions options = {}) {
    try {
        run(script, sampleConfig(), options);
    } catch (const ScriptError& e) {
        return e;
    }
    ADD_FAILURE() << "script did not fail: " << script.toStdString();
    return ScriptError(ScriptError::Kind::error, "");
}

TEST(OverrideScript, ReturnsTheChangedObjectWithKeyOrderKept) {
    const ordered_json out = run(R"(function main(config) {
        config.mode = "global";
        config.proxies.push({name: "c", type: "trojan"});
        config["zz-last"] = true;
        return config;
    })");
    ASSERT_TRUE(out.is_object());
    EXPECT_EQ(out["mode"], "global");
    EXPECT_EQ(out["proxies"].size(), 3u);
    std::vector<std::string> keys;
    for (const auto& [k, v] : out.items()) {
        keys.push_back(k);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"mixed-port", "mode", "proxies", "proxy-groups", "rules",
                                              "zz-last"}));
}

TEST(OverrideScript, ModernSyntaxAndAnArrowMain) {
    const ordered_json out = run(R"(
        const extra = { "allow-lan": true };
        const main = (config) => ({ ...config, ...extra,
            first: config["proxy-groups"]?.[0]?.name ?? "none",
            missing: config.dns?.servers?.length ?? -1 });
    )");
    EXPECT_EQ(out["allow-lan"], true);
    EXPECT_EQ(out["first"], "Proxy");
    EXPECT_EQ(out["missing"], -1);
    EXPECT_EQ(out["mixed-port"], 7890);
}

TEST(OverrideScript, ExceptionsCarryTheEngineText) {
    const ScriptError thrown = runFailing(R"(function main(c) { throw new Error("bad profile"); })");
    EXPECT_EQ(thrown.kind(), ScriptError::Kind::error);
    EXPECT_NE(std::string(thrown.what()).find("bad profile"), std::string::npos) << thrown.what();

    const ScriptError syntax = runFailing(R"(function main(c) { return {; })");
    EXPECT_EQ(syntax.kind(), ScriptError::Kind::error);
    EXPECT_NE(std::string(syntax.what()).find("SyntaxError"), std::string::npos) << syntax.what();

    const ScriptError noMain = runFailing(R"(const x = 1;)");
    EXPECT_NE(std::string(noMain.what()).find("main"), std::string::npos) << noMain.what();
}

TEST(OverrideScript, NonObjectResultsAreTypeErrors) {
    const char* bodies[] = {"return;",        "return null;",   "return 42;",
                            "return 'text';", "return [1, 2];", "return Promise.resolve(c);",
                            "return true;"};
    for (const char* body : bodies) {
        const ScriptError e =
            runFailing(QStringLiteral("function main(c) { %1 }").arg(QString::fromUtf8(body)));
        EXPECT_EQ(e.kind(), ScriptError::Kind::typeError) << body << ": " << e.what();
    }
    const ScriptError asyncMain = runFailing(QStringLiteral("async function main(c) { return c; }"));
    EXPECT_EQ(asyncMain.kind(), ScriptError::Kind::typeError);
}

TEST(OverrideScript, EndlessLoopIsInterruptedAsTimeout) {
    ScriptRunOptions options;
    options.timeout = 400ms;
    const ScriptError e = runFailing(R"(function main(c) { for (;;) {} })", options);
    EXPECT_EQ(e.kind(), ScriptError::Kind::timeout);
    EXPECT_STREQ(e.what(), "script timeout");

    // A loop that catches everything still ends: the interrupt cannot be caught.
    const ScriptError caught =
        runFailing(R"(function main(c) { for (;;) { try { while (true) {} } catch (e) {} } })", options);
    EXPECT_EQ(caught.kind(), ScriptError::Kind::timeout);
}

TEST(OverrideScript, TimeoutComesFromTheTimings) {
    test::ScopedTimings scaled(0.03); // 10 s -> 300 ms
    const ScriptError e = runFailing(R"(function main(c) { while (true) {} })");
    EXPECT_EQ(e.kind(), ScriptError::Kind::timeout);
}

TEST(OverrideScript, MemoryGrowthIsBounded) {
    ScriptRunOptions options;
    options.timeout = 20s;
    options.memoryGrowthBytes = std::size_t(96) << 20;
    const ScriptError e = runFailing(R"(function main(c) {
        const keep = [];
        for (;;) { keep.push(new Float64Array(1 << 20).fill(1)); }
    })",
                                     options);
    EXPECT_TRUE(e.kind() == ScriptError::Kind::memory || e.kind() == ScriptError::Kind::error) << e.what();
}

TEST(OverrideScript, RunsShareNothing) {
    run(R"(globalThis.leak = 1; function main(c) { return c; })");
    const ordered_json out = run(R"(function main(c) { c.seen = typeof leak; return c; })");
    EXPECT_EQ(out["seen"], "undefined");
}

TEST(OverrideScript, TimersAndPromisesRunWithoutDelayingTheResult) {
    const auto started = std::chrono::steady_clock::now();
    const ordered_json out = run(R"(function main(c) {
        setTimeout(() => console.log("late timer"), 60000);
        const id = setInterval(() => {}, 10); clearInterval(id);
        Promise.resolve().then(() => console.log("microtask"));
        c.touched = true;
        return c;
    })");
    EXPECT_EQ(out["touched"], true);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST(OverrideScript, FetchReachesTheNetwork) {
    QHttpServer server;
    QByteArray seenHeader;
    server.route("/list", [&seenHeader](const QHttpServerRequest& request) {
        seenHeader = request.value("x-test");
        return QStringLiteral("DOMAIN,example.com,DIRECT");
    });
    const quint16 port = server.listen(QHostAddress::LocalHost);
    ASSERT_NE(port, 0);
    const QString script = QStringLiteral(R"(function main(c) {
        fetch("http://127.0.0.1:%1/list", {headers: {"x-test": "yes"}})
            .then(r => r.text()).then(t => console.log("got", t));
        return c;
    })")
                               .arg(port);
    run(script);
    EXPECT_EQ(seenHeader, "yes");

    // A failed request rejects the promise; main still returns normally.
    const ordered_json out = run(R"(function main(c) {
        fetch("notaurl").catch(e => console.log("rejected", String(e)));
        return c;
    })");
    EXPECT_TRUE(out.is_object());
}

} // namespace
} // namespace varnel
