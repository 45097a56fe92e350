#pragma once
// Opening the outbound side of a connection: direct, or through an HTTP or SOCKS5 upstream with
// Qt's socket proxy support. Only loopback addresses are ever dialled: the stand-in core runs in
// test and development setups, where nothing may leave the machine.

#include "runtime.h"

#include <QObject>
#include <QTcpSocket>

#include <functional>
#include <string>

namespace varnel::standin {

class Tracker;

// What the sessions and delay tests need of the core.
class CoreContext {
public:
    virtual ~CoreContext() = default;
    virtual const Runtime& runtime() const = 0;
    virtual Tracker& tracker() = 0;
    virtual void log(LogLevel level, const QString& text) = 0;
};

struct DialResult {
    QTcpSocket* socket = nullptr; // connecting; owned by the given parent
    QString error;                // set when nothing could be dialled
    QHostAddress address;         // the address dialled (the destination's for direct, the upstream's else)
};

// Starts the connection of a route to host:port. With tls the socket is a QSslSocket that starts its
// handshake once connected (peer name = host).
DialResult dial(const Runtime& runtime, const Route& route, const QString& host, quint16 port,
                QObject* parent, bool tls = false);

} // namespace varnel::standin
