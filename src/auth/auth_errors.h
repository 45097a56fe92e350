#pragma once
// The failures the account operations raise besides the HTTP client's own (AuthHttpError) and the
// sign-in failure with its diagnostics (AuthLoginFailure, login_failure.h).

#include <stdexcept>

#include "common/errors.h"

namespace varnel {

// A failure worded for the user ("Email and password are required.", a panel's refusal, ...); the
// text is shown as it is. One raised with a catalogue key as well is shown as that key's sentence in
// the interface language (failureText); its text stays English for the log and for callers that read
// what().
class AuthError : public std::runtime_error, public KeyedFailure {
public:
    using std::runtime_error::runtime_error;
    AuthError(const char* text, const char* key)
        : std::runtime_error(text), KeyedFailure(QString::fromLatin1(key)) {}
};

inline constexpr auto kSessionExpiredText = "Your account session is not available. Sign in to continue.";
inline constexpr auto kStartupPendingText = "The app is still starting. Please try again in a moment.";

// The panel session can be restored neither with the stored token nor by signing in again.
class AuthSessionExpiredException : public std::runtime_error {
public:
    AuthSessionExpiredException() : std::runtime_error(kSessionExpiredText) {}
};

// Sign-in was asked for before the application controller was attached.
class AuthStartupPendingException : public std::runtime_error {
public:
    AuthStartupPendingException() : std::runtime_error(kStartupPendingText) {}
};

} // namespace varnel
