/*
 * Reads and writes the sign-in drafts, the signed-in flag and the session token, split between a
 * plain key-value store and a protected secret store. Both stores are fetched through accessor
 * functions on each use, and either may be null: reads then fall back to empty values, while
 * writes to the plain store throw FileError. Loading a draft starts from the zone's own keys and
 * turns to the zoneless legacy keys only for the zone used last, moving what it finds. The session
 * state is then worked out from the draft's e-mail, the flag and what the secret store says of the
 * token; without an e-mail no session counts as signed in.
 */
#include "auth/auth_storage.h"

#include <exception>

#include "common/file.h"
#include "common/user_notices.h"
#include "models/record_impl.h"
#include "models/secret_store.h"
#include "platform/secret/data_protection.h"
#include "storage/prefs/key_value_store.h"
#include "storage/prefs/preferences.h"

namespace varnel {

VARNEL_RECORD_IMPL(AuthDraft)
VARNEL_RECORD_IMPL(AuthSessionState)

auth::SecretAccess auth::defaultSecretAccess() {
    // The preferences are asked on each call of the accessor, not when it is made, so no pointer
    // is held between uses.
    return [] { return &preferences().secrets(); };
}

AuthSite AuthSiteExtension::fromDraftValue(const std::optional<QString>& text) {
    // Absent text and a name that matches no zone both end at zone1, so a damaged stored value
    // still opens a usable draft.
    if (text) {
        if (const auto site = enumFromName<AuthSite>(text->toStdString())) {
            return *site;
        }
    }
    return AuthSite::zone1;
}

AuthStorage::AuthStorage(auth::StoreAccess store, auth::SecretAccess secrets)
    : m_store(store ? std::move(store) : auth::defaultStoreAccess())
    , m_secrets(secrets ? std::move(secrets) : auth::defaultSecretAccess()) {}

QString AuthStorage::_siteEmailKey(AuthSite site) {
    // The enumerator's name is part of the stored key, as in the two keys below: renaming a zone
    // would leave its saved entries unread.
    return QStringLiteral("auth.site_email.") + enumNameQ(site);
}

QString AuthStorage::_sitePasswordKey(AuthSite site) {
    return QStringLiteral("auth.site_saved_password.") + enumNameQ(site);
}

QString AuthStorage::_siteRememberPasswordKey(AuthSite site) {
    return QStringLiteral("auth.site_remember_password.") + enumNameQ(site);
}

KeyValueStore& AuthStorage::writableStore() {
    KeyValueStore* store = m_store();
    if (!store) {
        throw FileError("The preferences store is unavailable");
    }
    return *store;
}

AuthDraft AuthStorage::readDraft(AuthSite site, const QString& emailKey, const QString& rememberKey,
                                 const QString& passwordKey) {
    AuthDraft draft{.site = site};
    KeyValueStore* store = m_store();
    // Without a store the draft still carries the requested zone, so callers can use it as an
    // empty form.
    if (!store) {
        return draft;
    }
    draft.email = store->getString(emailKey).value_or(QString());
    // The secret store is asked only when the flag is set, and rememberPassword becomes true only
    // with a password in hand. A flag whose password is gone therefore reads as not remembered.
    if (store->getBool(rememberKey).value_or(false)) {
        SecretStore* secrets = m_secrets();
        const QString password = secrets ? secrets->get(passwordKey).value_or(QString()) : QString();
        if (!password.isEmpty()) {
            draft.password = password;
            draft.rememberPassword = true;
        }
    }
    return draft;
}

AuthDraft AuthStorage::_loadSiteDraft(AuthSite site) {
    return readDraft(site, _siteEmailKey(site), _siteRememberPasswordKey(site), _sitePasswordKey(site));
}

AuthDraft AuthStorage::_loadLegacyDraft(AuthSite site) {
    return readDraft(site, QString::fromLatin1(auth::kLegacyEmailKey),
                     QString::fromLatin1(auth::kLegacyRememberPasswordKey),
                     QString::fromLatin1(auth::kLegacySavedPasswordKey));
}

bool AuthStorage::_hasSavedDraft(const AuthDraft& draft) {
    // Trimming makes an entry of spaces count as nothing saved.
    return !draft.email.trimmed().isEmpty() || !draft.password.trimmed().isEmpty() || draft.rememberPassword;
}

AuthDraft AuthStorage::loadDraft() {
    KeyValueStore* store = m_store();
    const std::optional<QString> last =
        store ? store->getString(QString::fromLatin1(auth::kLastSiteKey)) : std::nullopt;
    return loadDraftForSite(AuthSiteExtension::fromDraftValue(last));
}

AuthDraft AuthStorage::loadDraftForSite(AuthSite site) {
    const AuthDraft draft = _loadSiteDraft(site);
    if (_hasSavedDraft(draft)) {
        return draft;
    }
    KeyValueStore* store = m_store();
    const std::optional<QString> last =
        store ? store->getString(QString::fromLatin1(auth::kLastSiteKey)) : std::nullopt;
    // The legacy draft names no zone, so it is given only to the zone used last, or to zone1 when
    // none is stored. With zone1 last, asking for another zone returns that zone's empty draft and
    // leaves the legacy entries alone.
    if (AuthSiteExtension::fromDraftValue(last) != site) {
        return draft;
    }
    const AuthDraft legacy = _loadLegacyDraft(site);
    if (!_hasSavedDraft(legacy)) {
        return draft;
    }
    // The zone's entries are written before the legacy ones are removed, so an unavailable store
    // throws while the old draft is still there. False leaves the last zone as stored, since
    // loading is not choosing a zone.
    _writeSiteDraft(legacy, false);
    _clearLegacyDraftStorage();
    return legacy;
}

bool AuthStorage::_writeSiteDraft(const AuthDraft& draft, bool updateLastSite) {
    // Fetched first: an unavailable store throws before the saved password is touched.
    KeyValueStore& store = writableStore();
    const QString email = draft.email.trimmed();
    // Trimming only decides whether there is a password; it is stored below with its spaces.
    bool keep = draft.rememberPassword && !draft.password.trimmed().isEmpty();
    bool kept = true;
    const QString passwordKey = _sitePasswordKey(draft.site);
    if (keep) {
        try {
            SecretStore* secrets = m_secrets();
            if (!secrets) {
                throw FileError("The protected store is unavailable");
            }
            secrets->put(passwordKey, draft.password);
        } catch (const std::exception&) {
            // A password that cannot be kept protected is not kept at all, and not shown as kept.
            _safeDeletePassword(passwordKey);
            keep = false;
            kept = false;
        }
    } else {
        // Choosing not to remember also removes a password remembered earlier.
        _safeDeletePassword(passwordKey);
    }
    if (updateLastSite) {
        store.setString(QString::fromLatin1(auth::kLastSiteKey), enumNameQ(draft.site));
    }
    if (!email.isEmpty()) {
        store.setString(_siteEmailKey(draft.site), email);
    } else {
        store.remove(_siteEmailKey(draft.site));
    }
    // Written after the password has been stored, so the flag is never set for one that was
    // refused. False is kept as a missing entry, which readDraft reads as false.
    if (keep) {
        store.setBool(_siteRememberPasswordKey(draft.site), true);
    } else {
        store.remove(_siteRememberPasswordKey(draft.site));
    }
    return kept;
}

bool AuthStorage::saveDraft(const AuthDraft& draft) {
    const bool kept = _writeSiteDraft(draft, true);
    // Left in place, the legacy entries could come back through loadDraftForSite once the saved
    // draft is empty.
    _clearLegacyDraftStorage();
    if (!kept) {
        tellUser({QString::fromLatin1(auth::kSignInNotKeptNotice), {}, NoticeStay::untilClosed});
    }
    return kept;
}

void AuthStorage::_clearLegacyDraftStorage() {
    KeyValueStore& store = writableStore();
    store.remove(QString::fromLatin1(auth::kLegacyEmailKey));
    store.remove(QString::fromLatin1(auth::kLegacyRememberPasswordKey));
    _safeDeletePassword(QString::fromLatin1(auth::kLegacySavedPasswordKey));
}

// Removal is best effort: a failing secret store must not stop the caller from updating the plain
// entries.
void AuthStorage::_safeDeletePassword(const QString& key) {
    try {
        if (SecretStore* secrets = m_secrets()) {
            secrets->remove(key);
        }
    } catch (const std::exception&) {
    }
}

void AuthStorage::setAuthenticated(bool value) {
    writableStore().setBool(QString::fromLatin1(auth::kIsAuthenticatedKey), value);
    const QString tokenKey = QString::fromLatin1(auth::kSessionAuthTokenKey);
    if (const SecretStore* secrets = m_secrets(); value && secrets && secrets->unreadable(tokenKey)) {
        clearSessionAuthToken();
    }
}

AuthSessionState AuthStorage::loadSessionState() {
    const AuthDraft draft = loadDraft();
    KeyValueStore* store = m_store();
    const bool flag = store && store->getBool(QString::fromLatin1(auth::kIsAuthenticatedKey)).value_or(false);
    const QString tokenKey = QString::fromLatin1(auth::kSessionAuthTokenKey);
    // A session whose token could not be protected is signed in until the client ends, and nothing
    // stored says so: the next launch starts signed out.
    const SecretStore* secrets = m_secrets();
    const bool heldSession = secrets && secrets->heldForThisRun(tokenKey);
    // The stored session's token cannot be read: nothing of the account can be reached with it, and
    // showing it signed in would only fail later, one screen at a time. Nothing is written here: the
    // next sign-in replaces it, and a key that comes back at a later launch reads it again.
    const bool unreadable = flag && !heldSession && secrets && secrets->unreadable(tokenKey);
    const bool hasEmail = !draft.email.trimmed().isEmpty();
    // A flag with an unreadable token and an e-mail gives isAuthenticated false and
    // sessionUnreadable true. A token held for this run signs in even with the flag unset. Without
    // an e-mail both come out false.
    return AuthSessionState{.draft = draft,
                            .isAuthenticated = ((flag && !unreadable) || heldSession) && hasEmail,
                            .sessionUnreadable = unreadable && hasEmail};
}

bool AuthStorage::saveSessionAuthToken(const QString& token) {
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty()) {
        clearSessionAuthToken();
        return true;
    }
    SecretStore* secrets = m_secrets();
    if (!secrets) {
        return true;
    }
    const QString key = QString::fromLatin1(auth::kSessionAuthTokenKey);
    // Only SecretProtectionError goes on past this block; success and other standard exceptions
    // return from within it. The hold and the notice below thus belong to that one case.
    try {
        secrets->put(key, trimmed);
        return true;
    } catch (const SecretProtectionError&) {
        // No key to protect it with: the session works until the client ends, and an earlier token
        // stored (another session's) does not outlive it.
    } catch (const std::exception&) {
        // The store cannot take it now: the earlier token, if any, stays; the session still works
        // until it lapses.
        return true;
    }
    try {
        secrets->holdForThisRun(key, trimmed);
    } catch (const std::exception&) {
        // The earlier token's removal is written later; it failing is told by the store.
    }
    tellUser({QString::fromLatin1(auth::kSignInNotKeptNotice), {}, NoticeStay::untilClosed});
    return false;
}

QString AuthStorage::loadSessionAuthToken() {
    try {
        if (SecretStore* secrets = m_secrets()) {
            return secrets->get(QString::fromLatin1(auth::kSessionAuthTokenKey)).value_or(QString());
        }
    } catch (const std::exception&) {
    }
    return QString();
}

void AuthStorage::clearSessionAuthToken() {
    try {
        if (SecretStore* secrets = m_secrets()) {
            secrets->remove(QString::fromLatin1(auth::kSessionAuthTokenKey));
        }
    } catch (const std::exception&) {
    }
}

} // namespace varnel
