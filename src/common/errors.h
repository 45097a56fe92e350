#pragma once
// Error types shared by every layer.

#include <stdexcept>

namespace varnel {

// A text that does not have the expected form (a version part that is not a number, a link without
// importable content, ...). The message is shown to the user as it is.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace varnel
