#pragma once
// Helpers shared by the test binaries: a temporary home, waiting on the real event loop,
// running coroutines to completion and scaling the process-wide timings.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "common/timings.h"
#include "test_paths.h"

// 1 in a build with AddressSanitizer (scripts/sanitize.sh): its allocator and shadow memory change
// what a process's memory figures and limits look like, which a few tests measure.
#if defined(__SANITIZE_ADDRESS__)
#define VARNEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEL_ASAN 1
#endif
#endif
#ifndef VARNEL_ASAN
#define VARNEL_ASAN 0
#endif

// Readable QString values in GoogleTest messages (found by argument-dependent lookup).
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace varnel::test {

// A fresh home folder for the test: HOME and the XDG folders point into it until destruction.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.filePath(relative); }

private:
    // A short name in the process's own temporary folder (private_temp.h): tests bind sockets inside
    // the home, whose paths must fit a socket address.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/home-XXXXXX")};
    QByteArray m_oldHome, m_oldConfig, m_oldData, m_oldCache, m_oldRuntime;
};

// Blocks until the process's disk jobs and file writer have nothing queued or running: a folder a test
// made goes only after what the test asked to be written in it has landed (a write still queued would
// make the removed folder again and leave it behind). TempHome does it as it goes.
void settleDiskWork();

// How many times longer this build's waits are than the everyday build's: a build whose tests run
// several times slower (the sanitizer build) gives its CTest entries that much more time
// (VARNEL_TEST_TIMEOUT_SCALE), and the tests' own limits stretch alike. 1 in the everyday build.
int waitScale();
// A limit on a wait, given as the everyday build needs it, as this build needs it.
std::chrono::milliseconds scaledWait(std::chrono::milliseconds limit);

// Runs the event loop until pred() holds or the time is up; returns pred()'s last value. The limit is
// the everyday build's: it is stretched by waitScale(), as every limit below is.
bool waitUntil(const std::function<bool()>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs the event loop for the given time.
void spin(std::chrono::milliseconds duration);

// The notices told to the user (tellUser) while it lives, in the order they came: it stands in for
// the controller, which shows them. A run tells each notice once, so each case of a test gives its
// file a name of its own.
class ToldNotices {
public:
    ToldNotices();
    ~ToldNotices();
    ToldNotices(const ToldNotices&) = delete;
    ToldNotices& operator=(const ToldNotices&) = delete;

    // Waits until the notice with this key and label has been told.
    bool waitFor(const QString& key, const QString& label);
    // Every notice told so far, as "<key> <label>".
    QStringList told() const;

private:
    std::shared_ptr<QStringList> m_told; // the sink holds it too: a late delivery finds it alive
};

// Shrinks (or restores) every duration of the process-wide timings for the life of the object.
class ScopedTimings {
public:
    explicit ScopedTimings(double factor);
    explicit ScopedTimings(const Timings& replacement);
    ~ScopedTimings();
    Timings& get() { return varnel::timings(); }

private:
    Timings m_saved;
};

QByteArray readFixture(const QString& relative);

// The file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString& path);
// Every file below dir with its bytes, by its path relative to dir.
QMap<QString, QByteArray> filesWithBytesBelow(const QString& dir);
// The file's mode bits (0644, ...), of a link itself; -1 when it does not exist.
int fileMode(const QString& path);
// Every file and folder below root that another local user could read or enter or write (any
// group or other bit), as "<relative path> <mode>", sorted; skip leaves out names that hold nothing
// private.
QStringList readableByOthers(const QString& root, const std::function<bool(const QString&)>& skip = {});
// Writes the bytes, creating missing folders; fails the test when the file cannot be opened.
void writeFile(const QString& path, const QByteArray& bytes);
// The process's peak resident memory (VmHWM) in bytes; -1 when it cannot be read.
qint64 peakMemoryOf(qint64 pid);
// Copies the client's home folder to `to` (a new folder) as a process that ended at this moment
// leaves it on disk: but the database's shared-memory index, which SQLite makes again.
void copyHome(const QString& from, const QString& to);
QString fixturePath(const QString& relative);

// The process's file-size limit lowered to `bytes` while it lives: a write past that offset of any
// regular file fails with EFBIG, the way one fails on a full disk (SIGXFSZ, whose default would end
// the process, is ignored meanwhile). It holds for the whole process: a test that cannot keep every
// other file write out of its scope runs it in a child process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return m_limited; }

private:
    bool m_limited = false;
    unsigned long long m_oldLimit = 0;
    void (*m_oldHandler)(int) = nullptr;
};

// A folder where a write of more than `bytes` fails the way it does on a full disk. When the test may
// mount file systems, a tmpfs of that size is mounted on the folder (files written there before are
// hidden until the end); otherwise the process's file-size limit is lowered to `bytes` (FileSizeLimit),
// so a larger write fails anywhere with EFBIG. Either way it is undone at destruction.
class FullDisk {
public:
    FullDisk(const QString& folder, qint64 bytes);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool mounted() const { return m_mounted; }

private:
    QString m_folder;
    bool m_mounted = false;
    std::unique_ptr<FileSizeLimit> m_limit;
};

// A task that outlived its wait must not outlive the test: its frame refers to what the test and its
// rig own, which go right after. It is let run to its end (it usually ends soon after a limit of its
// own); one still running after a further grace stops the binary here, rather than resuming later
// into freed objects.
void finishOverrunTask(const std::function<bool()>& done);

namespace detail {
template <typename T> struct TaskOutcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};
} // namespace detail

// Drives a coroutine to its end on the event loop. A thrown exception fails the test instead of
// hanging (QCoro::waitFor never returns when the task throws).
template <typename T>
std::optional<T> runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto outcome = std::make_shared<detail::TaskOutcome<T>>();
    auto wrapper = [](QCoro::Task<T> t, std::shared_ptr<detail::TaskOutcome<T>> out) -> QCoro::Task<void> {
        try {
            out->value.emplace(co_await std::move(t));
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    }(std::move(task), outcome);
    const bool finished = waitUntil([&] { return outcome->done; }, timeout);
    if (!finished) {
        ADD_FAILURE() << "task did not finish in time";
        finishOverrunTask([&] { return outcome->done; });
        return std::nullopt;
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    return std::move(outcome->value);
}

inline bool runTask(QCoro::Task<void> task, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto inner = [](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task));
    return runTask<bool>(std::move(inner), timeout).value_or(false);
}

} // namespace varnel::test
