/*
 * Turns a script and a configuration into a new configuration value or an exception. Both entry
 * points hand over to one coroutine, which starts a thread, suspends until it finishes and then
 * reads what it left. Failures cross between the threads as plain data in a shared result, and the
 * coroutine turns them into throws on its own side. A value is returned only when the run
 * succeeded, its text decoded and it is an object.
 */
#include "script/script_runner.h"

#include <QThread>

#include <QCoro/QCoroThread>

#include "common/errors.h"
#include "common/json_depth.h"
#include "common/print.h"
#include "common/timings.h"
#include "script/script_engine.h"
#include "script/script_fetch.h"

namespace varnel {

namespace {

// A level outside 0 to 3 is logged as info, just as 1 is.
LogLevel consoleLevel(int level) {
    switch (level) {
    case 0:
        return LogLevel::debug;
    case 2:
        return LogLevel::warning;
    case 3:
        return LogLevel::error;
    default:
        return LogLevel::info;
    }
}

// The worker writes this and the coroutine reads it only after the thread has ended, so it needs
// no lock.
struct RunResult {
    script::ScriptOutcome outcome;
    nlohmann::ordered_json value;
    std::string parseError;
    std::string formatError;
};

} // namespace

namespace {

// The run itself. `config` is the configuration as JSON text when `configJson` is empty.
QCoro::Task<nlohmann::ordered_json> evaluate(QString script, nlohmann::ordered_json config,
                                             std::string configJson, ScriptRunOptions options) {
    auto result = std::make_shared<RunResult>();
    script::ScriptLimits limits;
    // A negative timeout takes the default too, not just zero.
    limits.timeout = options.timeout.count() > 0 ? options.timeout : timings().scriptTimeout;
    limits.memoryGrowthBytes = options.memoryGrowthBytes;

    // Encoding, running and decoding all happen on the worker; the UI thread only waits.
    QThread* thread = QThread::create([result, limits, decode = options.decode, text = script.toStdString(),
                                       config = std::move(config), json = std::move(configJson)]() mutable {
        // Empty text means the configuration came as a value. Its tree is dropped once written
        // out, so it takes no memory during the run.
        if (json.empty()) {
            json = config.dump();
            config = nullptr;
        }
        script::ScriptHost host;
        host.console = [](int level, const std::string& line) {
            commonPrint().log(QStringLiteral("[SCRIPT] ") + QString::fromStdString(line),
                              consoleLevel(level));
        };
        host.http = fetchForScript;
        result->outcome = script::runOverrideScript(text, json, limits, host);
        if (result->outcome.kind == script::ScriptOutcome::Kind::ok) {
            try {
                const std::string& answer = result->outcome.json;
                // Depth is checked on the text, before a value is built from it.
                if (jsonTextNestsDeeperThan(answer)) {
                    throwNestedTooDeeply("The script's result");
                }
                result->value = decode ? decode(answer) : nlohmann::ordered_json::parse(answer);
            } catch (const FormatError& e) {
                // Kept apart from other decoding failures: this one reaches the caller as
                // FormatError, those as a typeError.
                result->formatError = e.what();
            } catch (const std::exception& e) {
                result->parseError = e.what();
            }
            result->outcome.json.clear();
        }
    });
    // Must come before start(), which creates the thread with this size.
    thread->setStackSize(uint(script::minimumThreadStack));
    thread->start();
    // Also answers a thread that has already finished.
    co_await qCoro(thread).waitForFinished();
    // The finished signal comes slightly before the thread has really ended, and deleting a
    // QThread that still runs crashes.
    thread->wait();
    delete thread;

    using Kind = script::ScriptOutcome::Kind;
    switch (result->outcome.kind) {
    case Kind::ok:
        if (!result->formatError.empty()) {
            throw FormatError(result->formatError);
        }
        // An answer such as [1] decodes well but is refused here.
        if (!result->parseError.empty() || !result->value.is_object()) {
            throw ScriptError(ScriptError::Kind::typeError,
                              "TypeError: main must return the configuration object");
        }
        co_return std::move(result->value);
    case Kind::typeError:
        throw ScriptError(ScriptError::Kind::typeError, result->outcome.error);
    case Kind::timeout:
        throw ScriptError(ScriptError::Kind::timeout, result->outcome.error);
    case Kind::memory:
        throw ScriptError(ScriptError::Kind::memory, result->outcome.error);
    case Kind::error:
        break;
    }
    throw ScriptError(ScriptError::Kind::error, result->outcome.error);
}

} // namespace

QCoro::Task<nlohmann::ordered_json> evaluateOverrideScript(QString script, nlohmann::ordered_json config,
                                                           ScriptRunOptions options) {
    return evaluate(std::move(script), std::move(config), {}, std::move(options));
}

QCoro::Task<nlohmann::ordered_json> evaluateOverrideScriptText(QString script, std::string configJson,
                                                               ScriptRunOptions options) {
    // Empty text would make evaluate write out the null configuration passed below, giving the
    // script null instead of an object.
    if (configJson.empty()) {
        configJson = "{}";
    }
    return evaluate(std::move(script), nullptr, std::move(configJson), std::move(options));
}

} // namespace varnel
