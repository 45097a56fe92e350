// Override scripts on the real engine: results, errors, modern syntax, isolation between runs, the
// time and memory bounds, and the host functions (console output, fetch).

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

#include "common/errors.h"
#include "common/print.h"
#include "endless_server.h"
#include "script/script_fetch.h"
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
    EXPECT_EQ(e.kind(), ScriptError::Kind::memory) << e.what();
    EXPECT_STREQ(e.what(), "script memory limit exceeded");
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

TEST(OverrideScript, ConfigurationAsTextAndTheCallersReader) {
    // The caller may hand the configuration as text and read the answer with its own reader (on the
    // worker); the result is the same as through the JSON path.
    std::atomic<int> decoded = 0;
    ScriptRunOptions options;
    options.decode = [&decoded](std::string_view text) {
        ++decoded;
        return ordered_json::parse(text);
    };
    const QString script = QStringLiteral("function main(c) { c.mode = 'global'; return c; }");
    auto viaText = evaluateOverrideScriptText(script, sampleConfig().dump(), options);
    const auto fromText = test::runTask(std::move(viaText), 60s);
    ASSERT_TRUE(fromText.has_value());
    EXPECT_EQ(decoded.load(), 1);
    EXPECT_EQ(fromText->dump(), run(script).dump());
    EXPECT_EQ((*fromText)["mode"], "global");
}

TEST(OverrideScript, TooDeeplyNestedResultIsAFormatError) {
    try {
        run(R"(function main(c) { let v = {}; for (let i = 0; i < 600; i++) v = {v}; c.deep = v; return c; })");
        ADD_FAILURE() << "accepted";
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "The script's result is nested too deeply (more than 512 levels)");
    }
    EXPECT_EQ(
        run(R"(function main(c) { let v = {}; for (let i = 0; i < 100; i++) v = {v}; c.deep = v; return c; })")
            .size(),
        sampleConfig().size() + 1);
}

// An HTTP server that announces a body of `announced` bytes and sends at most `send` of them: as
// fast as the client takes them, or one `trickle` chunk per 50 ms; then it closes the connection
// (`closeAfter`) or keeps it open. It counts what it has written.
class BodyServer : public QObject {
public:
    qint64 announced = 0;
    qint64 send = 0;
    qint64 trickle = 0;
    bool closeAfter = false;
    qint64 written = 0;

    quint16 listen() {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                serve(socket);
            }
        });
        return m_server.listen(QHostAddress::LocalHost) ? m_server.serverPort() : 0;
    }

private:
    void serve(QTcpSocket* socket) {
        socket->setParent(this);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (!socket->readAll().contains("\r\n\r\n") || socket->property("started").toBool()) {
                return;
            }
            socket->setProperty("started", true);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                          QByteArray::number(announced) + "\r\n\r\n");
            if (trickle > 0) {
                auto* timer = new QTimer(socket);
                QObject::connect(timer, &QTimer::timeout, socket, [this, socket] { more(socket, trickle); });
                timer->start(50);
            } else {
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
                    if (socket->bytesToWrite() < (1 << 20)) {
                        more(socket, 1 << 20);
                    }
                });
                more(socket, 1 << 20);
            }
        });
    }

    void more(QTcpSocket* socket, qint64 size) {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        const qint64 chunk = std::min(size, send - written);
        if (chunk > 0) {
            socket->write(QByteArray(chunk, 'x'));
            written += chunk;
        } else if (closeAfter) {
            socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
};

// Lines the scripts log through console, as the in-app log would get them.
class ConsoleLines {
public:
    ConsoleLines() {
        commonPrint().setSink(CommonPrint::Sink([this](LogLevel, const QString& line) { lines << line; }));
    }
    ~ConsoleLines() { commonPrint().clearSink(); }
    bool has(const QString& part) const {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(part); });
    }
    QStringList lines;
};

const char* const kReportFetch = R"(function main(c) {
    fetch("http://127.0.0.1:%1/body").then(
        r => r.text().then(t => console.log("answered", r.status, t.length)),
        e => console.log("rejected", String(e)));
    return c;
})";

TEST(OverrideScript, FetchBodyCountsAgainstTheMemoryLimit) {
    BodyServer server;
    server.announced = server.send = qint64(4) << 30;
    const quint16 port = server.listen();
    ASSERT_NE(port, 0);
    ScriptRunOptions options;
    options.timeout = 20s;
    options.memoryGrowthBytes = std::size_t(48) << 20;
    // A run the memory limit did not stop would end at its own limit, with another kind of error.
    const ScriptError e = runFailing(QString::fromLatin1(kReportFetch).arg(port), options);
    EXPECT_EQ(e.kind(), ScriptError::Kind::memory) << e.what();
    EXPECT_STREQ(e.what(), "script memory limit exceeded");
    // Reading stopped, not at the end of the 4 GB. The script takes no more than its budget (a third of
    // the limit) and Qt's network thread reads 1 MiB ahead of it (about 21 MB were written here; before
    // that bound held, over 600 MB were seen on a loaded machine). The check only tells a fetch that
    // stopped from one that read on; the bound itself is held below, with the thread held too.
    EXPECT_LT(server.written, qint64(2) << 30);

    // A body the budget holds arrives whole.
    BodyServer small;
    small.announced = small.send = qint64(4) << 20;
    const quint16 smallPort = small.listen();
    ConsoleLines console;
    run(QString::fromLatin1(kReportFetch).arg(smallPort), sampleConfig(), options);
    EXPECT_TRUE(test::waitUntil([&] { return console.has(QStringLiteral("answered 200 4194304")); }))
        << console.lines.join(u'\n').toStdString();
}

TEST(OverrideScript, FetchStopsReadingAtTheDeadline) {
    BodyServer server;
    server.announced = server.send = qint64(100) << 20;
    server.trickle = 1024;
    const quint16 port = server.listen();
    ASSERT_NE(port, 0);
    ScriptRunOptions options;
    options.timeout = 700ms;
    ConsoleLines console;
    // A fetch that held the run past its deadline would read the trickle for many minutes, into the
    // wait for the run.
    const ScriptError e = runFailing(QString::fromLatin1(kReportFetch).arg(port), options);
    EXPECT_EQ(e.kind(), ScriptError::Kind::timeout) << e.what();
    EXPECT_STREQ(e.what(), "script timeout");
    test::spin(100ms);
    EXPECT_FALSE(console.has(QStringLiteral("answered"))) << console.lines.join(u'\n').toStdString();
}

TEST(OverrideScript, FetchCutShortIsAnErrorNotACutBody) {
    BodyServer server;
    server.announced = 100000;
    server.send = 1000;
    server.closeAfter = true;
    const quint16 port = server.listen();
    ASSERT_NE(port, 0);
    ConsoleLines console;
    run(QString::fromLatin1(kReportFetch).arg(port));
    EXPECT_TRUE(test::waitUntil([&] { return console.has(QStringLiteral("rejected TypeError")); }))
        << console.lines.join(u'\n').toStdString();
    EXPECT_FALSE(console.has(QStringLiteral("answered")));
}

TEST(OverrideScript, AFetchedBodyIsNotReadAheadWhileTheRunsThreadIsHeld) {
    // The thread of a run stops for a while (a loaded machine) right after its fetch was handed to the
    // network thread, or as the answer after a redirect begins: the network thread must not read on
    // meanwhile, so the server gets no further than the body the run can hold and what the sockets
    // hold. Unbounded, it writes whatever the loopback carries in the hold, into memory the run's
    // budget does not see. The exchange runs on the test's thread here, which the hold can stop; a
    // run's worker goes the same way.
    constexpr qint64 kBudget = qint64(8) << 20;
    constexpr qint64 kSockets = qint64(32) << 20;
    test::ThreadedEndlessServer server;
    for (const test::HeldStart& c : test::kHeldStarts) {
        SCOPED_TRACE(c.name);
        const qint64 before = server.written();
        test::CallerHold hold(server, before + 3 * kSockets, 500ms);
        script::HttpRequest request;
        request.method = "GET";
        request.url = server.url(QString::fromLatin1(c.path)).toStdString();
        request.maxBodyBytes = std::size_t(kBudget);
        const script::HttpResponse response = fetchForScript(request, 60s);
        EXPECT_TRUE(response.bodyTooLarge) << response.error;
        EXPECT_LE(server.written() - before, kBudget + kSockets);
        EXPECT_EQ(hold.holds(), c.holds);
    }
}

} // namespace
} // namespace varnel
