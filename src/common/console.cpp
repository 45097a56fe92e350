#include "common/console.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include "common/timings.h"

namespace varnel {

namespace {

// One call of the sink takes at most about this much, so a slow stream still frees the queue steadily.
constexpr qsizetype kBatchBytes = 64 * 1024;

QByteArray droppedNote(quint64 count) {
    return QStringLiteral("[APP] %1 lines of output dropped: standard error was not taking them\n")
        .arg(count)
        .toUtf8();
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
#ifdef Q_OS_WIN
        const int chunk = static_cast<int>(std::min<qsizetype>(left, 1 << 30));
        const int written = ::_write(fd, data, static_cast<unsigned>(chunk));
#else
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
#endif
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
#ifndef Q_OS_WIN
            // The file description is shared with whoever started us, who may have made it
            // non-blocking: wait here, on the writer's thread, until the stream takes more.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd ready{fd, POLLOUT, 0};
                if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) {
                    continue;
                }
            }
#endif
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

void toConsole(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    line += '\n';
    console().write(std::move(line));
    if (type == QtFatalMsg) {
        // The process aborts right after this: its reason goes out first while the stream takes it.
        console().drain(QDeadlineTimer(timings().consoleDrain));
    }
}

} // namespace

ConsoleWriter::ConsoleWriter(Sink sink, qsizetype capacity)
    : m_sink(std::move(sink)), m_capacity(capacity), m_thread([this] { run(); }) {}

ConsoleWriter::~ConsoleWriter() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_queued.notify_all();
    m_thread.join();
}

void ConsoleWriter::write(QByteArray line) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed) {
            ++m_dropped;
            return;
        }
        if (m_queuedBytes + line.size() > m_capacity) {
            ++m_dropped;
            // The gap is told where it is: after the last line waiting, or before the next one.
            if (m_queue.empty()) {
                ++m_droppedBefore;
            } else {
                ++m_queue.back().droppedAfter;
            }
            return;
        }
        m_queuedBytes += line.size();
        m_queue.push_back(Entry{std::move(line)});
        ++m_accepted;
    }
    m_queued.notify_one();
}

bool ConsoleWriter::drain(QDeadlineTimer deadline) {
    std::unique_lock lock(m_mutex);
    const quint64 target = m_accepted;
    while (m_done < target) {
        if (deadline.isForever()) {
            m_written.wait(lock);
            continue;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        m_written.wait_for(lock, deadline.remainingTimeAsDuration());
    }
    return true;
}

quint64 ConsoleWriter::dropped() const {
    const std::lock_guard lock(m_mutex);
    return m_dropped;
}

void ConsoleWriter::run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_queued.wait(lock, [this] { return m_stopping || !m_queue.empty() || m_droppedBefore > 0; });
        if (m_queue.empty() && m_droppedBefore == 0) {
            return; // stopping, and nothing is left
        }
        QByteArray batch;
        quint64 lines = 0;
        if (m_droppedBefore > 0) {
            batch = droppedNote(m_droppedBefore);
            m_droppedBefore = 0;
        }
        while (!m_queue.empty() && (lines == 0 || batch.size() < kBatchBytes)) {
            Entry entry = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedBytes -= entry.bytes.size();
            batch += entry.bytes;
            if (entry.droppedAfter > 0) {
                batch += droppedNote(entry.droppedAfter);
            }
            ++lines;
        }
        lock.unlock();
        const bool written = m_sink(batch);
        lock.lock();
        m_done += lines;
        if (!written) {
            m_closed = true;
            m_dropped += lines + m_queue.size();
            m_done += m_queue.size();
            m_queue.clear();
            m_queuedBytes = 0;
            m_droppedBefore = 0;
        }
        m_written.notify_all();
    }
}

ConsoleWriter& console() {
    static auto* writer = new ConsoleWriter([](const QByteArray& bytes) { return writeAll(2, bytes); });
    return *writer;
}

void installConsoleMessageHandler() {
#ifdef Q_OS_WIN
    // A windowed process started without a console has no standard error to write to (-2: none was
    // ever attached): Qt's own handler then hands the lines to the debugger, which never blocks.
    const intptr_t handle = ::_get_osfhandle(2);
    if (handle == -1 || handle == -2) {
        return;
    }
#endif
    qInstallMessageHandler(&toConsole);
}

} // namespace varnel
