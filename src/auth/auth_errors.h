#pragma once
// The failures the account operations raise besides the HTTP client's own (AuthHttpError) and the
// sign-in failure with its diagnostics (AuthLoginFailure, login_failure.h).

#include <exception>
#include <stdexcept>
#include <utility>

#include "common/errors.h"

namespace varnel {

namespace auth {
// A failure of the account layer's own: its English words (what(), the log, the wording rules that
// read failures) and the catalogue key of the sentence the user is shown.
struct KeyedText {
    const char* text;
    const char* key;
};
} // namespace auth

// A failure worded for the user ("Email and password are required.", a panel's refusal, ...); the
// text is shown as it is. One raised with a catalogue key as well is shown as that key's sentence in
// the interface language (failureText); its text stays English for the log and for callers that read
// what().
class AuthError : public std::runtime_error, public KeyedFailure {
public:
    using std::runtime_error::runtime_error;
    AuthError(const char* text, const char* key)
        : std::runtime_error(text), KeyedFailure(QString::fromLatin1(key)) {}
    explicit AuthError(const auth::KeyedText& failure) : AuthError(failure.text, failure.key) {}
    // English words with the sentences the user is shown and the data after them.
    AuthError(const QString& text, QStringList keys, QString detail)
        : std::runtime_error(text.toStdString()), KeyedFailure(std::move(keys), std::move(detail)) {}
};

namespace auth {
// How a failure is told to the user: the catalogue keys of its sentences and the data after them (a
// UserError's or a keyed failure's own), or, for any other failure, no key and its words as data.
struct ToldFailure {
    QStringList keys;
    QString detail;
};
ToldFailure toldFailure(const std::exception_ptr& error);
// An AuthError that carries a failure's English words and is told to the user as that failure is.
AuthError authErrorTelling(const std::exception_ptr& error);
} // namespace auth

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
