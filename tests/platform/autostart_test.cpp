#include "fakes.h"
#include "test_support.h"

#include "platform/autolaunch.h"
#include "platform/desktop_entry.h"
#include "platform/url_scheme.h"
#include "platform/win_registry_logic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace varnel::platform;
using namespace varnel::platform::test;
using varnel::test::runTask;
using varnel::test::TempHome;

namespace {

const std::wstring kExe = L"C:\\Program Files\\Varnel\\Varnel.exe";

// The Windows service over the in-memory registry, as the Win32 adapter wires the real one.
class RegistryAutoLaunch : public AutoLaunchService {
public:
    MemoryRegistry& registry;
    std::wstring exe;
    RegistryAutoLaunch(MemoryRegistry& r, std::wstring e) : registry(r), exe(std::move(e)) {}
    bool isEnabled() override { return winreg::isAutostartEnabled(registry, exe); }
    void enable() override { winreg::enableAutostart(registry, exe); }
    void disable() override { winreg::disableAutostart(registry); }
};

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeAll(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

} // namespace

TEST(WindowsAutostart, EnableWritesTheQuotedCommandAndTheApproval) {
    MemoryRegistry registry;
    RegistryAutoLaunch service(registry, kExe);
    AutoLaunch autoLaunch(service);
    EXPECT_EQ(runTask(autoLaunch.isEnable()), std::optional<bool>(false));
    EXPECT_TRUE(autoLaunch.enable());
    EXPECT_EQ(registry.readString(winreg::kRunKey, L"Varnel"), L"\"" + kExe + L"\"");
    const std::vector<std::uint8_t> approved{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(registry.readBinary(winreg::kStartupApprovedKey, L"Varnel"), approved);
    EXPECT_EQ(runTask(autoLaunch.isEnable()), std::optional<bool>(true));
    EXPECT_TRUE(autoLaunch.disable());
    EXPECT_TRUE(registry.values.empty());
    EXPECT_TRUE(autoLaunch.disable()); // nothing left to remove
}

TEST(WindowsAutostart, WhatCountsAsEnabled) {
    struct Case {
        const char* name;
        std::optional<std::wstring> run;
        std::optional<std::vector<std::uint8_t>> approval;
        bool enabled;
    };
    const Case cases[] = {
        {"quoted path, approved", L"\"" + kExe + L"\"", std::vector<std::uint8_t>{2, 0, 0}, true},
        {"older unquoted path", kExe, std::nullopt, true},
        {"no approval value", L"\"" + kExe + L"\"", std::nullopt, true},
        {"approval shorter than 2 bytes", L"\"" + kExe + L"\"", std::vector<std::uint8_t>{3}, true},
        {"switched off in the task manager (3)", L"\"" + kExe + L"\"", std::vector<std::uint8_t>{3, 0, 0},
         false},
        {"another installation's path", L"\"D:\\Old\\Varnel.exe\"", std::nullopt, false},
        {"path with arguments", L"\"" + kExe + L"\" --silent", std::nullopt, false},
        {"no Run value", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        MemoryRegistry registry;
        if (c.run) {
            registry.writeString(winreg::kRunKey, L"Varnel", *c.run);
        }
        if (c.approval) {
            registry.writeBinary(winreg::kStartupApprovedKey, L"Varnel", *c.approval);
        }
        EXPECT_EQ(winreg::isAutostartEnabled(registry, kExe), c.enabled) << c.name;
    }
}

TEST(WindowsAutostart, UpdateStatusRepairsADisabledOrStaleEntry) {
    for (const bool staleApproval : {true, false}) {
        MemoryRegistry registry;
        if (staleApproval) {
            registry.writeString(winreg::kRunKey, L"Varnel", kExe);
            registry.writeBinary(winreg::kStartupApprovedKey, L"Varnel",
                                 {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        } else {
            registry.writeString(winreg::kRunKey, L"Varnel", L"D:\\Old\\Varnel.exe");
        }
        RegistryAutoLaunch service(registry, kExe);
        AutoLaunch autoLaunch(service);
        ASSERT_TRUE(runTask(autoLaunch.updateStatus(true)));
        EXPECT_EQ(registry.readString(winreg::kRunKey, L"Varnel"), L"\"" + kExe + L"\"");
        EXPECT_EQ(registry.readBinary(winreg::kStartupApprovedKey, L"Varnel"),
                  winreg::startupApprovedEnabled());
        EXPECT_EQ(runTask(autoLaunch.isEnable()), std::optional<bool>(true));
    }
}

TEST(WindowsAutostart, UpdateStatusWritesNothingWhenAlreadyAsWanted) {
    MemoryRegistry registry;
    registry.writeString(winreg::kRunKey, L"Varnel", kExe); // the older form is accepted as it is
    RegistryAutoLaunch service(registry, kExe);
    AutoLaunch autoLaunch(service);
    ASSERT_TRUE(runTask(autoLaunch.updateStatus(true)));
    EXPECT_EQ(registry.readString(winreg::kRunKey, L"Varnel"), kExe);
    ASSERT_TRUE(runTask(autoLaunch.updateStatus(false)));
    EXPECT_TRUE(registry.values.empty());
}

TEST(WindowsUrlSchemes, RegisterWritesTheProtocolMarkerAndTheQuotedCommand) {
    MemoryRegistry registry;
    for (const QString& scheme : kUrlSchemes) {
        winreg::registerUrlScheme(registry, scheme.toStdWString(), kExe);
    }
    EXPECT_EQ(registry.values.size(), 6u);
    EXPECT_EQ(registry.readString(L"Software\\Classes\\kestrixmeta", L"URL Protocol"), std::wstring());
    EXPECT_EQ(registry.readString(L"Software\\Classes\\orvane\\shell\\open\\command", L""),
              L"\"C:\\Program Files\\Varnel\\Varnel.exe\" \"%1\"");
    // A moved installation overwrites its entries.
    winreg::registerUrlScheme(registry, L"kestrix", L"D:\\Varnel\\Varnel.exe");
    EXPECT_EQ(registry.readString(L"Software\\Classes\\kestrix\\shell\\open\\command", L""),
              L"\"D:\\Varnel\\Varnel.exe\" \"%1\"");
}

TEST(WindowsSystemProxy, ServerAndBypassTexts) {
    const auto setting = winreg::systemProxySetting(7890, {L"localhost", L"", L"*.local", L"192.168.*"});
    EXPECT_EQ(setting.server, L"http=127.0.0.1:7890;https=127.0.0.1:7890;socks=127.0.0.1:7890");
    EXPECT_EQ(setting.bypass, L"localhost;*.local;192.168.*");
}

TEST(XdgAutostart, EnableWritesAnEntryThatStartsTheQuotedExecutable) {
    TempHome home;
    const QString exe = home.file("My Apps/var$nel/varnel");
    XdgAutoLaunch service("Varnel", exe);
    AutoLaunch autoLaunch(service);
    EXPECT_EQ(service.entryPath(), home.file("config/autostart/varnel.desktop"));
    EXPECT_EQ(runTask(autoLaunch.isEnable()), std::optional<bool>(false));
    ASSERT_TRUE(runTask(autoLaunch.updateStatus(true)));
    const QString content = readAll(service.entryPath());
    EXPECT_TRUE(content.contains("\nExec=\"" + home.file("My Apps/var\\\\$nel/varnel") + "\"\n"))
        << content.toStdString();
    EXPECT_EQ(runTask(autoLaunch.isEnable()), std::optional<bool>(true));
    ASSERT_TRUE(runTask(autoLaunch.updateStatus(false)));
    EXPECT_FALSE(QFile::exists(service.entryPath()));
}

TEST(XdgAutostart, WhatCountsAsEnabled) {
    const QString exe = "/opt/varnel/varnel";
    const QString base = "[Desktop Entry]\nType=Application\nName=Varnel\n";
    struct Case {
        const char* name;
        QString content;
        bool enabled;
    };
    const Case cases[] = {
        {"written now", XdgAutoLaunch::entryContent("Varnel", exe), true},
        {"unquoted older form", base + "Exec=/opt/varnel/varnel\n", true},
        {"another executable", base + "Exec=\"/usr/bin/other\"\n", false},
        {"hidden by the user", XdgAutoLaunch::entryContent("Varnel", exe) + "Hidden=true\n", false},
        {"switched off in GNOME", base + "Exec=\"/opt/varnel/varnel\"\nX-GNOME-Autostart-enabled=false\n",
         false},
        {"Exec in another group", "[Other]\nExec=/opt/varnel/varnel\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XdgAutoLaunch::entryEnabled(c.content, exe), c.enabled) << c.name;
    }
}

TEST(XdgUrlSchemes, EntryListsEverySchemeAndMimeAppsNamesItAsDefault) {
    TempHome home;
    const QString exe = home.file("bin/varnel");
    writeAll(home.file("config/mimeapps.list"), "[Default Applications]\ntext/html=firefox.desktop\n\n[Added "
                                                "Associations]\nimage/png=gimp.desktop;\n");
    XdgUrlSchemeRegistrar registrar(exe);
    Protocol protocol(registrar);
    for (const QString& scheme : kUrlSchemes) {
        protocol.registerScheme(scheme);
    }
    protocol.registerScheme("kestrix"); // every start registers again: nothing doubles

    const QString entry = readAll(home.file("data/applications/varnel-links.desktop"));
    EXPECT_EQ(xdg::entryValue(entry, "MimeType"),
              QString("x-scheme-handler/kestrix;x-scheme-handler/kestrixmeta;x-scheme-handler/orvane;"));
    EXPECT_EQ(xdg::groupValue(entry, "Desktop Entry", "Exec"), "\"" + exe + "\" %u");
    EXPECT_EQ(xdg::entryValue(entry, "NoDisplay"), QString("true"));

    const QString mimeApps = readAll(home.file("config/mimeapps.list"));
    EXPECT_EQ(mimeApps, "[Default Applications]\ntext/html=firefox.desktop\n"
                        "x-scheme-handler/kestrix=varnel-links.desktop\n"
                        "x-scheme-handler/kestrixmeta=varnel-links.desktop\n"
                        "x-scheme-handler/orvane=varnel-links.desktop\n\n"
                        "[Added Associations]\nimage/png=gimp.desktop;\n");
}

TEST(XdgUrlSchemes, MovedExecutableRewritesTheEntryAndAnotherHandlerIsReplaced) {
    TempHome home;
    writeAll(home.file("config/mimeapps.list"),
             "[Default Applications]\nx-scheme-handler/orvane=other.desktop\n");
    XdgUrlSchemeRegistrar("/old/varnel").registerScheme("orvane");
    XdgUrlSchemeRegistrar("/new/varnel").registerScheme("orvane");
    const QString entry = readAll(home.file("data/applications/varnel-links.desktop"));
    EXPECT_EQ(xdg::groupValue(entry, "Desktop Entry", "Exec"), QString("\"/new/varnel\" %u"));
    EXPECT_EQ(readAll(home.file("config/mimeapps.list")),
              "[Default Applications]\nx-scheme-handler/orvane=varnel-links.desktop\n");
}

// The entry and mimeapps.list are read at every launch, before the window shows: a named pipe at
// either is moved aside, never waited on, and the scheme is registered as on a new desktop.
TEST(XdgUrlSchemes, ANamedPipeWhereAFileIsReadIsMovedAside) {
    TempHome home;
    const QStringList paths{home.file("config/mimeapps.list"),
                            home.file("data/applications/varnel-links.desktop")};
    for (const QString& path : paths) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    XdgUrlSchemeRegistrar("/opt/varnel").registerScheme("orvane");
    EXPECT_EQ(readAll(paths.at(0)), "[Default Applications]\nx-scheme-handler/orvane=varnel-links.desktop\n");
    EXPECT_EQ(xdg::entryValue(readAll(paths.at(1)), "MimeType"), QString("x-scheme-handler/orvane;"));
    for (const QString& path : paths) {
        EXPECT_TRUE(QFileInfo::exists(path + ".not-a-file")) << path.toStdString();
    }
}

TEST(DesktopEntry, ExecArgumentsEscapeWhatTheFormatReserves) {
    EXPECT_EQ(xdg::execArgument("/opt/varnel/varnel"), "\"/opt/varnel/varnel\"");
    EXPECT_EQ(xdg::execArgument("/a b/\"q\"/$x/`y`/100%/back\\slash"),
              "\"/a b/\\\\\"q\\\\\"/\\\\$x/\\\\`y\\\\`/100%%/back\\\\\\\\slash\"");
    EXPECT_EQ(xdg::setGroupValue("", "Default Applications", "k", "v"), "[Default Applications]\nk=v\n");
}
