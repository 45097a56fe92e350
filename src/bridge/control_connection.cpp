#include "bridge/control_connection.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <chrono>
#include <vector>

#include "bridge/line_splitter.h"

namespace varnel::bridge {

// What the reader thread hands over in one go.
struct ReplyBatch {
    std::vector<DecodedReply> replies;
    int dropped = 0; // lines dropped for their length since the previous batch
    qsizetype limit = 0;
    bool ended = false; // the input ended after these replies
};

// The link from the reader thread back to its connection. The connection clears `owner` (under the
// lock) before it goes, so the reader never posts to an object that is being destroyed.
struct ReaderMailbox {
    QMutex mutex;
    ControlConnection* owner = nullptr;
    std::atomic<bool> stopping{false};
};

// Lives on the reader thread with the socket as its child.
class ControlReader : public QObject {
public:
    // So many replies at most go into one batch: the UI thread gets the first ones of a long burst
    // while the rest is still being decoded.
    static constexpr std::size_t kBatchReplies = 256;

    ControlReader(QTcpSocket* socket, qsizetype maxLineBytes, ControlConnection::WantsProxies wants,
                  std::shared_ptr<ReaderMailbox> mailbox)
        : m_socket(socket)
        , m_splitter(maxLineBytes)
        , m_wants(std::move(wants))
        , m_mailbox(std::move(mailbox)) {}

    void start() {
        m_socket->setParent(this);
        // The socket holds at most this much before it is read here, so that its buffer is reused
        // rather than made afresh for the megabytes that arrive each second with the connections.
        m_socket->setReadBufferSize(kReadBytes);
        connect(m_socket, &QTcpSocket::readyRead, this, &ControlReader::readAvailable);
        connect(m_socket, &QTcpSocket::disconnected, this, &ControlReader::finish);
        // Bytes that came before the socket changed threads, or an end that did.
        readAvailable();
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            finish();
        }
    }

    void write(const QByteArray& line) {
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            m_socket->write(line);
        }
    }

    // This side closes: nothing more is read or reported.
    void stop() {
        m_finished = true;
        m_socket->disconnect(this);
        m_socket->abort();
    }

private:
    void readAvailable() {
        if (m_finished) {
            return;
        }
        // Read into one buffer kept for good: a new one for every read (tens of megabytes a second
        // under load) cost a page fault for each 4 KB written.
        while (m_socket->bytesAvailable() > 0 && !m_mailbox->stopping.load(std::memory_order_relaxed)) {
            const qint64 n = m_socket->read(m_readBuffer.data(), m_readBuffer.size());
            if (n <= 0) {
                break;
            }
            feed(QByteArrayView(m_readBuffer.constData(), n));
        }
        post(false);
    }

    void finish() {
        if (m_finished) {
            return;
        }
        // Lines still buffered in the socket are handed on before the end.
        while (m_socket->bytesAvailable() > 0) {
            const qint64 n = m_socket->read(m_readBuffer.data(), m_readBuffer.size());
            if (n <= 0) {
                break;
            }
            feed(QByteArrayView(m_readBuffer.constData(), n));
        }
        if (auto rest = m_splitter.finish()) {
            decode(*rest);
        }
        m_finished = true;
        post(true);
    }

    void feed(QByteArrayView chunk) {
        QList<QByteArray> lines = m_splitter.feed(chunk);
        for (QByteArray& line : lines) {
            if (m_mailbox->stopping.load(std::memory_order_relaxed)) {
                return;
            }
            decode(line);
            // The line's bytes go now, not with the whole chunk's list.
            line = QByteArray();
            if (m_batch.replies.size() >= kBatchReplies) {
                post(false);
            }
        }
    }

    // Any failure drops this line only. Malformed UTF-8 is refused by the reader wherever it stands:
    // outside texts no byte above 0x7F is valid JSON.
    void decode(const QByteArray& raw) {
        const std::string_view line =
            trimLine(std::string_view(raw.constData(), static_cast<size_t>(raw.size())));
        try {
            m_batch.replies.push_back(decodeReply(line, m_wants));
        } catch (const std::exception&) {
            return;
        }
        DecodedReply& reply = m_batch.replies.back();
        if (reply.result.isEvent()) {
            // The event takes its data over; what is left of the line's tree is freed here. One that
            // cannot be read leaves a reply whose data is null, which the receiver drops as an event
            // it cannot read.
            try {
                reply.event = CoreEvent::fromJson(std::move(reply.result.data).take());
                if (reply.event->type == CoreEventType::request) {
                    // One that cannot be read is dropped here, as the receiver would drop it.
                    std::optional<CoreEvent> event = std::exchange(reply.event, std::nullopt);
                    reply.request = TrackerInfo::fromJson(event->data.json());
                }
            } catch (const std::exception&) {
            }
            reply.result.data = JsonValue();
        }
    }

    void post(bool ended) {
        const int dropped = m_splitter.takeDropped();
        if (m_batch.replies.empty() && dropped == 0 && !ended) {
            return;
        }
        auto batch = std::make_shared<ReplyBatch>(std::move(m_batch));
        m_batch = ReplyBatch();
        batch->dropped = dropped;
        batch->limit = m_splitter.maxLineBytes();
        batch->ended = ended;
        QMutexLocker lock(&m_mailbox->mutex);
        if (ControlConnection* owner = m_mailbox->owner) {
            QMetaObject::invokeMethod(
                owner, [owner, batch] { owner->receive(batch); }, Qt::QueuedConnection);
        }
    }

    static constexpr qsizetype kReadBytes = 256 * 1024;

    QTcpSocket* m_socket;
    QByteArray m_readBuffer{kReadBytes, Qt::Uninitialized};
    LineSplitter m_splitter;
    ControlConnection::WantsProxies m_wants;
    std::shared_ptr<ReaderMailbox> m_mailbox;
    ReplyBatch m_batch;
    bool m_finished = false;
};

ControlConnection::ControlConnection(QTcpSocket* socket, qsizetype maxLineBytes, WantsProxies wantsProxies,
                                     Handlers handlers, QObject* parent)
    : QObject(parent), m_handlers(std::move(handlers)), m_mailbox(std::make_shared<ReaderMailbox>()) {
    m_mailbox->owner = this;
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("core control"));
    socket->setParent(nullptr);
    m_reader = new ControlReader(socket, maxLineBytes, std::move(wantsProxies), m_mailbox);
    socket->moveToThread(m_thread);
    m_reader->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(
        m_reader, [reader = m_reader] { reader->start(); }, Qt::QueuedConnection);
}

ControlConnection::~ControlConnection() {
    {
        QMutexLocker lock(&m_mailbox->mutex);
        m_mailbox->owner = nullptr;
    }
    m_mailbox->stopping.store(true);
    // Waits for the reader to let go of the socket: when this returns the connection is closed. A
    // line being decoded is the longest this can take; the reader stops between lines.
    QMetaObject::invokeMethod(
        m_reader,
        [reader = m_reader] {
            reader->stop();
            delete reader;
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void ControlConnection::write(QByteArray line) {
    line.append('\n');
    QMetaObject::invokeMethod(
        m_reader, [reader = m_reader, line = std::move(line)] { reader->write(line); }, Qt::QueuedConnection);
}

std::size_t ControlConnection::waiting() const {
    std::size_t count = 0;
    for (const auto& batch : m_inbox) {
        count += batch->replies.size();
    }
    return count - m_next;
}

void ControlConnection::receive(const std::shared_ptr<ReplyBatch>& batch) {
    if (!batch->replies.empty()) {
        m_inbox.push_back(batch);
    }
    if (batch->dropped > 0 && m_handlers.dropped) {
        m_handlers.dropped(batch->dropped, batch->limit);
    }
    m_endReceived = m_endReceived || batch->ended;
    // Handed on from an event of its own: batches that queued up while the UI thread was busy only
    // join the inbox, and input events get their turn between the slices.
    scheduleDrain();
}

void ControlConnection::scheduleDrain() {
    if (!m_drainScheduled) {
        m_drainScheduled = true;
        QMetaObject::invokeMethod(this, &ControlConnection::drain, Qt::QueuedConnection);
    }
}

void ControlConnection::drain() {
    m_drainScheduled = false;
    QPointer<ControlConnection> self(this);
    QElapsedTimer clock;
    clock.start();
    const qint64 budget = std::chrono::nanoseconds(kReplySlice).count();
    int handed = 0;
    while (!m_inbox.empty()) {
        if (m_next == m_inbox.front()->replies.size()) {
            m_inbox.pop_front();
            m_next = 0;
            continue;
        }
        if (handed++ == kRepliesPerSlice || clock.nsecsElapsed() >= budget) {
            scheduleDrain();
            return;
        }
        // The batch stays with the inbox while its reply is handled: the handler may end up here again.
        const std::shared_ptr<ReplyBatch> batch = m_inbox.front();
        DecodedReply reply = std::move(batch->replies[m_next++]);
        m_handlers.reply(std::move(reply));
        if (!self) {
            return;
        }
    }
    if (m_endReceived && !m_endDelivered) {
        m_endDelivered = true;
        m_handlers.ended();
    }
}

} // namespace varnel::bridge
