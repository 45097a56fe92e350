#pragma once
// A client home as a user who signed in on an earlier run leaves it, for tests that start the client
// as a process (they link the account layer).

#include <QString>

#include <memory>

#include "auth/auth_storage.h"
#include "platform/secret/data_protection.h"
#include "storage/prefs/preferences.h"
#include "test_support.h"

namespace varnel::test {

// The session of zone 1's demo account in the home's settings, as a sign-in stores it: the draft, the
// signed-in flag and the panel's session token, protected with the home's key through the real secret
// store (the key is made when the home has none).
inline void seedSignedIn(const QString& home) {
    Preferences prefs(home + QStringLiteral("/shared_preferences.json"),
                      std::make_shared<KeyFileDataProtection>(home + QStringLiteral("/secret.key")));
    AuthStorage storage([&prefs] { return prefs.store(); }, [&prefs] { return &prefs.secrets(); });
    storage.saveDraft(AuthDraft{AuthSite::zone1, QStringLiteral("demo@varnel.test"), QString(), false});
    storage.saveSessionAuthToken(QStringLiteral("session-of-an-earlier-run"));
    storage.setAuthenticated(true);
    // On disk before the client that reads it starts.
    runTask(prefs.written());
}

} // namespace varnel::test
