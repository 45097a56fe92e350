/*
 * Implements the helpers that give a test its own surroundings and let it wait for asynchronous
 * work. The classes change state of the whole process (environment, timings, notice sink,
 * file-size limit, a mount) in their constructors and undo it in their destructors, so nested ones
 * have to end in reverse order. Waits for a condition go through waitUntil(), which runs the event
 * loop on the calling thread and stretches its limit by waitScale(); settleDiskWork() blocks
 * without running the loop. Most problems are reported as GoogleTest failures, while a task that
 * never ends aborts the binary.
 */
#include "test_support.h"

#include "common/disk_work.h"
#include "common/ordered_file_writer.h"
#include "common/user_notices.h"
#include "varnel_wait_scale.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::test {

namespace {
QByteArray swapEnv(const char* name, const QByteArray& value) {
    QByteArray old = qgetenv(name);
    qputenv(name, value);
    return old;
}
void restoreEnv(const char* name, const QByteArray& value) {
    // qgetenv() gives a null array for a variable that was not set, so null means unset here. One
    // that was set but empty is not null and is put back as empty.
    if (value.isNull()) {
        qunsetenv(name);
    } else {
        qputenv(name, value);
    }
}
} // namespace

TempHome::TempHome() {
    const QString base = m_dir.path();
    for (const char* sub : {"config", "data", "cache", "runtime"}) {
        QDir(base).mkpath(QString::fromLatin1(sub));
    }
    // The XDG rules want the runtime folder open to its owner alone, whatever the umask gave it.
    QFile::setPermissions(base + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_oldHome = swapEnv("HOME", base.toUtf8());
    m_oldConfig = swapEnv("XDG_CONFIG_HOME", (base + "/config").toUtf8());
    m_oldData = swapEnv("XDG_DATA_HOME", (base + "/data").toUtf8());
    m_oldCache = swapEnv("XDG_CACHE_HOME", (base + "/cache").toUtf8());
    m_oldRuntime = swapEnv("XDG_RUNTIME_DIR", (base + "/runtime").toUtf8());
}

TempHome::~TempHome() {
    // Comes first: the folder still exists, since m_dir is destroyed only after this body, and a
    // late job that reads the environment still finds the temporary home there.
    settleDiskWork();
    restoreEnv("HOME", m_oldHome);
    restoreEnv("XDG_CONFIG_HOME", m_oldConfig);
    restoreEnv("XDG_DATA_HOME", m_oldData);
    restoreEnv("XDG_CACHE_HOME", m_oldCache);
    restoreEnv("XDG_RUNTIME_DIR", m_oldRuntime);
}

int waitScale() {
    return VARNEL_WAIT_SCALE;
}

std::chrono::milliseconds scaledWait(std::chrono::milliseconds limit) {
    return limit * waitScale();
}

void settleDiskWork() {
    const std::chrono::milliseconds wait = scaledWait(std::chrono::seconds(60));
    const QDeadlineTimer limit(wait);
    // Both waits share one deadline, so the file writer gets only the time the disk jobs left. If
    // the disk jobs run out of time, the writer is not waited for at all.
    if (!varnel::diskWork().waitUntilIdle(limit) || !varnel::fileWriter().waitUntilIdle(limit)) {
        ADD_FAILURE() << "a disk job or write of the test's was still running "
                      << std::chrono::duration_cast<std::chrono::seconds>(wait).count()
                      << " s after it ended";
    }
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const std::chrono::milliseconds limit = scaledWait(timeout);
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() >= limit.count()) {
            // The condition is asked once more because it may have come true since the loop's
            // test. The time is checked only between rounds, so a slow event handler can carry the
            // wait past its limit.
            return pred();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() alone does not reliably carry out deleteLater() when no event loop is
        // running, so those deletions are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void finishOverrunTask(const std::function<bool()>& done) {
    constexpr std::chrono::seconds grace(30);
    if (waitUntil(done, grace)) {
        return;
    }
    // waitUntil() has already stretched the grace, so the message multiplies it too: with a scale
    // of 4 it says 120 s.
    std::fprintf(stderr, "a task was still running %lld s after its wait ran out; stopping here\n",
                 static_cast<long long>(grace.count() * waitScale()));
    std::fflush(stderr);
    std::abort();
}

ToldNotices::ToldNotices() : m_told(std::make_shared<QStringList>()) {
    setUserNoticeSink(
        [told = m_told](const UserNotice& notice) { told->append(notice.key + u' ' + notice.label); });
}

ToldNotices::~ToldNotices() {
    // Leaves no sink at all; one that was set before this object is not brought back.
    setUserNoticeSink({});
}

bool ToldNotices::waitFor(const QString& key, const QString& label) {
    // Compares whole entries, in the "<key> <label>" form the sink stores, so part of a label does
    // not match.
    return waitUntil([&] { return m_told->contains(key + u' ' + label); });
}

QStringList ToldNotices::told() const {
    return *m_told;
}

// Unlike waitUntil(), this neither stretches the time by waitScale() nor sends deferred deletions
// itself.
void spin(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

ScopedTimings::ScopedTimings(double factor) : m_saved(varnel::timings()) {
    // Scales the values in force now, so an object nested in another scales what is already
    // scaled.
    varnel::timings() = m_saved.scaled(factor);
}

ScopedTimings::ScopedTimings(const Timings& replacement) : m_saved(varnel::timings()) {
    varnel::timings() = replacement;
}

ScopedTimings::~ScopedTimings() {
    varnel::timings() = m_saved;
}

QString fixturePath(const QString& relative) {
    return QStringLiteral(VARNEL_FIXTURES_DIR "/") + relative;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QMap<QString, QByteArray> filesWithBytesBelow(const QString& dir) {
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A file that cannot be opened appears with empty bytes, just like an empty file. Linked
        // folders are not entered.
        files.insert(QDir(dir).relativeFilePath(path), fileBytes(path));
    }
    return files;
}

int fileMode(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return static_cast<int>(info.st_mode & 07777);
}

qint64 peakMemoryOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // For "VmHWM: 5120 kB" the six characters of the label are dropped, the first word is
            // 5120, and the result is 5120 * 1024 = 5242880 bytes.
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    return -1;
}

QStringList readableByOthers(const QString& root, const std::function<bool(const QString&)>& skip) {
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        const int mode = fileMode(path);
        // Links are left out because Linux shows them as 0777 whatever they point to. A file of
        // mode 0644 is listed, as 0644 & 0077 is 0044; one of mode 0600 is not.
        if (!QFileInfo(path).isSymLink() && (mode & 0077) != 0 && !(skip && skip(relative))) {
            found.append(QStringLiteral("%1 %2").arg(relative).arg(mode, 4, 8, QLatin1Char('0')));
        }
    }
    found.sort();
    return found;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT leaves only this function; the calling test runs on unless it checks for the
    // failure itself.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

FileSizeLimit::FileSizeLimit(qint64 bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_oldLimit = limit.rlim_cur;
    // Past the limit the kernel also sends SIGXFSZ, whose default would end the test binary.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    m_limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    EXPECT_TRUE(m_limited) << "the file-size limit cannot be lowered";
}

FileSizeLimit::~FileSizeLimit() {
    if (m_limited) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(m_oldLimit);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Put back after the limit, so that no write in between can meet the low limit with the
    // signal's default action.
    std::signal(SIGXFSZ, m_oldHandler);
}

void copyHome(const QString& from, const QString& to) {
    std::error_code error;
    // With an error code the copy does not throw on a file system error; it stops and leaves what
    // it had copied so far.
    std::filesystem::copy(from.toStdString(), to.toStdString(), std::filesystem::copy_options::recursive,
                          error);
    EXPECT_FALSE(error) << error.message();
    QFile::remove(to + QStringLiteral("/database.sqlite-shm"));
}

FullDisk::FullDisk(const QString& folder, qint64 bytes) : m_folder(folder) {
    QDir().mkpath(folder);
    const QByteArray where = QFile::encodeName(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    // Even root may be refused a mount, as in many containers, and then the limit below is used.
    if (::geteuid() == 0 &&
        ::mount("varnel-test", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0) {
        m_mounted = true;
        return;
    }
    // This limit counts for each file, while the tmpfs counts all its files together: two files of
    // 60 kB overrun a tmpfs of 100 kB, but both fit under a limit of 100 kB.
    m_limit = std::make_unique<FileSizeLimit>(bytes);
}

FullDisk::~FullDisk() {
    // MNT_DETACH takes the mount off the folder even while a file in it is open, where a plain
    // unmount would fail as busy.
    if (m_mounted) {
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
}

QByteArray readFixture(const QString& relative) {
    QFile f(fixturePath(relative));
    if (!f.open(QIODevice::ReadOnly)) {
        // The failure does not stop the test, which goes on with empty bytes.
        ADD_FAILURE() << "missing fixture " << relative.toStdString();
        return {};
    }
    return f.readAll();
}

} // namespace varnel::test
