// The protected secret store: AES-256-GCM under a per-user key file on this platform, base64 text in
// the key-value store, and nothing readable left in the store's file.

#include "root_overrides.h"
#include "sync_watch.h"
#include "taken_names.h"
#include "test_support.h"

#include "common/file.h"
#include "common/regular_file.h"
#include "platform/secret/data_protection.h"
#include "storage/prefs/key_value_store.h"
#include "storage/prefs/protected_secret_store.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace varnel;
using varnel::test::fileBytes;
using varnel::test::fileMode;
using varnel::test::writeFile;

TEST(DataProtection, KeyFileIsMadeOnceOwnerOnlyAndSharedByLaterInstances) {
    test::TempHome home;
    const QString keyPath = home.file("keys/secret.key");
    KeyFileDataProtection first(keyPath);
    test::SyncWatch watch({keyPath.toStdString()});
    const QByteArray sealed = first.protect("token value");
    ASSERT_TRUE(QFileInfo::exists(keyPath));
    // On the disk before its name: after a crash the name holds the whole key or none, never an empty
    // file no secret could be read with again.
    EXPECT_EQ(watch.syncs().size(), 1u);
    EXPECT_EQ(QFileInfo(keyPath).size(), 32);
    EXPECT_EQ(QFile::permissions(keyPath) & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions());
    const QByteArray key = fileBytes(keyPath);

    // A later process reads the same key and recovers the secret; the key file is not replaced.
    KeyFileDataProtection second(keyPath);
    EXPECT_EQ(second.unprotect(sealed), QByteArray("token value"));
    second.protect("x");
    EXPECT_EQ(fileBytes(keyPath), key);
    // Two protections of one text differ (fresh nonce) and carry no clear text.
    EXPECT_NE(first.protect("token value"), sealed);
    EXPECT_FALSE(sealed.contains("token value"));
}

TEST(DataProtection, TamperedOrForeignDataIsRefused) {
    test::TempHome home;
    KeyFileDataProtection mine(home.file("a.key"));
    KeyFileDataProtection other(home.file("b.key"));
    const QByteArray sealed = mine.protect("secret");

    QByteArray flipped = sealed;
    flipped[flipped.size() - 1] = static_cast<char>(flipped.at(flipped.size() - 1) ^ 1);
    QByteArray body = sealed;
    body[14] = static_cast<char>(body.at(14) ^ 0x40);
    for (const QByteArray& bad : {flipped, body, sealed.left(10), QByteArray(), other.protect("secret")}) {
        try {
            mine.unprotect(bad);
            ADD_FAILURE() << "accepted " << bad.toHex().toStdString();
        } catch (const SecretProtectionError& e) {
            EXPECT_STREQ(e.what(), "Unable to unprotect auth data.");
        }
    }
}

// What cannot be a key at the key's path is never used, nor overwritten, nor waited on: a file of
// another size (emptied by a crash, cut or grown by a sync tool; a sparse one of 1 GiB is never read),
// one the user may not read, a named pipe, a folder, a link to a file outside the home (read as the
// key, it would have the secrets depend on a file elsewhere). It is kept aside as it is, the user is
// told once that what was saved before must be entered again, and a new key is made in its place, with
// which secrets are protected again (the run kept none before). The link's target stays as it was and
// keys nothing.
TEST(DataProtection, WhatIsNoKeyFileIsKeptAsideAndANewKeyMade) {
    test::TempHome elsewhere;
    const QString outside = elsewhere.file("other.key");
    const QByteArray outsideBytes(32, 'k');
    writeFile(outside, outsideBytes);
    constexpr qint64 kSparseBytes = 1024LL * 1024 * 1024;
    struct Case {
        const char* name;
        const char* aside; // where it is kept: the key's path with this after it
        std::function<bool(const QByteArray&)> plant;
        std::function<bool(const QString&)> keptAside;
        bool unreadable = false;
    };
    // A regular file of these bytes and mode, kept aside as it was.
    const auto file = [](const char* name, const char* aside, const QByteArray& bytes,
                         QFileDevice::Permissions mode = kOwnerOnlyFile) {
        return Case{name, aside,
                    [bytes, mode](const QByteArray& path) {
                        QFile f(QFile::decodeName(path));
                        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() &&
                               f.setPermissions(mode);
                    },
                    [bytes](const QString& aside) {
                        return QFileInfo(aside).isFile() && QFileInfo(aside).size() == bytes.size();
                    },
                    mode == QFileDevice::Permissions()};
    };
    const Case cases[] = {
        file("empty.key", ".damaged", {}),
        file("short.key", ".damaged", "short"),
        file("long.key", ".too-large", QByteArray(33, 'x')),
        {"sparse.key", ".too-large",
         [](const QByteArray& path) {
             QFile f(QFile::decodeName(path));
             return f.open(QIODevice::WriteOnly) && f.resize(kSparseBytes);
         },
         [](const QString& aside) { return QFileInfo(aside).size() == kSparseBytes; }},
        file("unreadable.key", ".damaged", QByteArray(32, 'u'), {}),
        {"pipe.key", ".not-a-file",
         [](const QByteArray& path) { return ::mkfifo(path.constData(), 0600) == 0; },
         [](const QString& aside) {
             struct stat status {};
             return ::lstat(QFile::encodeName(aside).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
         }},
        {"folder.key", ".not-a-file",
         [](const QByteArray& path) {
             return ::mkdir(path.constData(), 0700) == 0 &&
                    QFile(QFile::decodeName(path) + "/notes").open(QIODevice::WriteOnly);
         },
         [](const QString& aside) { return QFileInfo(aside + "/notes").isFile(); }},
        {"link.key", ".not-a-file",
         [&](const QByteArray& path) {
             return ::symlink(QFile::encodeName(outside).constData(), path.constData()) == 0;
         },
         [&](const QString& aside) { return QFileInfo(aside).symLinkTarget() == outside; }},
    };
    test::ToldNotices notices;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString keyPath = home.file(c.name);
        ASSERT_TRUE(c.plant(QFile::encodeName(keyPath)));
        const QFileInfo planted(keyPath);
        const bool smallFile = planted.isFile() && !planted.isSymLink() && planted.size() < kSparseBytes;
        const QByteArray before = smallFile ? fileBytes(keyPath) : QByteArray();
        QByteArray sealed;
        {
            std::optional<test::WithoutRootsFileOverrides> asAnyUser;
            if (c.unreadable) {
                asAnyUser.emplace();
            }
            KeyFileDataProtection protection(keyPath);
            EXPECT_NO_THROW(sealed = protection.protect("secret"));
        }
        const QFileInfo key(keyPath);
        EXPECT_TRUE(key.isFile() && !key.isSymLink());
        EXPECT_EQ(key.size(), 32);
        const QString aside = keyPath + QLatin1String(c.aside);
        EXPECT_TRUE(c.keptAside(aside));
        if (smallFile) {
            EXPECT_EQ(fileBytes(aside), before);
        }
        // Once, in the words that say what follows from it.
        EXPECT_TRUE(notices.waitFor("secretKeyReplaced", c.name)) << notices.told().join(u',').toStdString();
        EXPECT_FALSE(notices.told().contains(QStringLiteral("homeFileKeptAside ") + c.name));
        EXPECT_EQ(fileBytes(outside), outsideBytes);
        if (sealed.isEmpty()) {
            continue;
        }
        // The new key is the file in its place: a later run reads it and recovers the secret.
        EXPECT_EQ(KeyFileDataProtection(keyPath).unprotect(sealed), QByteArray("secret"));
        EXPECT_THROW(KeyFileDataProtection(outside).unprotect(sealed), SecretProtectionError);
    }
}

// A key that can be neither used nor kept aside (every name it could go to taken by earlier launches).
void plantKeyThatCannotBeHad(const QString& keyPath) {
    writeFile(keyPath, "bad");
    ASSERT_TRUE(test::takeEveryAsideName(keyPath + ".damaged"));
}

// Such a key stays as it is, and nothing is protected, at each try.
TEST(DataProtection, AKeyFileThatCannotBeKeptAsideIsLeftAndNothingIsProtected) {
    test::TempHome home;
    const QString keyPath = home.file("secret.key");
    plantKeyThatCannotBeHad(keyPath);
    KeyFileDataProtection protection(keyPath);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            protection.protect("secret");
            ADD_FAILURE() << "protected under no key";
        } catch (const SecretProtectionError& e) {
            EXPECT_STREQ(e.what(), "Unable to protect auth data.");
        }
        EXPECT_THROW(protection.prepare(), SecretProtectionError);
    }
    EXPECT_EQ(fileBytes(keyPath), QByteArray("bad"));
}

TEST(ProtectedSecretStore, StoresBase64OfProtectedBytesAndReadsThemBack) {
    test::TempHome home;
    auto protection = std::make_shared<KeyFileDataProtection>(home.file("secret.key"));
    const QString path = home.file("shared_preferences.json");
    auto store = KeyValueStore::open(path);
    ASSERT_TRUE(store);
    ProtectedSecretStore secrets(store.get(), protection);

    const QString token = QStringLiteral("tok-Äö-密码-%1").arg(123456);
    secrets.put("auth.session_auth_token", token);
    secrets.put("settings.davPassword", "hunter2");
    EXPECT_EQ(secrets.get("auth.session_auth_token"), token);

    const QString stored = store->getString("auth.session_auth_token").value();
    EXPECT_TRUE(QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors));
    test::runTask(store->written());
    const QByteArray onDisk = fileBytes(path);
    EXPECT_FALSE(onDisk.contains("hunter2"));
    EXPECT_FALSE(onDisk.contains(token.toUtf8()));
    EXPECT_FALSE(onDisk.contains("tok-"));

    // A fresh store over the same file and key (the next start) reads them.
    auto reopened = KeyValueStore::open(path);
    ProtectedSecretStore again(reopened.get(),
                               std::make_shared<KeyFileDataProtection>(home.file("secret.key")));
    EXPECT_EQ(again.get("settings.davPassword"), QStringLiteral("hunter2"));

    secrets.remove("settings.davPassword");
    EXPECT_EQ(secrets.get("settings.davPassword"), std::nullopt);
    EXPECT_FALSE(store->contains("settings.davPassword"));
}

TEST(ProtectedSecretStore, UnreadableValuesReadAsAbsentAndCanBeReplaced) {
    test::TempHome home;
    auto store = KeyValueStore::open(home.file("prefs.json"));
    auto protection = std::make_shared<KeyFileDataProtection>(home.file("secret.key"));
    ProtectedSecretStore secrets(store.get(), protection);

    store->setString("a", "not base64 !!");
    store->setString("b", "");
    store->setString("c", QString::fromLatin1(QByteArray("clear text").toBase64()));
    // Protected bytes that are not UTF-8.
    store->setString("d", QString::fromLatin1(protection->protect(QByteArray("\xff\xfe", 2)).toBase64()));
    store->setInt("e", 5);
    for (const char* key : {"a", "b", "c", "d", "e", "missing"}) {
        EXPECT_EQ(secrets.get(key), std::nullopt) << key;
    }
    secrets.put("a", "fresh");
    EXPECT_EQ(secrets.get("a"), QStringLiteral("fresh"));
}

// Without a key nothing is stored; what is held instead serves this run alone: it reads back, an
// earlier value stored under its key goes, and none of it reaches the file. A put that fails again
// leaves it; one that keeps a value, or a removal, ends the hold.
TEST(ProtectedSecretStore, FailedProtectionStoresNothingAndAHeldValueStaysInMemory) {
    test::TempHome home;
    const QString path = home.file("prefs.json");
    auto store = KeyValueStore::open(path);
    store->setString("k", "stored by an earlier run");
    plantKeyThatCannotBeHad(home.file("bad.key"));
    auto noKey = std::make_shared<KeyFileDataProtection>(home.file("bad.key"));
    ProtectedSecretStore secrets(store.get(), noKey);
    EXPECT_THROW(secrets.put("k", "v"), SecretProtectionError);
    EXPECT_EQ(store->getString("k"), QStringLiteral("stored by an earlier run"));
    EXPECT_FALSE(secrets.heldForThisRun("k"));

    secrets.holdForThisRun("k", "held-value");
    EXPECT_EQ(secrets.get("k"), QStringLiteral("held-value"));
    EXPECT_TRUE(secrets.heldForThisRun("k"));
    EXPECT_FALSE(store->contains("k"));
    test::runTask(store->written());
    EXPECT_FALSE(fileBytes(path).contains("held-value"));
    // The next run (a store over the same file) finds nothing.
    auto reopened = KeyValueStore::open(path);
    EXPECT_EQ(ProtectedSecretStore(reopened.get(), noKey).get("k"), std::nullopt);
    EXPECT_THROW(secrets.put("k", "other"), SecretProtectionError);
    EXPECT_EQ(secrets.get("k"), QStringLiteral("held-value"));
    secrets.remove("k");
    EXPECT_EQ(secrets.get("k"), std::nullopt);
    EXPECT_FALSE(secrets.heldForThisRun("k"));

    ProtectedSecretStore working(store.get(), std::make_shared<KeyFileDataProtection>(home.file("good.key")));
    working.holdForThisRun("k", "held-value");
    working.put("k", "kept");
    EXPECT_FALSE(working.heldForThisRun("k"));
    EXPECT_EQ(working.get("k"), QStringLiteral("kept"));
    EXPECT_TRUE(store->contains("k"));
}

TEST(ProtectedSecretStore, AValueReadsOnlyUnderTheKeyItWasStoredFor) {
    test::TempHome home;
    auto store = KeyValueStore::open(home.file("prefs.json"));
    auto protection = std::make_shared<KeyFileDataProtection>(home.file("secret.key"));
    ProtectedSecretStore secrets(store.get(), protection);
    secrets.put("settings.davPassword", "dav-pw");
    secrets.put("auth.session_auth_token", "panel-token");

    // Swapped in the file: the WebDAV password must never be read as the panel's token.
    const QString dav = store->getString("settings.davPassword").value();
    const QString token = store->getString("auth.session_auth_token").value();
    store->setString("settings.davPassword", token);
    store->setString("auth.session_auth_token", dav);
    EXPECT_EQ(secrets.get("auth.session_auth_token"), std::nullopt);
    EXPECT_EQ(secrets.get("settings.davPassword"), std::nullopt);
    // Still plain base64 text in the store.
    EXPECT_TRUE(QByteArray::fromBase64Encoding(dav.toLatin1(), QByteArray::AbortOnBase64DecodingErrors));
}

TEST(ProtectedSecretStore, AValueStoredTheOldWayIsReadOnceAndStoredBoundToItsKey) {
    test::TempHome home;
    auto store = KeyValueStore::open(home.file("prefs.json"));
    auto protection = std::make_shared<KeyFileDataProtection>(home.file("secret.key"));
    ProtectedSecretStore secrets(store.get(), protection);
    // The form of earlier versions: protected without naming its key.
    const QString old = QString::fromLatin1(protection->protect("old-token").toBase64());
    store->setString("auth.session_auth_token", old);

    EXPECT_EQ(secrets.get("auth.session_auth_token"), QStringLiteral("old-token"));
    const QString rewritten = store->getString("auth.session_auth_token").value();
    EXPECT_NE(rewritten, old);
    EXPECT_EQ(secrets.get("auth.session_auth_token"), QStringLiteral("old-token"));
    // Now bound: moved under another key it reads as nothing.
    store->setString("settings.davPassword", rewritten);
    EXPECT_EQ(secrets.get("settings.davPassword"), std::nullopt);
}

TEST(DataProtection, ProtectionBoundToAContextOpensOnlyWithIt) {
    test::TempHome home;
    KeyFileDataProtection protection(home.file("secret.key"));
    const QByteArray bound = protection.protect("secret", "a.key");
    EXPECT_EQ(protection.unprotect(bound, "a.key"), QByteArray("secret"));
    for (const QByteArray& other :
         {QByteArray("b.key"), QByteArray(), QByteArray("a.ke"), QByteArray("a.key\0", 6)}) {
        EXPECT_THROW(protection.unprotect(bound, other), SecretProtectionError) << other.toStdString();
    }
    // A value protected without a context does not open under one.
    EXPECT_THROW(protection.unprotect(protection.protect("secret"), "a.key"), SecretProtectionError);
}
