#pragma once
// The client in a desktop session of its own (in_session.sh): its home seeded as an earlier run left
// it, started as a process of the session, and xdotool to drive it the way a user does.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "client_process.h"
#include "common/enums.h"
#include "models/config.h"
#include "models/profile.h"
#include "platform/secret/data_protection.h"
#include "standin.h"
#include "storage/database/database.h"
#include "storage/prefs/preferences.h"
#include "test_paths.h"
#include "test_support.h"

namespace varnel::test {

// Only a hang runs into this: each wait is for what the client shows or prints.
inline constexpr std::chrono::seconds kSettle{60};

// Hotkeys of the seeded settings: Ctrl+Alt+S starts or stops, Ctrl+Alt+P turns the System proxy
// switch. (USB HID usages of the keys.)
inline constexpr qint64 kKeyS = 0x70016;
inline constexpr qint64 kKeyP = 0x70013;

inline HotKeyAction binding(HotAction action, qint64 key) {
    HotKeyAction a;
    a.action = action;
    a.key = key;
    a.modifiers = {KeyboardModifier::control, KeyboardModifier::alt};
    return a;
}

// One xdotool call; its standard output, or a null string (and a failed test) when it failed.
inline QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << "xdotool " << arguments.join(u' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline void pressHotKey(const char* combination) {
    xdotool({QStringLiteral("key"), QLatin1String(combination)});
}

inline constexpr qint64 kProfileId = 515151;
// The bypass list the seeded System proxy switch carries.
inline const QStringList kBypass{QStringLiteral("localhost"), QStringLiteral("*.internal")};

// A client home as an earlier run left it: one profile that goes direct, the mixed port, the two
// hotkeys, the System proxy switch on with a bypass list of its own; `adjust` changes the rest.
inline void seedHome(const QString& home, quint16 mixedPort,
                     const std::function<void(Config&)>& adjust = {}) {
    QDir().mkpath(home + QStringLiteral("/profiles"));
    writeFile(home + QStringLiteral("/profiles/%1.yaml").arg(kProfileId),
              "proxies: []\nproxy-groups:\n  - name: Proxy\n    type: select\n    proxies: [DIRECT]\n"
              "rules:\n  - MATCH,Proxy\n");
    Database db(home + QStringLiteral("/database.sqlite"));
    Profile profile;
    profile.id = kProfileId;
    profile.label = QStringLiteral("Direct");
    ASSERT_TRUE(runTask(db.profilesDao().setAll({profile})));
    runTask(db.close());

    Preferences prefs(home + QStringLiteral("/shared_preferences.json"),
                      std::make_shared<KeyFileDataProtection>(home + QStringLiteral("/secret.key")));
    Config config;
    config.currentProfileId = kProfileId;
    config.appSettingProps.autoRun = false;
    config.patchKestrixConfig.mixedPort = mixedPort;
    config.networkProps.systemProxy = true;
    config.networkProps.bypassDomain = kBypass;
    config.hotKeyActions = {binding(HotAction::start, kKeyS), binding(HotAction::proxy, kKeyP)};
    if (adjust) {
        adjust(config);
    }
    ASSERT_TRUE(prefs.saveConfig(config));
    prefs.setVersion();
    runTask(prefs.written());
}

// The client as a process of this session, with its home under `dataHome`; `extra` adds to (or
// replaces in) the environment it inherits.
inline ClientProcess startClient(const QString& dataHome, const QProcessEnvironment& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(extra);
    return ClientProcess(env);
}

// What a test of the desktop's proxy setting needs: the client and its core built, and a session of
// in_session.sh (a private bus, dconf behind gsettings). Fails the calling test when missing.
inline void requireProxySession() {
    ASSERT_TRUE(QFile::exists(clientPath()) && standinCoreBuilt())
        << "the client and its core are built with the test";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run through in_session.sh";
    ASSERT_EQ(qEnvironmentVariable("GSETTINGS_BACKEND"), QStringLiteral("dconf"));
}

} // namespace varnel::test
