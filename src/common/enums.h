#pragma once
// The client's enumerations. Each value's index is its position; the stored text is the value name
// unless the enumeration says otherwise.

namespace varnel {

enum class LogLevel { debug, info, warning, error, silent };

} // namespace varnel
