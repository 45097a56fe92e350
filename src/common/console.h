#pragma once
// The process's console output, written by a thread of its own. A write to a pipe blocks while the
// pipe is full, and whoever started the client (a launcher, a service manager, a terminal that is
// paused) may read its standard error slowly or not at all: a thread that printed a line itself could
// wait there for good, and the UI thread prints lines (the core's last words as it stops, the exit's
// own). Here the caller only queues the line. The queue is bounded: a line that finds it full is
// dropped and counted, and once the writer gets its turn again a note of how many went missing is
// written where they would have been. Lines keep their order.

#include <QByteArray>
#include <QDeadlineTimer>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace varnel {

class ConsoleWriter {
public:
    // Writes all the bytes, waiting as long as it must; false once nothing can be written any more
    // (the stream closed), and from then on every line is dropped.
    using Sink = std::function<bool(const QByteArray&)>;
    // What may wait at most, in bytes (a longer line is dropped whole).
    static constexpr qsizetype kDefaultCapacity = 1024 * 1024;

    explicit ConsoleWriter(Sink sink, qsizetype capacity = kDefaultCapacity);
    // Waits for its thread, so the sink must return (the process's own writer is never destroyed).
    ~ConsoleWriter();
    ConsoleWriter(const ConsoleWriter&) = delete;
    ConsoleWriter& operator=(const ConsoleWriter&) = delete;

    // Queues the bytes (a whole line with its newline); never waits for the sink.
    void write(QByteArray line);
    // Waits until every line queued before the call has been handed to the sink, at most until the
    // deadline. Answers whether they all were.
    bool drain(QDeadlineTimer deadline);
    // Lines dropped so far because the queue was full or the stream closed.
    quint64 dropped() const;

private:
    struct Entry {
        QByteArray bytes;
        // Lines dropped right after this one, told once it is written.
        quint64 droppedAfter = 0;
    };

    void run();

    Sink m_sink;
    const qsizetype m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_queued;
    std::condition_variable m_written;
    std::deque<Entry> m_queue;
    qsizetype m_queuedBytes = 0;
    // Dropped while the queue was empty (the writer holds the line before them): told before the next.
    quint64 m_droppedBefore = 0;
    quint64 m_dropped = 0;
    // Lines queued, and lines handed to the sink (or given up on), since the start.
    quint64 m_accepted = 0;
    quint64 m_done = 0;
    bool m_closed = false;
    bool m_stopping = false;
    std::thread m_thread;
};

// The process's writer of its standard error (made on first use, never destroyed).
ConsoleWriter& console();

// Qt's messages (every line of the logger, Qt's own warnings) go to console() instead of being written
// by the thread that raised them. The client installs it first thing.
void installConsoleMessageHandler();

} // namespace varnel
