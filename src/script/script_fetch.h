#pragma once
// The host's side of a script's fetch: one blocking HTTP exchange.

#include "script/script_engine.h"

#include <chrono>

namespace varnel {

// A blocking exchange on the calling thread (a run's worker, which has no event loop of its own: a
// local one runs just for this request). The body is taken in as it arrives, so that reading stops
// as soon as it is too large, the time is up or the run is stopped; any of these, like a cut
// connection, answers an error and never the part read so far.
script::HttpResponse fetchForScript(const script::HttpRequest& request, std::chrono::milliseconds limit);

} // namespace varnel
