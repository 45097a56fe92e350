#pragma once
// Fractional order keys over the 62 digits 0-9, A-Z, a-z: a key between any two keys exists, so
// moving one row of an ordered list changes only that row's key. Keys compare as plain texts.

#include <QString>

#include <optional>
#include <stdexcept>
#include <string>

namespace varnel {

class Indexing {
public:
    // A key strictly between lower and upper (none = open end). Throws std::runtime_error for an
    // invalid key or keys in the wrong order; the messages name the offending keys.
    std::string generateKeyBetween(const std::optional<std::string>& lower,
                                   const std::optional<std::string>& upper) const;
    QString generateKeyBetween(const std::optional<QString>& lower,
                               const std::optional<QString>& upper) const;
};

Indexing& indexing();

} // namespace varnel
