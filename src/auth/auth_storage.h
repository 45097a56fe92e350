#pragma once
// The account's own state in the client's key-value store: the sign-in draft of each zone (e-mail,
// remember-password choice, the remembered password), the zone used last, the signed-in flag and the
// panel session token. Passwords and the token go only through the protected secret store; nothing
// else of the account is secret. Drafts once stored without a zone (the legacy draft) move into the
// per-zone entries the first time they are read.
//
// Stateless: every call reads or writes the stores afresh. UI thread only, like the stores.

#include <QString>

#include <functional>
#include <optional>

#include "auth/auth_enums.h"
#include "auth/local_state_service.h"
#include "models/record.h"

namespace varnel {

class SecretStore;

namespace auth {
// The protected secret store (preferences().secrets()).
using SecretAccess = std::function<SecretStore*()>;
SecretAccess defaultSecretAccess();

inline constexpr auto kLastSiteKey = "auth.last_site";
inline constexpr auto kIsAuthenticatedKey = "auth.is_authenticated";
inline constexpr auto kSessionAuthTokenKey = "auth.session_auth_token";
inline constexpr auto kLegacyEmailKey = "auth.last_email";
inline constexpr auto kLegacyRememberPasswordKey = "auth.remember_password";
inline constexpr auto kLegacySavedPasswordKey = "auth.saved_password";
// The catalogue's words for a sign-in whose token or password could not be kept past this run.
inline constexpr auto kSignInNotKeptNotice = "secretSignInNotKept";
} // namespace auth

namespace AuthSiteExtension {
// The zone whose name equals the text exactly, else zone1.
AuthSite fromDraftValue(const std::optional<QString>& text);
} // namespace AuthSiteExtension

// One zone's sign-in draft. Read from storage it has a password only when rememberPassword is true.
struct AuthDraft {
    AuthSite site = AuthSite::zone1;
    QString email;
    QString password; // never in the text form nor in what QML reads of the draft
    bool rememberPassword = false;

    VARNEL_RECORD(AuthDraft, site, email, rememberPassword)
};

// What decides between the sign-in stage and the home page.
struct AuthSessionState {
    AuthDraft draft;
    // The stored flag is set, the draft has an e-mail and the session's token reads.
    bool isAuthenticated = false;
    // The stored session was signed in, but its token cannot be read (the key it was protected with
    // was replaced, or the stored value is damaged): it reaches nothing of the account, so it is a
    // signed-out session, and the sign-in stage says why.
    bool sessionUnreadable = false;

    bool hasDraft() const { return !draft.email.trimmed().isEmpty(); }
    std::optional<AuthDraft> availableDraft() const {
        return hasDraft() ? std::optional<AuthDraft>(draft) : std::nullopt;
    }

    VARNEL_RECORD(AuthSessionState, draft, isAuthenticated, sessionUnreadable)
};

class AuthStorage {
public:
    AuthStorage(auth::StoreAccess store, auth::SecretAccess secrets);

    // The draft of the zone named by "auth.last_site" (zone1 when none).
    AuthDraft loadDraft();
    AuthDraft loadDraftForSite(AuthSite site);
    // Writes the zone's entries and the last zone, then removes the legacy draft. Throws FileError
    // while the store is unavailable (a write that fails later is told by the store). False when the
    // password was to be remembered and could not be kept (the user is told; it is not remembered).
    bool saveDraft(const AuthDraft& draft);
    // Throws FileError like saveDraft. Signing in drops a stored token that cannot be read: it is no
    // part of the session signed in now (the panel's reply may carry none to replace it).
    void setAuthenticated(bool value);
    // Signed in: the stored flag with a token that reads (or none stored), or a session held for this
    // run only (its token could not be kept).
    AuthSessionState loadSessionState();

    // Trimmed; an empty token clears. A token that cannot be protected is held for this run only (an
    // earlier one stored is removed, and the user is told); answers false then. Storage failures are
    // ignored (an earlier token stays).
    bool saveSessionAuthToken(const QString& token);
    // "" when none or unreadable.
    QString loadSessionAuthToken();
    void clearSessionAuthToken();

    // The protected store in use (null when unavailable).
    SecretStore* secretStore() const { return m_secrets(); }

    static QString _siteEmailKey(AuthSite site);
    static QString _sitePasswordKey(AuthSite site);
    static QString _siteRememberPasswordKey(AuthSite site);

private:
    // False when the password was to be kept and could not be.
    bool _writeSiteDraft(const AuthDraft& draft, bool updateLastSite = true);
    AuthDraft _loadSiteDraft(AuthSite site);
    AuthDraft _loadLegacyDraft(AuthSite site);
    static bool _hasSavedDraft(const AuthDraft& draft);
    void _clearLegacyDraftStorage();
    void _safeDeletePassword(const QString& key);
    // The draft of e-mail and remembered password read from these keys.
    AuthDraft readDraft(AuthSite site, const QString& emailKey, const QString& rememberKey,
                        const QString& passwordKey);
    KeyValueStore& writableStore();

    auth::StoreAccess m_store;
    auth::SecretAccess m_secrets;
};

} // namespace varnel
