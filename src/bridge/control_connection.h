#pragma once
// One control connection, read on a thread of its own. The socket lives on that thread: its bytes
// are taken off the socket, split into lines and each line decoded there, so the UI thread never
// touches the megabytes of a large reply. The UI thread receives the finished replies in batches and
// hands them on a slice at a time (a bounded number, and at most kReplySlice of work per event) with other
// events in between, so that a burst of thousands of replies (a delay test of a thousand proxies) never holds
// it for long.
//
// Order is kept: replies reach the handler in the order their lines arrived, and the end of the
// input is reported after the last of them. Writes go to the reader thread in the order made.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "bridge/json_decode.h"

class QTcpSocket;
class QThread;

namespace varnel::bridge {

// The most the UI thread spends handing on core replies, or core events, in one event: a budget of
// work, not a wait, so it is not scaled with the other durations.
inline constexpr std::chrono::milliseconds kReplySlice{4};

class ControlReader;
struct ReplyBatch;
struct ReaderMailbox;

class ControlConnection : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(DecodedReply)> reply; // each decoded line, in arrival order
        // The connection's input ended (the peer closed it or went away), after the last reply.
        // Not called for a connection that this side closed (destroyed) first.
        std::function<void()> ended;
        std::function<void(int count, qsizetype limit)> dropped; // lines dropped for their length
    };
    // Whether a getProxies reply with this id is read ahead into its record; asked on the reader
    // thread, so it must be safe to call from there.
    using WantsProxies = std::function<bool(const QString&)>;

    // At most so many replies are handed on in one event, and at most kReplySlice of work.
    static constexpr int kRepliesPerSlice = 256;

    // Takes over a connected socket that has no parent and lives on this thread.
    ControlConnection(QTcpSocket* socket, qsizetype maxLineBytes, WantsProxies wantsProxies,
                      Handlers handlers, QObject* parent = nullptr);
    // Closes the socket and ends the reader thread; nothing is delivered afterwards.
    ~ControlConnection() override;

    // Sends the line followed by a line feed.
    void write(QByteArray line);
    // True once the end of the input was handed on.
    bool inputEnded() const { return m_endDelivered; }
    // Replies received from the reader and not yet handed on.
    std::size_t waiting() const;

private:
    friend class ControlReader;
    void receive(const std::shared_ptr<ReplyBatch>& batch);
    void scheduleDrain();
    void drain();

    Handlers m_handlers;
    QThread* m_thread = nullptr;
    ControlReader* m_reader = nullptr;
    std::shared_ptr<ReaderMailbox> m_mailbox;
    // Batches as the reader made them, handed on from their place (no reply is moved into a queue of
    // this thread's: a burst of events would cost an allocation or so each); m_next is the front
    // batch's next reply.
    std::deque<std::shared_ptr<ReplyBatch>> m_inbox;
    std::size_t m_next = 0;
    bool m_drainScheduled = false;
    bool m_endReceived = false;
    bool m_endDelivered = false;
};

} // namespace varnel::bridge
