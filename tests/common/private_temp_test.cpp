// The tests' own temporary folders: each test process works in one named after it, and what a killed
// one left goes at the next start of a test process.

#include "private_temp.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace varnel::test;

TEST(TestTempFolders, ThisProcessWorksInItsOwnFolder) {
    const QFileInfo temp(QDir::tempPath());
    EXPECT_EQ(temp.fileName().toStdString(), testTempFolderName(::getpid(), processStartTicks(::getpid())));
    EXPECT_EQ(fileMode(temp.filePath()), 0700);
}

// CTest ends a test process past its limit with SIGKILL, which runs no destructor: its folder stays
// until a later test process starts. Then only the folders of this user's test processes that no
// longer run go, whatever they hold; a process that runs keeps its folder, even when another process
// had the same id before.
TEST(TestTempFolders, AKilledProcesssFolderGoesAtTheNextStartAndNothingElse) {
    TempHome home;
    const QString root = home.file(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(root));
    const QString outside = home.file(QStringLiteral("outside.txt"));
    writeFile(outside, "kept");

    // A test process that is killed while its folder holds a folder closed to its owner, a link to a
    // file outside and a file.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(root));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const PrivateTempRoot temp;
        const std::string closed = temp.path() + "/home/closed";
        ::mkdir((temp.path() + "/home").c_str(), 0700);
        ::mkdir(closed.c_str(), 0700);
        ::close(::open((closed + "/file").c_str(), O_CREAT | O_WRONLY, 0600));
        ::chmod(closed.c_str(), 0);
        ::symlink(QFile::encodeName(outside).constData(), (temp.path() + "/home/link").c_str());
        ::raise(SIGKILL);
        ::_exit(1);
    }
    qputenv("TMPDIR", savedTemp);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const QStringList left = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
    const QString killedFolder = root + "/" + left.first();
    ASSERT_TRUE(QFileInfo::exists(killedFolder + "/home/link"));
    // As root, a small disk a test mounted in its home (FullDisk) stays mounted when the test is
    // killed: the sweep detaches it before the folder goes.
    const QString disk = killedFolder + "/home/disk";
    const bool mounted =
        ::geteuid() == 0 && QDir().mkpath(disk) &&
        ::mount("varnel-test", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") == 0;
    if (mounted) {
        writeFile(disk + "/on-the-disk", "x");
    }

    const pid_t self = ::getpid();
    const unsigned long long started = processStartTicks(self);
    const auto plant = [&](const std::string& name) {
        EXPECT_TRUE(QDir().mkpath(root + "/" + QString::fromStdString(name))) << name;
        return QString::fromStdString(name);
    };
    const QString running = plant(testTempFolderName(self, started));
    const QString idTakenSince = plant(testTempFolderName(self, started + 1));
    QStringList kept{running, plant("vtest-12x-5"), plant("vtest-7"), plant("varnel-4242-abcdef"),
                     plant("other")};
    // A link with a gone process's name: neither followed nor removed.
    const QString link = QString::fromStdString(testTempFolderName(child, 1));
    ASSERT_EQ(::symlink(QFile::encodeName(home.path()).constData(),
                        QFile::encodeName(root + "/" + link).constData()),
              0);
    kept.append(link);
    if (::geteuid() == 0) {
        const QString others = plant(testTempFolderName(child, 2));
        ASSERT_EQ(::chown(QFile::encodeName(root + "/" + others).constData(), 65534, 65534), 0);
        kept.append(others);
    }

    EXPECT_EQ(sweepGoneTestFolders(root.toStdString()), 2);
    QStringList after = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    after.sort();
    kept.sort();
    EXPECT_EQ(after, kept);
    EXPECT_FALSE(after.contains(idTakenSince));
    EXPECT_EQ(fileBytes(outside), QByteArray("kept"));
    if (mounted) {
        EXPECT_FALSE(fileBytes("/proc/self/mountinfo").contains(QFile::encodeName(disk)));
    }
}
