/*
 * Checks how the program registers itself with the desktop: start at login, link schemes and the
 * system proxy texts. The Windows half runs the registry logic against an in-memory registry, so
 * it needs no Windows; the XDG half writes real files below a temporary home and reads them back.
 * Most tests register, inspect the stored text, then register again to see what a second launch
 * changes. Later ones put pipes, oversized or undecodable files and blocked folders in the way,
 * and compare file stamps to show that nothing was touched.
 */
#include "fakes.h"
#include "test_support.h"

#include "common/user_notices.h"

#include "platform/autolaunch.h"
#include "platform/desktop_entry.h"
#include "platform/url_scheme.h"
#include "platform/win_registry_logic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace varnel::platform;
using namespace varnel::platform::test;
using varnel::test::runTask;
using varnel::test::TempHome;

namespace {

// The blank in the folder name matters: a command line without quotes could be cut at it.
const std::wstring kExe = L"C:\\Program Files\\Varnel\\Varnel.exe";

// The Windows service over the in-memory registry, as the Win32 adapter wires the real one.
class RegistryAutoLaunch : public AutoLaunchService {
public:
    // Held by reference, so the registry has to outlive the service; in return the test can
    // inspect the very values the service wrote.
    MemoryRegistry& registry;
    std::wstring exe;
    RegistryAutoLaunch(MemoryRegistry& r, std::wstring e) : registry(r), exe(std::move(e)) {}
    bool isEnabled() override { return winreg::isAutostartEnabled(registry, exe); }
    void enable() override { winreg::enableAutostart(registry, exe); }
    void disable() override { winreg::disableAutostart(registry); }
};

// An entry the desktop shows as on, whose removal the system refuses.
class UnremovableEntry : public AutoLaunchService {
public:
    // Always on, so that asking for off has something to do and reaches disable(), which throws.
    bool isEnabled() override { return true; }
    void enable() override {}
    void disable() override {
        throw std::runtime_error("cannot remove the autostart entry /x/varnel.desktop: Permission denied");
    }
};

// What a look at the path tells without reading it: its kind, size, last change and inode (a file
// replaced by a rename has a new one).
QString fileStamp(const QString& path) {
    struct stat status {};
    // Uses lstat, which neither opens the file nor follows a link, so it returns at once even for
    // a named pipe. Any failure, not just an absent file, reads as "missing".
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return QStringLiteral("missing");
    }
    return QStringLiteral("mode %1 size %2 mtime %3.%4 inode %5")
        .arg(status.st_mode, 0, 8)
        .arg(status.st_size)
        .arg(status.st_mtim.tv_sec)
        .arg(status.st_mtim.tv_nsec)
        .arg(status.st_ino);
}

// A file that cannot be opened gives a null text, which compares equal to an empty one. Opening a
// named pipe for reading would block until a writer comes, so use fileStamp where a pipe may be.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Creates the folders above the file and replaces old content. A failed ASSERT leaves only this
// function: the calling test is marked failed but runs on.
void writeAll(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

} // namespace

TEST(WindowsAutostart, EnableWritesTheQuotedCommandAndTheApproval) {
    MemoryRegistry registry;
    AutoLaunch autoLaunch(std::make_shared<RegistryAutoLaunch>(registry, kExe));
    // Compared with a filled optional, so a task that gives no value at all is not mistaken for
    // the answer false.
    EXPECT_EQ(runTask(autoLaunch.isEnable()), std::optional<bool>(false));
    EXPECT_EQ(runTask(autoLaunch.enable()), std::optional<bool>(true));
    EXPECT_EQ(registry.readString(winreg::kRunKey, L"Varnel"), L"\"" + kExe + L"\"");
    // Twelve bytes with 2 in the first: the approval that must accompany the Run value.
    const std::vector<std::uint8_t> approved{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(registry.readBinary(winreg::kStartupApprovedKey, L"Varnel"), approved);
    EXPECT_EQ(runTask(autoLaunch.isEnable()), std::optional<bool>(true));
    EXPECT_EQ(runTask(autoLaunch.disable()), std::optional<bool>(true));
    // disable() has to take away both values, the command and its approval.
    EXPECT_TRUE(registry.values.empty());
    EXPECT_EQ(runTask(autoLaunch.disable()), std::optional<bool>(true)); // nothing left to remove
}

TEST(WindowsAutostart, WhatCountsAsEnabled) {
    struct Case {
        const char* name;
        std::optional<std::wstring> run;
        std::optional<std::vector<std::uint8_t>> approval;
        bool enabled;
    };
    // The approval only counts from two bytes on: {3} alone leaves the entry enabled, while {3, 0,
    // 0} switches it off. The command must be this executable and nothing more, with or without
    // quotes, so added arguments or another folder make it foreign.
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
        // A fresh registry for each case, so that no value is carried over from the one before.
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
    // Two ways to be off: the right path with an approval that starts with 3, and a path to
    // another folder with no approval. Both must end in the same state, which also turns the
    // unquoted path of the first into the quoted form.
    for (const bool staleApproval : {true, false}) {
        MemoryRegistry registry;
        if (staleApproval) {
            registry.writeString(winreg::kRunKey, L"Varnel", kExe);
            registry.writeBinary(winreg::kStartupApprovedKey, L"Varnel",
                                 {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        } else {
            registry.writeString(winreg::kRunKey, L"Varnel", L"D:\\Old\\Varnel.exe");
        }
        AutoLaunch autoLaunch(std::make_shared<RegistryAutoLaunch>(registry, kExe));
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
    AutoLaunch autoLaunch(std::make_shared<RegistryAutoLaunch>(registry, kExe));
    ASSERT_TRUE(runTask(autoLaunch.updateStatus(true)));
    // Still without quotes: had enable() run, the value would now be the quoted form, as in the
    // repair test.
    EXPECT_EQ(registry.readString(winreg::kRunKey, L"Varnel"), kExe);
    ASSERT_TRUE(runTask(autoLaunch.updateStatus(false)));
    EXPECT_TRUE(registry.values.empty());
}

TEST(WindowsUrlSchemes, RegisterWritesTheProtocolMarkerAndTheQuotedCommand) {
    MemoryRegistry registry;
    for (const QString& scheme : kUrlSchemes) {
        winreg::registerUrlScheme(registry, scheme.toStdWString(), kExe);
    }
    // Three schemes with two values each: the "URL Protocol" marker on the scheme's key and the
    // open command below it.
    EXPECT_EQ(registry.values.size(), 6u);
    EXPECT_EQ(registry.readString(L"Software\\Classes\\kestrixmeta", L"URL Protocol"), std::wstring());
    // The empty value name addresses the key's default value, where Windows looks for the command.
    // It puts the clicked link in place of %1, and the quotes keep that link a single argument.
    EXPECT_EQ(registry.readString(L"Software\\Classes\\orvane\\shell\\open\\command", L""),
              L"\"C:\\Program Files\\Varnel\\Varnel.exe\" \"%1\"");
    // A moved installation overwrites its entries.
    winreg::registerUrlScheme(registry, L"kestrix", L"D:\\Varnel\\Varnel.exe");
    EXPECT_EQ(registry.readString(L"Software\\Classes\\kestrix\\shell\\open\\command", L""),
              L"\"D:\\Varnel\\Varnel.exe\" \"%1\"");
}

TEST(WindowsSystemProxy, ServerAndBypassTexts) {
    // The port is repeated for http, https and socks, always on the loopback address. The empty
    // second item is dropped, so the four given hosts become three with no doubled separator.
    const auto setting = winreg::systemProxySetting(7890, {L"localhost", L"", L"*.local", L"192.168.*"});
    EXPECT_EQ(setting.server, L"http=127.0.0.1:7890;https=127.0.0.1:7890;socks=127.0.0.1:7890");
    EXPECT_EQ(setting.bypass, L"localhost;*.local;192.168.*");
}

TEST(XdgAutostart, EnableWritesAnEntryThatStartsTheQuotedExecutable) {
    TempHome home;
    // A blank and a dollar sign, both of which need care in an Exec line. Nothing is started, so
    // the executable need not exist.
    const QString exe = home.file("My Apps/var$nel/varnel");
    auto service = std::make_shared<XdgAutoLaunch>("Varnel", exe);
    AutoLaunch autoLaunch(service);
    EXPECT_EQ(service->entryPath(), home.file("config/autostart/varnel.desktop"));
    EXPECT_EQ(runTask(autoLaunch.isEnable()), std::optional<bool>(false));
    ASSERT_TRUE(runTask(autoLaunch.updateStatus(true)));
    const QString content = readAll(service->entryPath());
    // In the file the dollar sign follows two backslashes. Reading the value as a desktop entry
    // string turns them into one, and the quoting rules of Exec then read that one and the dollar
    // sign as a plain dollar sign. The line feed at the front ensures that Exec begins its line.
    EXPECT_TRUE(content.contains("\nExec=\"" + home.file("My Apps/var\\\\$nel/varnel") + "\"\n"))
        << content.toStdString();
    EXPECT_EQ(runTask(autoLaunch.isEnable()), std::optional<bool>(true));
    ASSERT_TRUE(runTask(autoLaunch.updateStatus(false)));
    EXPECT_FALSE(QFile::exists(service->entryPath()));
}

TEST(XdgAutostart, WhatCountsAsEnabled) {
    const QString exe = "/opt/varnel/varnel";
    const QString base = "[Desktop Entry]\nType=Application\nName=Varnel\n";
    struct Case {
        const char* name;
        QString content;
        bool enabled;
    };
    // The first and fourth case differ by a single line, Hidden=true, so that line alone switches
    // the entry off. The last case holds the right path, but under [Other], where it must not
    // count.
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
    // Starts with a default and a second group that belong to other programs, to show that both
    // survive the edit.
    writeAll(home.file("config/mimeapps.list"), "[Default Applications]\ntext/html=firefox.desktop\n\n[Added "
                                                "Associations]\nimage/png=gimp.desktop;\n");
    Protocol protocol(std::make_shared<XdgUrlSchemeRegistrar>(exe));
    // The second call names kestrix alone, yet the checks below expect all three schemes in both
    // files: a call adds to what is listed and drops nothing.
    ASSERT_TRUE(runTask(protocol.registerSchemes(kUrlSchemes)));
    ASSERT_TRUE(
        runTask(protocol.registerSchemes({"kestrix"}))); // every start registers again: nothing doubles

    const QString entry = readAll(home.file("data/applications/varnel-links.desktop"));
    EXPECT_EQ(xdg::entryValue(entry, "MimeType"),
              QString("x-scheme-handler/kestrix;x-scheme-handler/kestrixmeta;x-scheme-handler/orvane;"));
    EXPECT_EQ(xdg::groupValue(entry, "Desktop Entry", "Exec"), "\"" + exe + "\" %u");
    EXPECT_EQ(xdg::entryValue(entry, "NoDisplay"), QString("true"));

    const QString mimeApps = readAll(home.file("config/mimeapps.list"));
    // The new lines go to the end of their group, before the blank line, not to the end of the
    // file, where they would fall under [Added Associations].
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
    XdgUrlSchemeRegistrar("/old/varnel").registerSchemes({"orvane"});
    // The same scheme from another path: Exec must follow the new path. In mimeapps.list the line
    // for orvane is replaced and not added a second time, so other.desktop is gone after these
    // calls.
    XdgUrlSchemeRegistrar("/new/varnel").registerSchemes({"orvane"});
    const QString entry = readAll(home.file("data/applications/varnel-links.desktop"));
    EXPECT_EQ(xdg::groupValue(entry, "Desktop Entry", "Exec"), QString("\"/new/varnel\" %u"));
    EXPECT_EQ(readAll(home.file("config/mimeapps.list")),
              "[Default Applications]\nx-scheme-handler/orvane=varnel-links.desktop\n");
}

// The entry and mimeapps.list are read at every launch: a named pipe at either is never waited on.
// The one at the entry's path (ours) is moved aside and the entry written; the one at mimeapps.list is
// the user's and is left where it is, so the schemes get no default handler from us.
TEST(XdgUrlSchemes, ANamedPipeWhereAFileIsReadIsNeverWaitedOn) {
    TempHome home;
    const QString mimeApps = home.file("config/mimeapps.list");
    const QString entry = home.file("data/applications/varnel-links.desktop");
    for (const QString& path : {mimeApps, entry}) {
        // mkfifo does not create folders, so the parents have to be there first.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    const QString pipeAtMimeApps = fileStamp(mimeApps);
    // If this call waited on either pipe it would not return, since nobody writes to them: the
    // test would hang here and not fail at a check below.
    XdgUrlSchemeRegistrar("/opt/varnel").registerSchemes({"orvane"});
    // Reading is possible now because a regular file has taken the pipe's place; the pipe itself
    // was renamed with the ending checked next.
    EXPECT_EQ(xdg::entryValue(readAll(entry), "MimeType"), QString("x-scheme-handler/orvane;"));
    EXPECT_TRUE(QFileInfo::exists(entry + ".not-a-file"));
    // Compared by stamp and not by content, as opening the pipe would block this test as well.
    EXPECT_EQ(fileStamp(mimeApps), pipeAtMimeApps);
    EXPECT_FALSE(QFileInfo::exists(mimeApps + ".not-a-file"));
}

// mimeapps.list holds every other program's defaults too: one that cannot be read and written back
// exactly is left as it is, byte for byte, and the scheme's own entry is still written.
TEST(XdgUrlSchemes, AMimeAppsListThatCannotBeReadExactlyIsLeftAsItIs) {
    // make() puts the unusable list at the path it is given; each case runs in a temporary home of
    // its own.
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {"past its bound",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // One byte past the bound, the smallest size to be refused. Resizing sets the length
             // without the test having to build that much text.
             ASSERT_TRUE(file.resize(XdgUrlSchemeRegistrar::kMaxMimeAppsBytes + 1));
         }},
        {"not UTF-8 text",
         [](const QString& path) {
             // E9 is an accented e in Latin-1, but in UTF-8 it opens a three-byte sequence, and
             // the dot after it cannot continue one. Decoding puts a replacement character there,
             // so writing the text back would damage another program's line.
             varnel::test::writeFile(path, QByteArray("[Default Applications]\ntext/html=caf\xe9.desktop\n"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString mimeApps = home.file("config/mimeapps.list");
        ASSERT_TRUE(QDir().mkpath(home.file("config")));
        // The ASSERTs inside the lambdas leave only the lambda; this wrapper stops the test when
        // one of them fails.
        ASSERT_NO_FATAL_FAILURE(c.make(mimeApps));
        const QString before = fileStamp(mimeApps);
        XdgUrlSchemeRegistrar("/opt/varnel").registerSchemes({"orvane"});
        // The stamp holds the inode and the time of last change, so even a rewrite with equal
        // bytes would normally show.
        EXPECT_EQ(fileStamp(mimeApps), before);
        EXPECT_EQ(xdg::entryValue(readAll(home.file("data/applications/varnel-links.desktop")), "MimeType"),
                  QString("x-scheme-handler/orvane;"));
    }
}

// Every launch registers again. One that changes nothing writes nothing (no file is replaced, no value
// set), so a launch on a full disk needs no room for what is already there.
TEST(DesktopRegistrations, ALaunchThatChangesNothingWritesNothing) {
    TempHome home;
    const QString exe = home.file("bin/varnel");
    writeAll(home.file("config/mimeapps.list"), "[Default Applications]\ntext/html=firefox.desktop\n");
    XdgUrlSchemeRegistrar schemes(exe);
    XdgAutoLaunch autostart("Varnel", exe);
    // The first round does the writing and sets the state that the second round must find
    // unchanged.
    schemes.registerSchemes(kUrlSchemes);
    autostart.enable();
    const QStringList files{schemes.entryPath(), schemes.mimeAppsPath(), autostart.entryPath()};
    QStringList before;
    for (const QString& file : files) {
        // Stamped before the extra name is made. That name changes neither size nor content time,
        // and the link count is not part of the stamp, so the test's own step cannot upset the
        // comparison.
        before << fileStamp(file);
        // A second name keeps the inode taken, so a replacement could not be given the same number.
        ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(file + ".held").constData()),
                  0);
    }
    schemes.registerSchemes(kUrlSchemes);
    autostart.enable();
    for (qsizetype i = 0; i < files.size(); ++i) {
        EXPECT_EQ(fileStamp(files.at(i)), before.at(i)) << files.at(i).toStdString();
    }

    MemoryRegistry registry;
    for (const QString& scheme : kUrlSchemes) {
        winreg::registerUrlScheme(registry, scheme.toStdWString(), kExe);
    }
    winreg::enableAutostart(registry, kExe);
    // The count is taken after the first full round; the same calls again must leave it where it
    // is, so a value that is already right may not be set again.
    const int written = registry.writes;
    for (const QString& scheme : kUrlSchemes) {
        winreg::registerUrlScheme(registry, scheme.toStdWString(), kExe);
    }
    winreg::enableAutostart(registry, kExe);
    EXPECT_EQ(registry.writes, written);
}

// A registration that cannot be written (its folder cannot be made; an entry that cannot be removed)
// raises nothing into the launch: it is logged and the user is told, once.
TEST(DesktopRegistrations, OneThatCannotBeWrittenIsToldAndRaisesNothing) {
    TempHome home;
    varnel::test::ToldNotices notices;
    // A regular file sits where the folders would go, so making any folder below it fails,
    // whatever rights the test runs with.
    writeAll(home.file("blocked"), "a file where the folders would go");
    Protocol protocol(std::make_shared<XdgUrlSchemeRegistrar>(
        "/opt/varnel", home.file("blocked/applications"), home.file("blocked/config")));
    AutoLaunch on(std::make_shared<XdgAutoLaunch>("Varnel", "/opt/varnel", home.file("blocked/autostart")));
    AutoLaunch off(std::make_shared<UnremovableEntry>());
    // Two launches on the same three objects. Six failures happen, but only three notices may come
    // out, one for each kind.
    for (int launch = 0; launch < 2; ++launch) {
        EXPECT_TRUE(runTask(protocol.registerSchemes(kUrlSchemes)));
        EXPECT_TRUE(runTask(on.updateStatus(true)));
        EXPECT_TRUE(runTask(off.updateStatus(false)));
    }
    // The blank at the end belongs to the text as told() lists it; waitFor takes the bare name,
    // hence the trim below.
    const QStringList expected{"desktopEntryLinksNotWritten ", "desktopEntryAutoLaunchNotWritten ",
                               "desktopEntryAutoLaunchNotRemoved "};
    for (const QString& notice : expected) {
        EXPECT_TRUE(notices.waitFor(notice.trimmed(), {}));
    }
    // Every notice asked for by now has been handed to the application's thread: a second telling
    // would be among them. (Notices an earlier test of this process left are not this one's.)
    QCoreApplication::processEvents();
    // Keeps only notices of this family. The comparison then checks count and order at once: links
    // first, then the two autostart notices, in the order the loop asks for them.
    const QStringList told = notices.told().filter(QRegularExpression(QStringLiteral("^desktopEntry")));
    EXPECT_EQ(told, expected);
}

TEST(DesktopEntry, ExecArgumentsEscapeWhatTheFormatReserves) {
    EXPECT_EQ(xdg::execArgument("/opt/varnel/varnel"), "\"/opt/varnel/varnel\"");
    // Two layers of escaping add up. A quote, dollar sign or backtick first gets one backslash for
    // the Exec quoting, and writing the value as an entry string doubles it, so two stand in the
    // file. A backslash itself becomes two and then four. The percent sign is doubled instead, as
    // a single one would start a field code such as %u.
    EXPECT_EQ(xdg::execArgument("/a b/\"q\"/$x/`y`/100%/back\\slash"),
              "\"/a b/\\\\\"q\\\\\"/\\\\$x/\\\\`y\\\\`/100%%/back\\\\\\\\slash\"");
    // With no text to edit, the group's heading is created together with the key.
    EXPECT_EQ(xdg::setGroupValue("", "Default Applications", "k", "v"), "[Default Applications]\nk=v\n");
}
