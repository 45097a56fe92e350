#pragma once
// The client's own keys of the key-value store: the settings document ("config"), the data version
// ("version") and the legacy core-configuration patch ("kestrix_config"), plus the protected secret
// store kept in the same file (the WebDAV password, and the "auth." secrets of the account layer).
//
// The store is opened on first use and never again: a file that cannot be read stays unavailable for
// the life of the process (start-up offers to delete it). While unavailable, reads give their
// defaults and writes do nothing. A file whose settings document (or old core patch) nests deeper
// than kMaxJsonDepth is kept aside as the store keeps aside a file nested too deeply itself, and the
// store starts empty. UI thread only.

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "models/config.h"
#include "models/json.h"
#include "platform/secret/data_protection.h"
#include "storage/prefs/key_value_store.h"
#include "storage/prefs/protected_secret_store.h"

namespace varnel {

class Preferences {
public:
    static constexpr int kCurrentVersion = 2;

    // The store "shared_preferences.json" in the home directory with the platform's protection.
    Preferences();
    // The store at path with the given protection (tests, tools).
    Preferences(QString path, std::shared_ptr<DataProtection> protection);

    // True when the store opened.
    bool isInit();
    // The open store, or null when unavailable (the account layer keeps its "auth." keys here).
    KeyValueStore* store();
    SecretStore& secrets();

    // The "version" entry; 0 when missing or unavailable.
    int getVersion();
    // Writes 2. Never lowers a newer version: data written by a newer client keeps its mark.
    void setVersion();

    // The "config" document as a JSON object, with the WebDAV password taken from the protected
    // store. A clear-text password still in the stored text (an older version) is moved into the
    // protected store first and the stored text is rewritten at once without it. None when missing,
    // unavailable, not JSON or not an object.
    std::optional<Json> getConfigMap();
    // Writes the document without the WebDAV password and keeps the password in the protected store
    // (removed when there is no account or no password). False when the store is unavailable. The
    // document is in the store at once; its write to the file follows on a worker (written()).
    bool saveConfig(const Config& config);
    // Ends once the file holds what the store holds now (at once when the store is unavailable);
    // raises the FileError of the write that failed to put it there.
    QCoro::Task<void> written();
    // Reads the protection's key, or makes it and syncs it to disk, on a disk worker (DataProtection::
    // prepare). The launch awaits it before the first screen binds the account, so that no protection
    // on the UI thread writes the key (its sync held the window up to a second on a slow disk). A
    // failure is logged; protection then tries again where it is first used.
    QCoro::Task<void> prepareSecrets();
    // Told of a write that failed with nobody awaiting it (see KeyValueStore).
    void setUnawaitedFailureHandler(std::function<void(const std::exception_ptr&)> handler);

    std::optional<Json> getKestrixConfigMap();
    void clearKestrixConfig();

    // A settings document taken from a backup: a password it carries stays (saving the settings
    // protects it); otherwise the stored password is filled in, but only when the archive's account
    // is the current one (same address and user), so a password never goes to a server an archive
    // names.
    void adoptRestoredSettings(Json& document);

private:
    void ensureOpen();
    std::optional<Json> readJsonEntry(const QString& key);

    QString m_path;
    std::shared_ptr<DataProtection> m_protection;
    bool m_opened = false;
    std::unique_ptr<KeyValueStore> m_store;
    std::function<void(const std::exception_ptr&)> m_unawaitedFailure;
    std::unique_ptr<ProtectedSecretStore> m_secrets;
};

// The process-wide instance (UI thread).
Preferences& preferences();

// Sets the "password" of a document's "davProps" section to the empty text (when the section is an
// object); the form of the settings written to archives.
void blankDavPassword(Json& document);

} // namespace varnel
