#include "common/file.h"
#include "root_overrides.h"
#include "sync_watch.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace varnel;

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(Files, WritersCreateFoldersAndReplaceContent) {
    varnel::test::TempHome home;
    const QString path = home.file(QStringLiteral("profiles/deep/1.yaml"));
    EXPECT_EQ(safeWriteAsString(path, QStringLiteral("mode: \"rule\"\n中文")), path);
    EXPECT_EQ(readAll(path), QStringLiteral("mode: \"rule\"\n中文").toUtf8());
    safeWriteAsBytes(path, QByteArray("short"));
    EXPECT_EQ(readAll(path), QByteArray("short"));
    // A directory where the file should be is a failure of the file system.
    QDir().mkpath(home.file(QStringLiteral("dir")));
    EXPECT_THROW(safeWriteAsString(home.file(QStringLiteral("dir")), QStringLiteral("x")), FileError);
}

TEST(Files, DeleteAndCopyTolerateMissingSources) {
    varnel::test::TempHome home;
    EXPECT_NO_THROW(safeDelete(home.file(QStringLiteral("missing.yaml"))));
    EXPECT_NO_THROW(
        safeCopy(home.file(QStringLiteral("missing.yaml")), home.file(QStringLiteral("t/target.yaml"))));
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("t/target.yaml"))));
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("missing.yaml"))));

    const QString source = safeWriteAsString(home.file(QStringLiteral("a.txt")), QStringLiteral("new"));
    const QString target =
        safeWriteAsString(home.file(QStringLiteral("b/c/target.txt")), QStringLiteral("old"));
    safeCopy(source, target);
    EXPECT_EQ(readAll(target), QByteArray("new"));
    safeCopy(source, home.file(QStringLiteral("x/y/fresh.txt")));
    EXPECT_EQ(readAll(home.file(QStringLiteral("x/y/fresh.txt"))), QByteArray("new"));

    safeDelete(source);
    EXPECT_FALSE(QFileInfo::exists(source));
    // A folder with contents goes only when asked to recursively.
    EXPECT_THROW(safeDelete(home.file(QStringLiteral("b"))), FileError);
    EXPECT_TRUE(QFileInfo::exists(target));
    safeDelete(home.file(QStringLiteral("b")), true);
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("b"))));
}

TEST(Files, TemporaryFilesArePrivateAndNeverReused) {
    const QString folder = privateTempDir();
    EXPECT_EQ(privateTempDir(), folder);
    const auto perms = QFileInfo(folder).permissions();
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    EXPECT_FALSE(perms & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup));
    EXPECT_NE(QFileInfo(folder).absolutePath(), QString()); // a folder of its own under the temp path

    const QString a = createTempFile(QStringLiteral(".yaml"), QByteArray("x: 1\n"));
    const QString b = createTempFile(QStringLiteral(".yaml"));
    EXPECT_NE(a, b);
    EXPECT_EQ(QFileInfo(a).absolutePath(), QDir(folder).absolutePath());
    EXPECT_TRUE(a.endsWith(QStringLiteral(".yaml")));
    EXPECT_EQ(readAll(a), QByteArray("x: 1\n"));
    EXPECT_FALSE(QFileInfo(a).permissions() & QFileDevice::ReadOther);
    safeDelete(a);
    safeDelete(b);
}

TEST(Files, AFailedReplacementLeavesTheOldFileAsItWas) {
    varnel::test::TempHome home;
    const QByteArray big(256 * 1024, 'n');
    const QString source = safeWriteAsBytes(home.file(QStringLiteral("big.yaml")), big);
    const QString folder = home.file(QStringLiteral("profiles"));
    const QString target = folder + QStringLiteral("/1.yaml");
    {
        varnel::test::FullDisk disk(folder, 64 * 1024);
        safeWriteAsBytes(target, QByteArray("old: true\n"));
        EXPECT_THROW(safeCopy(source, target), FileError);
        EXPECT_EQ(readAll(target), QByteArray("old: true\n"));
        // Nothing half-written is left beside it.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("1.yaml")});
    }
}

// A write refused is told by why (the user reads the reason, not the system's words): a folder the
// user may not write into, something that is no file in the file's place, no room left.
TEST(Files, AWriteRefusedSaysWhy) {
    const struct {
        const char* name;
        std::function<std::shared_ptr<void>(const QString& folder, const QString& file)> situation;
        FileError::Reason reason;
    } cases[] = {
        {"a folder the user may not write into",
         [](const QString& folder, const QString&) -> std::shared_ptr<void> {
             QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
             return std::make_shared<varnel::test::WithoutRootsFileOverrides>();
         },
         FileError::Reason::noPermission},
        {"a folder in the file's place",
         [](const QString&, const QString& file) -> std::shared_ptr<void> {
             QDir().mkpath(file);
             return nullptr;
         },
         FileError::Reason::notAFile},
        {"no room left",
         [](const QString& folder, const QString&) -> std::shared_ptr<void> {
             return std::make_shared<varnel::test::FullDisk>(folder, 4096);
         },
         FileError::Reason::noSpace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        varnel::test::TempHome home;
        const QString folder = home.file(QStringLiteral("settings"));
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/shared_preferences.json");
        std::optional<FileError::Reason> reason;
        {
            const std::shared_ptr<void> situation = c.situation(folder, file);
            try {
                safeWriteAsBytes(file, QByteArray(64 * 1024, 's'));
            } catch (const FileError& e) {
                reason = e.reason();
            }
        }
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(reason, std::optional(c.reason));
    }
}

// A process killed while it writes a file (before the rename) leaves the old file and nothing beside
// it: a named new file stayed there for good, a whole copy of the settings at every such end.
TEST(Files, AProcessKilledWhileItWritesLeavesNothingBesideTheFile) {
    varnel::test::TempHome home;
    const QString folder = home.file(QStringLiteral("data"));
    const QString target = folder + QStringLiteral("/shared_preferences.json");
    safeWriteAsBytes(target, QByteArray("old"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileReplacement replacement(target);
        replacement.write(QByteArray(64 * 1024, 'n'));
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(readAll(target), QByteArray("old"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("shared_preferences.json")});
}

TEST(Files, AStagedCopyReplacesItsTargetOnlyWhenCommitted) {
    varnel::test::TempHome home;
    const QString source = safeWriteAsString(home.file(QStringLiteral("new.txt")), QStringLiteral("new"));
    const QString target =
        safeWriteAsString(home.file(QStringLiteral("t/target.txt")), QStringLiteral("old"));
    {
        StagedCopy dropped(source, target);
        EXPECT_EQ(readAll(target), QByteArray("old"));
    }
    EXPECT_EQ(QDir(home.file(QStringLiteral("t"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
    StagedCopy kept(source, target);
    EXPECT_EQ(readAll(target), QByteArray("old"));
    kept.commit();
    EXPECT_EQ(readAll(target), QByteArray("new"));
    EXPECT_EQ(QDir(home.file(QStringLiteral("t"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(Files, TheTemporaryFoldersOfEndedProcessesGoAtTheNextStart) {
    varnel::test::TempHome home;
    const QString root = home.file(QStringLiteral("tmp"));
    QDir().mkpath(root);
    // The id of a process that has ended (and been reaped).
    QProcess child;
    child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
    ASSERT_TRUE(child.waitForStarted(10000));
    const qint64 ended = child.processId();
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_GT(ended, 0);
    ASSERT_FALSE(processIsRunning(ended));
    const QString dead = QStringLiteral("varnel-%1-").arg(ended);
    const QString self = QStringLiteral("varnel-%1-").arg(QCoreApplication::applicationPid());
    // A folder elsewhere that a link inside a stale folder points at: it stays, with its file.
    const QString outside = home.file(QStringLiteral("outside"));
    varnel::test::writeFile(outside + QStringLiteral("/keep.txt"), "keep");
    struct Case {
        QString name;
        bool link; // a link to a folder instead of a folder
        bool removed;
    };
    const Case cases[] = {
        {dead + QStringLiteral("AbC123"), false, true},
        {self + QStringLiteral("XyZ789"), false, false},              // this process's own
        {QStringLiteral("varnel-1-Qq1Qq1"), false, false},            // a running process (init)
        {dead + QStringLiteral("linked"), true, false},               // a link: not followed, not removed
        {QStringLiteral("varnel-%1").arg(ended), false, false},       // not a name of ours
        {QStringLiteral("other-%1-AbC123").arg(ended), false, false}, // not a name of ours
    };
    for (const Case& c : cases) {
        const QString path = QDir(root).filePath(c.name);
        if (c.link) {
            ASSERT_TRUE(QFile::link(outside, path));
        } else {
            varnel::test::writeFile(path + QStringLiteral("/big.yaml"), QByteArray(4096, 'x'));
            // Inside the stale folder, a link out: removed as a link, its target kept.
            QFile::link(outside, path + QStringLiteral("/out"));
        }
    }
    EXPECT_EQ(sweepStaleTempDirs(root), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QFileInfo info(QDir(root).filePath(c.name));
        EXPECT_EQ(info.exists() || info.isSymLink(), !c.removed);
    }
    EXPECT_EQ(readAll(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
    // The private folder of this process is named so that a later start can tell whose it is.
    EXPECT_TRUE(QFileInfo(privateTempDir()).fileName().startsWith(self));
}

// The process's end takes every folder of its own with it, the private one and those made for a task,
// also one asked for on another thread while the end runs (a bootstrap run starting on the UI thread
// while the exit's watchdog ends the process): once the end has begun, none is made any more. A folder
// its owner removed earlier is simply gone.
TEST(Files, NoOwnedTemporaryFolderOutlivesTheEndEvenOneAskedForWhileItRuns) {
    varnel::test::TempHome home;
    const QString root = home.file(QStringLiteral("tmp"));
    QDir().mkpath(root);
    OwnedTempFolders folders(root);
    const QString prefix = QStringLiteral("auth-bootstrap-");
    const QString own = folders.privateFolder();
    const QString removedEarlier = folders.make(root, prefix);
    EXPECT_TRUE(QFileInfo(removedEarlier).isDir());
    EXPECT_FALSE(QFileInfo(removedEarlier).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    varnel::test::writeFile(removedEarlier + QStringLiteral("/config.yaml"), "mode: rule\n");
    folders.remove(removedEarlier);
    EXPECT_FALSE(QFileInfo::exists(removedEarlier));

    std::atomic<int> made = 0;
    std::atomic<bool> refused = false;
    std::atomic<bool> stop = false;
    std::thread maker([&] {
        while (!stop) {
            try {
                // Written as a run writes its configuration: into the folder, which may be gone.
                QFile config(folders.make(root, prefix) + QStringLiteral("/config.yaml"));
                if (config.open(QIODevice::WriteOnly)) {
                    config.write("mode: rule\n");
                }
                ++made;
            } catch (const FileError&) {
                refused = true;
                return;
            }
        }
    });
    ASSERT_TRUE(varnel::test::waitUntil([&] { return made >= 20; }));
    folders.end();
    const bool heardRefusal =
        varnel::test::waitUntil([&] { return refused.load(); }, std::chrono::seconds(10));
    stop = true;
    maker.join();
    EXPECT_TRUE(heardRefusal) << "folders were still made after the end";
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_THROW(folders.make(root, prefix), FileError);
    EXPECT_THROW(folders.privateFolder(), FileError);
}

// A write waits for the disk once: the new file is synced, then renamed (Qt's save file synced a
// second time, which a slow disk paid for twice, and on the caller's thread).
TEST(Files, AWriteSyncsItsFileOnce) {
    varnel::test::TempHome home;
    const QString source = safeWriteAsBytes(home.file(QStringLiteral("source.yaml")), QByteArray("new"));
    const QString target = home.file(QStringLiteral("t/target.yaml"));
    struct Case {
        const char* name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"safeWriteAsBytes", [&] { safeWriteAsBytes(target, QByteArray("short")); }},
        {"replaceFileContent", [&] { replaceFileContent(target, QByteArray(70000, 'x'), kOwnerOnlyFile); }},
        {"safeCopy", [&] { safeCopy(source, target); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        varnel::test::SyncWatch watch({target.toStdString()});
        c.write();
        EXPECT_EQ(watch.syncs().size(), 1u);
    }
    EXPECT_EQ(readAll(target), QByteArray("new"));
}

// The new file's mode is the one asked for, else the old file's, else the default one. A link at the
// path is replaced by the new file, and what it names is not written (nor made, nor read for its mode);
// a replacement asked to follow it writes what the link names, which keeps its mode, and the link keeps
// pointing there.
TEST(Files, AReplacementKeepsTheModeItShouldAndReplacesALinkUnlessAskedToFollowIt) {
    varnel::test::TempHome home;
    const mode_t mask = ::umask(0022);
    struct Case {
        const char* name;
        std::optional<int> oldMode; // none: no file there before
        std::optional<QFileDevice::Permissions> asked;
        int mode;
    };
    const Case cases[] = {
        {"asked, over a wider file", 0644, kOwnerOnlyFile, 0600},
        {"none asked: the old file's", 0640, std::nullopt, 0640},
        {"none asked, no old file: the default", std::nullopt, std::nullopt, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = home.file(QString::fromLatin1(c.name).replace(u' ', u'_'));
        if (c.oldMode) {
            varnel::test::writeFile(path, "old");
            ::chmod(QFile::encodeName(path).constData(), mode_t(*c.oldMode));
        }
        replaceFileContent(path, "new", c.asked);
        EXPECT_EQ(readAll(path), QByteArray("new"));
        EXPECT_EQ(varnel::test::fileMode(path), c.mode);
    }

    using LinkAtPath = FileReplacement::LinkAtPath;
    struct LinkCase {
        const char* name;
        const char* names; // what the link names: "file", "read-only file", "folder" or "nothing"
        LinkAtPath link;
        std::optional<QFileDevice::Permissions> asked;
        int mode; // of the file written
    };
    const LinkCase links[] = {
        {"replaced, over a file", "file", LinkAtPath::replace, kOwnerOnlyFile, 0600},
        {"replaced, none asked: the default, not the mode of what it names", "file", LinkAtPath::replace,
         std::nullopt, 0644},
        {"replaced, over a file that may not be written", "read-only file", LinkAtPath::replace,
         kOwnerOnlyFile, 0600},
        {"replaced, over a folder", "folder", LinkAtPath::replace, kOwnerOnlyFile, 0600},
        {"replaced, over nothing", "nothing", LinkAtPath::replace, kOwnerOnlyFile, 0600},
        {"followed, none asked: what it names keeps its mode", "file", LinkAtPath::follow, std::nullopt,
         0640},
        {"followed to nothing: made there", "nothing", LinkAtPath::follow, kOwnerOnlyFile, 0600},
    };
    for (const LinkCase& c : links) {
        SCOPED_TRACE(c.name);
        const QString folder = home.file(QString::fromLatin1(c.name).replace(u' ', u'_').remove(u':'));
        const QString real = folder + QStringLiteral("/elsewhere/real.json");
        const QString names = QString::fromLatin1(c.names);
        if (names.endsWith(QStringLiteral("file"))) {
            varnel::test::writeFile(real, "old");
            ::chmod(QFile::encodeName(real).constData(), names == QStringLiteral("file") ? 0640 : 0440);
        } else if (names == QStringLiteral("folder")) {
            QDir().mkpath(real);
        } else {
            QDir().mkpath(folder + QStringLiteral("/elsewhere"));
        }
        const QString link = folder + QStringLiteral("/link.json");
        ASSERT_TRUE(QFile::link(real, link));
        replaceFileContent(link, "new", c.asked, c.link);
        if (c.link == LinkAtPath::follow) {
            EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);
            EXPECT_EQ(readAll(real), QByteArray("new"));
            EXPECT_EQ(varnel::test::fileMode(real), c.mode);
        } else {
            EXPECT_FALSE(QFileInfo(link).isSymLink());
            EXPECT_EQ(readAll(link), QByteArray("new"));
            EXPECT_EQ(varnel::test::fileMode(link), c.mode);
            if (names.endsWith(QStringLiteral("file"))) {
                EXPECT_EQ(readAll(real), QByteArray("old"));
            } else {
                EXPECT_EQ(QFileInfo(real).isDir(), names == QStringLiteral("folder"));
                EXPECT_EQ(QDir(folder + QStringLiteral("/elsewhere")).entryList(QDir::Files), QStringList());
            }
        }
    }
    ::umask(mask);
}

// A file of the client's own written whole (the settings, the records, config.yaml, a profile) is
// never written through a link planted at its path, which would replace a file elsewhere, outside the
// home: the link is kept aside and the user told, and the file is written in its place. Where the link
// cannot be moved, nothing is written at all.
TEST(Files, AFileOfTheClientsOwnIsNeverWrittenThroughALink) {
    varnel::test::TempHome home;
    varnel::test::ToldNotices notices;
    const QString outside = home.file(QStringLiteral("elsewhere/precious"));
    varnel::test::writeFile(outside, "theirs");
    const QString path = home.file(QStringLiteral("data/shared_preferences.json"));
    QDir().mkpath(home.file(QStringLiteral("data")));
    ASSERT_TRUE(QFile::link(outside, path));

    safeWriteAsBytes(path, "ours");
    EXPECT_EQ(readAll(outside), QByteArray("theirs"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readAll(path), QByteArray("ours"));
    EXPECT_EQ(QFileInfo(path + QStringLiteral(".not-a-file")).symLinkTarget(), outside);
    EXPECT_TRUE(
        notices.waitFor(QStringLiteral("homeFileKeptAside"), QStringLiteral("shared_preferences.json")));

    // Every name it could be kept under is taken: the write fails, and writes nothing anywhere.
    const QString second = home.file(QStringLiteral("data/config.yaml"));
    ASSERT_TRUE(QFile::link(outside, second));
    varnel::test::writeFile(second + QStringLiteral(".not-a-file"), "kept");
    for (int i = 1; i < 100; ++i) {
        varnel::test::writeFile(second + QStringLiteral(".not-a-file.%1").arg(i), "kept");
    }
    EXPECT_THROW(safeWriteAsBytes(second, "ours"), FileError);
    EXPECT_EQ(readAll(outside), QByteArray("theirs"));
    EXPECT_TRUE(QFileInfo(second).isSymLink());
}
