// The only file that includes the engine's headers (see script_engine.h). Never define DEBUG here:
// the engine's headers change their class layouts under it.

#include "script/script_engine.h"

#include <js/Array.h>
#include <js/BuildId.h>
#include <js/CompilationAndEvaluation.h>
#include <js/ContextOptions.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/JSON.h>
#include <js/PropertyAndElement.h>
#include <js/SourceText.h>
#include <js/Stack.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <psapi.h>
#include <windows.h>
#endif

namespace varnel::script {

namespace {

constexpr const char* kBuildId = "varnel-override-scripts-102";

bool buildIdOp(JS::BuildIdCharVector* buildId) {
    const std::string id(kBuildId);
    return buildId->append(id.data(), id.size());
}

// The engine starts once per process; a failed start is remembered and reported by every run.
bool ensureEngine() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        JS::SetProcessBuildIdOp(buildIdOp);
        ok = JS_Init();
        if (ok) {
            // The engine's helper threads and locks must be gone before static destruction, or the
            // process crashes on its way out.
            std::atexit([] { JS_ShutDown(); });
        }
    });
    return ok;
}

std::size_t residentBytes() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        return counters.WorkingSetSize;
    }
    return 0;
#else
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) {
        return 0;
    }
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    return read == 2 ? std::size_t(resident) * 4096 : 0;
#endif
}

// The engine's own library code is parsed once per process: the first context hands its compiled
// form to selfHostedWriter, and every later context decodes that copy, which takes a fraction of the
// time. The copy must outlive the engine, so it is never freed.
std::mutex selfHostedMutex;
const std::vector<std::uint8_t>* selfHostedCache = nullptr;

bool selfHostedWriter(JSContext*, JS::SelfHostedCache cache) {
    std::lock_guard lock(selfHostedMutex);
    if (!selfHostedCache) {
        selfHostedCache = new std::vector<std::uint8_t>(cache.begin(), cache.end());
    }
    return true;
}

bool initSelfHosted(JSContext* cx) {
    const std::vector<std::uint8_t>* cache = nullptr;
    {
        std::lock_guard lock(selfHostedMutex);
        cache = selfHostedCache;
    }
    if (cache) {
        return JS::InitSelfHostedCode(cx, JS::SelfHostedCache(cache->data(), cache->size()));
    }
    return JS::InitSelfHostedCode(cx, nullptr, selfHostedWriter);
}

enum class Stop { none, timeout, memory };

struct RunState {
    const ScriptHost* host = nullptr;
    std::atomic<Stop> stop{Stop::none};
    std::chrono::steady_clock::time_point deadline;
    std::size_t memoryBase = 0;  // resident bytes when the run started (0: unknown)
    std::size_t memoryLimit = 0; // allowed growth over it (0: none)

    // Records why the run ends; the first reason wins.
    void requestStop(Stop reason) {
        Stop expected = Stop::none;
        stop.compare_exchange_strong(expected, reason);
    }
};

// A response body is held about three times over while it reaches the script: the bytes read, and
// the engine's string of them (up to two bytes a character).
constexpr std::size_t kBodyCopies = 3;

// How large a response body the rest of the run's memory budget can hold (0: no bound).
std::size_t bodyBudget(const RunState& state) {
    if (state.memoryBase == 0 || state.memoryLimit == 0) {
        return 0;
    }
    const std::size_t now = residentBytes();
    const std::size_t used = now > state.memoryBase ? now - state.memoryBase : 0;
    // At least one byte, so that 0 keeps meaning "no bound".
    return used >= state.memoryLimit ? 1 : std::max<std::size_t>(1, (state.memoryLimit - used) / kBodyCopies);
}

bool interruptCallback(JSContext* cx) {
    auto* state = static_cast<RunState*>(JS_GetContextPrivate(cx));
    return state == nullptr || state->stop.load() == Stop::none;
}

// The watchdog reads the clock and the process's memory from its own thread and asks the engine to
// call interruptCallback, which ends the script without giving it a chance to catch anything.
class Watchdog {
public:
    Watchdog(JSContext* cx, RunState& state)
        : m_cx(cx), m_state(state), m_base(state.memoryBase), m_limit(state.memoryLimit), m_thread([this] {
            loop();
        }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    void loop() {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            m_cv.wait_for(lock, std::chrono::milliseconds(20));
            if (m_done) {
                break;
            }
            Stop reason = Stop::none;
            if (std::chrono::steady_clock::now() >= m_state.deadline) {
                reason = Stop::timeout;
            } else if (m_base > 0 && m_limit > 0) {
                const std::size_t now = residentBytes();
                if (now > m_base && now - m_base > m_limit) {
                    reason = Stop::memory;
                }
            }
            if (reason != Stop::none) {
                m_state.requestStop(reason);
                JS_RequestInterruptCallback(m_cx);
            }
        }
    }

    JSContext* m_cx;
    RunState& m_state;
    std::size_t m_base;
    std::size_t m_limit;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};

std::string toUtf8(JSContext* cx, JS::HandleString str) {
    JS::UniqueChars chars = JS_EncodeStringToUTF8(cx, str);
    return chars ? std::string(chars.get()) : std::string();
}

std::string valueToUtf8(JSContext* cx, JS::HandleValue value) {
    JS::RootedString str(cx, JS::ToString(cx, value));
    if (!str) {
        JS_ClearPendingException(cx);
        return {};
    }
    return toUtf8(cx, str);
}

// The pending exception as text ("TypeError: x is undefined"), cleared from the context.
std::string takeException(JSContext* cx) {
    JS::ExceptionStack stack(cx);
    if (!JS::StealPendingExceptionStack(cx, &stack)) {
        return "unknown script error";
    }
    JS::ErrorReportBuilder report(cx);
    if (!report.init(cx, stack, JS::ErrorReportBuilder::NoSideEffects)) {
        JS_ClearPendingException(cx);
        return valueToUtf8(cx, stack.exception());
    }
    const char* text = report.toStringResult().c_str();
    return text ? std::string(text) : std::string("unknown script error");
}

bool nativePrint(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    auto* state = static_cast<RunState*>(JS_GetContextPrivate(cx));
    int level = 1;
    if (args.length() > 0 && args[0].isNumber()) {
        level = int(args[0].toNumber());
    }
    std::string text;
    if (args.length() > 1) {
        text = valueToUtf8(cx, args[1]);
    }
    if (state && state->host && state->host->console) {
        state->host->console(level, text);
    }
    args.rval().setUndefined();
    return true;
}

// http(method, url, headersJson, body) -> JSON text {"status", "headers", "body", "error"}
bool nativeHttp(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    auto* state = static_cast<RunState*>(JS_GetContextPrivate(cx));
    HttpRequest request;
    request.method = args.length() > 0 ? valueToUtf8(cx, args[0]) : "GET";
    request.url = args.length() > 1 ? valueToUtf8(cx, args[1]) : std::string();
    std::string headersJson = args.length() > 2 ? valueToUtf8(cx, args[2]) : std::string("[]");
    request.body = args.length() > 3 ? valueToUtf8(cx, args[3]) : std::string();

    // The header list arrives as JSON text made by the prelude: [[name, value], ...].
    {
        JS::RootedValue parsed(cx);
        JS::RootedString src(
            cx, JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(headersJson.data(), headersJson.size())));
        if (src && JS_ParseJSON(cx, src, &parsed) && parsed.isObject()) {
            JS::RootedObject list(cx, &parsed.toObject());
            uint32_t length = 0;
            bool isArray = false;
            if (JS::IsArrayObject(cx, list, &isArray) && isArray && JS::GetArrayLength(cx, list, &length)) {
                for (uint32_t i = 0; i < length; ++i) {
                    JS::RootedValue pair(cx);
                    if (!JS_GetElement(cx, list, i, &pair) || !pair.isObject()) {
                        continue;
                    }
                    JS::RootedObject pairObj(cx, &pair.toObject());
                    JS::RootedValue name(cx), value(cx);
                    if (JS_GetElement(cx, pairObj, 0, &name) && JS_GetElement(cx, pairObj, 1, &value)) {
                        request.headers.emplace_back(valueToUtf8(cx, name), valueToUtf8(cx, value));
                    }
                }
            }
        }
        JS_ClearPendingException(cx);
    }

    HttpResponse response;
    if (!state || !state->host || !state->host->http) {
        response.error = "HTTP requests are not available";
    } else {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            state->deadline - std::chrono::steady_clock::now());
        if (left.count() > 0) {
            request.maxBodyBytes = bodyBudget(*state);
            // The engine cannot be interrupted while the exchange blocks, so the exchange itself
            // gives up once the watchdog has stopped the run.
            request.cancelled = [state] { return state->stop.load() != Stop::none; };
            response = state->host->http(request, left);
        }
        // A body too large for the budget is the script's memory use; a request cut by the time
        // limit, or one the watchdog stopped, ends the run as the limit says. Returning false with
        // no exception pending ends the script without a chance to catch it.
        if (response.bodyTooLarge) {
            state->requestStop(Stop::memory);
        } else if (response.timedOut || std::chrono::steady_clock::now() >= state->deadline) {
            state->requestStop(Stop::timeout);
        }
        if (state->stop.load() != Stop::none) {
            return false;
        }
    }

    // Build the reply object in the engine and hand it back as JSON text for the prelude to parse.
    JS::RootedObject reply(cx, JS_NewPlainObject(cx));
    if (!reply) {
        return false;
    }
    auto setString = [&](const char* key, const std::string& text) {
        JS::RootedString s(cx, JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(text.data(), text.size())));
        if (!s) {
            return false;
        }
        JS::RootedValue v(cx, JS::StringValue(s));
        return JS_SetProperty(cx, reply, key, v);
    };
    JS::RootedValue status(cx, JS::Int32Value(response.status));
    if (!JS_SetProperty(cx, reply, "status", status) || !setString("body", response.body) ||
        !setString("error", response.error)) {
        return false;
    }
    JS::RootedObject headerList(cx, JS::NewArrayObject(cx, 0));
    if (!headerList) {
        return false;
    }
    for (uint32_t i = 0; i < response.headers.size(); ++i) {
        JS::RootedObject pair(cx, JS::NewArrayObject(cx, 2));
        const auto& [name, value] = response.headers[i];
        JS::RootedString n(cx, JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(name.data(), name.size())));
        JS::RootedString v(cx, JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(value.data(), value.size())));
        if (!pair || !n || !v) {
            return false;
        }
        JS::RootedValue nv(cx, JS::StringValue(n)), vv(cx, JS::StringValue(v)),
            pv(cx, JS::ObjectValue(*pair));
        if (!JS_SetElement(cx, pair, 0, nv) || !JS_SetElement(cx, pair, 1, vv) ||
            !JS_SetElement(cx, headerList, i, pv)) {
            return false;
        }
    }
    JS::RootedValue headersValue(cx, JS::ObjectValue(*headerList));
    if (!JS_SetProperty(cx, reply, "headers", headersValue)) {
        return false;
    }
    args.rval().setObject(*reply);
    return true;
}

// Console, timers (on a virtual clock: they fire in due order after main has returned, without
// real waiting, so a setup never sleeps on a script's timer), fetch on the host's HTTP function,
// and the result check. Captured built-ins keep a script from breaking the result conversion.
constexpr const char* kPrelude = R"JS((function (native) {
  'use strict';
  const stringify = JSON.stringify, isArray = Array.isArray, PromiseCtor = Promise;
  const describe = (a) => {
    if (typeof a === 'string') return a;
    try { const s = stringify(a); return s === undefined ? String(a) : s; } catch (e) { return String(a); }
  };
  const out = (level) => (...args) => native.print(level, args.map(describe).join(' '));
  globalThis.console = { log: out(1), info: out(1), debug: out(0), trace: out(0), warn: out(2), error: out(3) };
  const timers = new Map();
  let nextId = 1, nextSeq = 1, clock = 0;
  const add = (fn, delay, args, repeat) => {
    if (typeof fn !== 'function') throw new TypeError('timer callback is not a function');
    const id = nextId++;
    const d = Math.max(0, Number(delay) || 0);
    timers.set(id, { fn, args, delay: d, due: clock + d, repeat, seq: nextSeq++ });
    return id;
  };
  globalThis.setTimeout = (fn, delay, ...args) => add(fn, delay, args, false);
  globalThis.setInterval = (fn, delay, ...args) => add(fn, delay, args, true);
  globalThis.clearTimeout = (id) => { timers.delete(id); };
  globalThis.clearInterval = globalThis.clearTimeout;
  const tick = () => {
    let id = 0, best = null;
    for (const [k, t] of timers) if (!best || t.due < best.due || (t.due === best.due && t.seq < best.seq)) { id = k; best = t; }
    if (!best) return false;
    clock = best.due;
    if (best.repeat) { best.due = clock + Math.max(1, best.delay); best.seq = nextSeq++; } else timers.delete(id);
    try { best.fn(...best.args); } catch (e) { native.print(3, String(e)); }
    return true;
  };
  globalThis.fetch = (input, init) => new PromiseCtor((resolve, reject) => {
    const options = init || {};
    const headers = [];
    const h = options.headers || {};
    if (isArray(h)) { for (const [k, v] of h) headers.push([String(k), String(v)]); }
    else { for (const k of Object.keys(h)) headers.push([k, String(h[k])]); }
    const body = options.body === undefined || options.body === null ? '' : String(options.body);
    const r = native.http(String(options.method || 'GET').toUpperCase(), String(input), stringify(headers), body);
    if (r.error) { reject(new TypeError(r.error)); return; }
    const byName = {};
    for (const [k, v] of r.headers) byName[String(k).toLowerCase()] = v;
    resolve({
      status: r.status, ok: r.status >= 200 && r.status < 300, url: String(input),
      headers: { get: (n) => (byName[String(n).toLowerCase()] ?? null), has: (n) => String(n).toLowerCase() in byName },
      text: () => PromiseCtor.resolve(r.body),
      json: () => PromiseCtor.resolve().then(() => JSON.parse(r.body)),
    });
  });
  delete globalThis.WebAssembly;
  const result = (v) => {
    if (v === null || typeof v !== 'object' || isArray(v) || v instanceof PromiseCtor) return undefined;
    return stringify(v);
  };
  return { tick, result };
}))JS";

struct ContextGuard {
    JSContext* cx;
    ~ContextGuard() {
        if (cx) {
            JS_DestroyContext(cx);
        }
    }
};

bool evaluate(JSContext* cx, const std::string& text, const char* file, JS::MutableHandleValue rval) {
    JS::CompileOptions options(cx);
    options.setFileAndLine(file, 1);
    JS::SourceText<mozilla::Utf8Unit> source;
    if (!source.init(cx, text.data(), text.size(), JS::SourceOwnership::Borrowed)) {
        return false;
    }
    return JS::Evaluate(cx, options, source, rval);
}

ScriptOutcome stopped(const RunState& state, std::string fallback) {
    switch (state.stop.load()) {
    case Stop::timeout:
        return {ScriptOutcome::Kind::timeout, {}, "script timeout"};
    case Stop::memory:
        return {ScriptOutcome::Kind::memory, {}, "script memory limit exceeded"};
    case Stop::none:
        break;
    }
    return {
        ScriptOutcome::Kind::error, {}, fallback.empty() ? std::string("script error") : std::move(fallback)};
}

} // namespace

ScriptOutcome runOverrideScript(const std::string& script, const std::string& configJson,
                                const ScriptLimits& limits, const ScriptHost& host) {
    if (!ensureEngine()) {
        return {ScriptOutcome::Kind::error, {}, "the script engine could not start"};
    }
    const std::size_t heap = std::min<std::size_t>(limits.heapBytes, 0xFFFFFFFFu);
    ContextGuard guard{JS_NewContext(uint32_t(heap))};
    JSContext* cx = guard.cx;
    if (!cx) {
        return {ScriptOutcome::Kind::error, {}, "the script engine could not start"};
    }
    RunState state;
    state.host = &host;
    state.deadline = std::chrono::steady_clock::now() + limits.timeout;
    state.memoryBase = residentBytes();
    state.memoryLimit = limits.memoryGrowthBytes;
    JS_SetContextPrivate(cx, &state);
    JS::ContextOptionsRef(cx).setWasm(false).setWasmBaseline(false).setWasmIon(false).setAsmJS(false);
    JS_SetGCParameter(cx, JSGC_MAX_BYTES, uint32_t(heap));
    // The worker's stack is minimumThreadStack; leave room for the engine's own frames below the quota.
    JS_SetNativeStackQuota(cx, minimumThreadStack / 2);
    if (!js::UseInternalJobQueues(cx) || !initSelfHosted(cx)) {
        return {ScriptOutcome::Kind::error, {}, "the script engine could not start"};
    }
    JS_AddInterruptCallback(cx, interruptCallback);

    static const JSClass globalClass = {
        "global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};
    JS::RealmOptions realmOptions;
    JS::RootedObject global(
        cx, JS_NewGlobalObject(cx, &globalClass, nullptr, JS::FireOnNewGlobalHook, realmOptions));
    if (!global) {
        return {ScriptOutcome::Kind::error, {}, "the script engine could not start"};
    }
    ScriptOutcome outcome;
    {
        JSAutoRealm realm(cx, global);
        Watchdog watchdog(cx, state);

        if (!JS::InitRealmStandardClasses(cx)) {
            return {ScriptOutcome::Kind::error, {}, "the script engine could not start"};
        }
        JS::RootedObject native(cx, JS_NewPlainObject(cx));
        if (!native || !JS_DefineFunction(cx, native, "print", nativePrint, 2, 0) ||
            !JS_DefineFunction(cx, native, "http", nativeHttp, 4, 0)) {
            return {ScriptOutcome::Kind::error, {}, "the script engine could not start"};
        }
        JS::RootedValue preludeFn(cx);
        if (!evaluate(cx, kPrelude, "prelude.js", &preludeFn) || !preludeFn.isObject()) {
            return {ScriptOutcome::Kind::error, {}, takeException(cx)};
        }
        JS::RootedValueArray<1> preludeArgs(cx);
        preludeArgs[0].setObject(*native);
        JS::RootedValue helpersValue(cx);
        if (!JS_CallFunctionValue(cx, nullptr, preludeFn, preludeArgs, &helpersValue) ||
            !helpersValue.isObject()) {
            return {ScriptOutcome::Kind::error, {}, takeException(cx)};
        }
        JS::RootedObject helpers(cx, &helpersValue.toObject());

        // The configuration is parsed before the script runs, so nothing the script defines can
        // change how it is read.
        JS::RootedValue config(cx);
        JS::RootedString configText(
            cx, JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(configJson.data(), configJson.size())));
        if (!configText || !JS_ParseJSON(cx, configText, &config)) {
            return {ScriptOutcome::Kind::error, {}, takeException(cx)};
        }
        if (!JS_DefineProperty(cx, global, "__varnelConfig", config, JSPROP_READONLY)) {
            return {ScriptOutcome::Kind::error, {}, takeException(cx)};
        }

        const std::string text = "      " + script + "\n      main(__varnelConfig)\n    ";
        JS::RootedValue value(cx);
        if (!evaluate(cx, text, "script.js", &value)) {
            const std::string error = JS_IsExceptionPending(cx) ? takeException(cx) : std::string();
            return stopped(state, error);
        }
        JS::RootedValueArray<1> resultArgs(cx);
        resultArgs[0].set(value);
        JS::RootedValue json(cx);
        if (!JS_CallFunctionName(cx, helpers, "result", resultArgs, &json)) {
            const std::string error = JS_IsExceptionPending(cx) ? takeException(cx) : std::string();
            return stopped(state, error);
        }
        if (!json.isString()) {
            return {
                ScriptOutcome::Kind::typeError, {}, "TypeError: main must return the configuration object"};
        }
        JS::RootedString jsonString(cx, json.toString());
        outcome = {ScriptOutcome::Kind::ok, toUtf8(cx, jsonString), {}};

        // Callbacks the script left behind run now; the result is already taken, and whatever they
        // do can no longer change it. A stop request ends this part quietly.
        for (int round = 0; round < 10000 && state.stop.load() == Stop::none; ++round) {
            js::RunJobs(cx);
            if (JS_IsExceptionPending(cx)) {
                JS_ClearPendingException(cx);
            }
            JS::RootedValue more(cx);
            if (!JS_CallFunctionName(cx, helpers, "tick", JS::HandleValueArray::empty(), &more)) {
                JS_ClearPendingException(cx);
                break;
            }
            if (!more.isBoolean() || !more.toBoolean()) {
                js::RunJobs(cx);
                JS_ClearPendingException(cx);
                break;
            }
        }
    }
    JS_SetContextPrivate(cx, nullptr);
    return outcome;
}

} // namespace varnel::script
