#include "net/read_ahead.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

// The one use of Qt's private headers in the client (this file is built on its own for it): which
// thread reads a manager's HTTP answers. No public interface names that thread or runs code in it,
// and without code there nothing can order the bound before the answer is read.
#include <QtNetwork/private/qnetworkaccessmanager_p.h>

namespace varnel {

namespace {

// Qt does not export the private class's type information, so the undefined-behaviour sanitizer's
// check of this downcast (which needs it) cannot link: the cast is the one Qt's own d_func() makes.
#if defined(__clang__)
#define VARNEL_UNCHECKED_DOWNCAST __attribute__((no_sanitize("vptr")))
#else
#define VARNEL_UNCHECKED_DOWNCAST
#endif
VARNEL_UNCHECKED_DOWNCAST QThread* networkThreadOf(QNetworkAccessManager* manager) {
    return manager ? static_cast<QNetworkAccessManagerPrivate*>(QObjectPrivate::get(manager))->thread
                   : nullptr;
}

// A network thread waiting at one start until the bound has been sent after the start. No time limit:
// the wait lasts until the reply's thread next runs its event loop, which never waits for the network
// thread while a reply lives (a manager deletes its replies before it stops its thread), and a reply
// that goes releases its holds. A limit would only let the answer be read unbounded again.
class StartHold {
public:
    void wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_released; });
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
};

} // namespace

// Owned by the reply. Qt's reply emits startHttpRequest() on its own thread when it hands a start to the
// network thread; connected before Qt's own connection (made as each start is prepared), the slot here
// runs just before that hand-over is posted.
class ReadAhead : public QObject {
    Q_OBJECT
public:
    ReadAhead(QNetworkReply* reply, qint64 bytes) : QObject(reply), m_reply(reply), m_bytes(bytes) {
        reply->setReadBufferSize(bytes);
        connect(reply, SIGNAL(startHttpRequest()), this, SLOT(starting()), Qt::DirectConnection);
    }
    // A reply that goes before its bound was sent lets its network thread go on (nothing of it is read
    // any more).
    ~ReadAhead() override {
        for (const auto& hold : m_holds) {
            hold->release();
        }
    }

private slots:
    void starting() {
        auto hold = std::make_shared<StartHold>();
        if (QThread* thread = networkThreadOf(m_reply->manager())) {
            // The network thread takes this before the start that follows it, and waits. Once released,
            // the start and the bound are both queued there, in that order: they are delivered at once,
            // one after the other, before the thread can read a byte of the answer.
            auto* holder = new QObject;
            holder->moveToThread(thread);
            QMetaObject::invokeMethod(
                holder,
                [hold, holder] {
                    hold->wait();
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
                    holder->deleteLater();
                },
                Qt::QueuedConnection);
        }
        m_holds.push_back(hold);
        auto entry = std::prev(m_holds.end());
        // Runs once the start has been handed over (it comes right after this slot).
        QMetaObject::invokeMethod(
            this,
            [this, entry] {
                if (!m_reply->isFinished()) {
                    m_reply->setReadBufferSize(m_bytes);
                }
                (*entry)->release();
                m_holds.erase(entry);
            },
            Qt::QueuedConnection);
    }

private:
    QNetworkReply* m_reply;
    qint64 m_bytes;
    std::list<std::shared_ptr<StartHold>> m_holds;
};

void setReadAhead(QNetworkReply* reply, qint64 bytes) {
    new ReadAhead(reply, bytes);
}

} // namespace varnel

#include "read_ahead.moc"
