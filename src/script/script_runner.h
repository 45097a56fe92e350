#pragma once
// Runs an override script for the setup pipeline: a fresh engine context on a worker thread of its
// own (a large stack, see script_engine.h), bounded in time (Timings::scriptTimeout) and memory.
// The configuration goes in as JSON text and the returned object comes back as ordered JSON, so key
// order is kept (except that the engine moves integer-like keys first, as every JS engine does).

#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace varnel {

class ScriptError : public std::runtime_error {
public:
    enum class Kind { error, typeError, timeout, memory };
    ScriptError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

struct ScriptRunOptions {
    // Zero takes the value of Timings::scriptTimeout.
    std::chrono::milliseconds timeout{0};
    std::size_t memoryGrowthBytes = std::size_t(768) << 20;
    // Reads the script's answer (JSON text) on the worker; the JSON library's reader when none is
    // given. The caller may hand a faster reader that builds the same ordered value.
    std::function<nlohmann::ordered_json(std::string_view)> decode;
};

// Calls the script's main with the configuration. Throws ScriptError for an exception of the script
// (the engine's text), a result that is not an object, a run past its time ("script timeout") or a
// run past its memory bound (a fetched body the rest of that bound cannot hold included); a result
// nested deeper than kMaxJsonDepth throws FormatError.
QCoro::Task<nlohmann::ordered_json> evaluateOverrideScript(QString script, nlohmann::ordered_json config,
                                                           ScriptRunOptions options = {});
// The same with the configuration already written as JSON text (a caller that keeps its own map
// then needs no copy of it).
QCoro::Task<nlohmann::ordered_json> evaluateOverrideScriptText(QString script, std::string configJson,
                                                               ScriptRunOptions options = {});

} // namespace varnel
