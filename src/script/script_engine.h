#pragma once
// The override-script engine behind a plain C++ interface: no Qt and no engine types here, so that
// the engine's headers stay confined to script_engine.cpp.
//
// runOverrideScript blocks the calling thread. Call it on a worker thread whose stack is at least
// minimumThreadStack bytes: the engine's recursion limit is set below that size.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace varnel::script {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method; // upper case; GET when the script gives none
    std::string url;
    Headers headers;
    std::string body;
    // The largest response body the run can still hold (0: no bound). A longer one is not read on.
    std::size_t maxBodyBytes = 0;
    // Asked while the exchange waits; true ends it at once (the run has been stopped).
    std::function<bool()> cancelled;
};

struct HttpResponse {
    int status = 0;
    Headers headers;
    std::string body;
    // Non-empty when no complete response arrived (network failure, connection cut, time limit,
    // cancelled, body too large): a cut body is never answered as a response.
    std::string error;
    bool bodyTooLarge = false;
    bool timedOut = false;
};

// What a run may reach outside the engine. Both are called on the running thread.
struct ScriptHost {
    // level: 0 debug, 1 info, 2 warning, 3 error
    std::function<void(int level, const std::string& text)> console;
    // A blocking HTTP exchange that must return within the given time and read no more than the
    // request's maxBodyBytes.
    std::function<HttpResponse(const HttpRequest&, std::chrono::milliseconds limit)> http;
};

struct ScriptLimits {
    std::chrono::milliseconds timeout{10000};
    // Growth of the process's resident memory during the run that ends it; the engine's own heap
    // limit does not cover array elements and buffers, which live outside it. A fetch response counts
    // against it before it is read: a body the rest of the budget cannot hold ends the run too.
    std::size_t memoryGrowthBytes = std::size_t(768) << 20;
    std::size_t heapBytes = std::size_t(768) << 20;
};

struct ScriptOutcome {
    enum class Kind { ok, error, typeError, timeout, memory };
    Kind kind = Kind::error;
    std::string json;  // ok: the object main returned, as compact JSON text
    std::string error; // otherwise: the text to report
};

inline constexpr std::size_t minimumThreadStack = std::size_t(8) << 20;

// Evaluates the script in a fresh engine context and calls its main with the configuration parsed
// from configJson (a JSON object text). Nothing of one run is visible to the next.
ScriptOutcome runOverrideScript(const std::string& script, const std::string& configJson,
                                const ScriptLimits& limits, const ScriptHost& host);

} // namespace varnel::script
