#pragma once
// How far the network stack may read a reply's body ahead of the code that takes it in.
//
// Qt 6.4 reads HTTP answers in a network thread of its own and hands them to the reply's thread as
// they come. QNetworkReply::setReadBufferSize reaches that thread only as a queued call, which it
// ignores until the request has started there; a request starts there afresh, without the bound, at
// each redirect; and the start is handed over without waiting, so a busy caller (the UI thread while it
// draws) lets the network thread connect and read the whole answer it can get before the bound
// arrives: hundreds of megabytes of an endless body on loopback. setReadAhead keeps the bound at every
// start instead: the network thread waits at each start until the bound is on its way behind the start.

#include <QtGlobal>

class QNetworkReply;

namespace varnel {

// Sets the read-ahead of `reply` and keeps it through every start of its request, the first and one
// per redirect. The request must start from the event loop, as one with a body does (a body-less GET
// from QNetworkAccessManager::get starts inside that call, before this can be set): send it with
// sendCustomRequest and a (possibly empty) QByteArray body.
void setReadAhead(QNetworkReply* reply, qint64 bytes);

} // namespace varnel
