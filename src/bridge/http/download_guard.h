#pragma once
// The one bound on what the client downloads. Every body it fetches (profiles and their updates,
// subscriptions, texts from URLs, documents and sources of the service account) goes through a
// DownloadGuard: the body is limited as its bytes arrive, not once it is complete, and the whole
// request has a deadline on top of any limit on idle time, so neither an endless body nor one that
// trickles a byte now and then can hold memory or a caller. Of a failing answer (status 400 or more)
// only the start is read (kMaxFailureBodyBytes, failure_reason.h): the client tells a line of it at most.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <utility>

#include "bridge/http/failure_reason.h"
#include "common/timings.h"

class QNetworkReply;

namespace varnel {

// The largest body the client accepts from a download (the catalogue's downloadTooLarge names it).
inline constexpr qint64 kMaxDownloadBytes = 32 * 1024 * 1024;

struct DownloadBounds {
    qint64 maxBytes = kMaxDownloadBytes;
    // The whole request, from sending to the last byte; 0: none.
    Millis deadline{0};
    // Nothing sent or received for this long; 0: none (the caller keeps its own idle limits).
    Millis stall{0};
    // The guard reads the body as it arrives (takeBody) and the network stack holds only a small
    // buffer ahead of it (setReadAhead: the request must start from the event loop, as one sent with
    // a body does): what the client holds never runs far past the limit, however fast the bytes come.
    // Off: the caller reads the reply itself.
    bool collect = true;
    // A failing answer (status 400 or more) is read only this far, and the reply then ended: all the
    // client tells of one is its status and a line of its body. Applies to a collected body.
    qint64 failureBytes = kMaxFailureBodyBytes;
};

enum class DownloadStop { none, tooLarge, deadline, stalled };

// Owned by the reply it watches; aborts it at the first bound passed and remembers which.
class DownloadGuard : public QObject {
public:
    static DownloadGuard* watch(QNetworkReply* reply, DownloadBounds bounds);

    DownloadStop stopped() const { return m_stopped; }
    const DownloadBounds& bounds() const { return m_bounds; }
    // The body read so far (all of it once the reply has finished; of a failing answer, at most
    // failureBytes, the reply ended there without a stop: it still counts, by its status); empty after
    // a stop.
    QByteArray takeBody() { return std::exchange(m_body, {}); }

private:
    DownloadGuard(QNetworkReply* reply, DownloadBounds bounds);
    void stop(DownloadStop why);
    void progressed();
    void checkSize(qint64 received, qint64 announced);
    void collectAvailable();
    void collectFailure();

    QNetworkReply* m_reply;
    DownloadBounds m_bounds;
    QTimer m_deadline;
    QTimer m_stall;
    DownloadStop m_stopped = DownloadStop::none;
    bool m_failing = false; // the answer's status is 400 or more
    QByteArray m_body;
};

// The text shown for a stopped download, in the user's language; empty for none.
QString downloadStopText(DownloadStop why);

} // namespace varnel
