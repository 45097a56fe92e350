#pragma once
// A loopback port nothing listens on, for a server a test starts a moment later.
//
// The port is drawn from below the kernel's range for outgoing connections. A port the kernel picks
// for a server asked to listen on port 0 comes from that range, and once the probe lets it go, the
// kernel may hand it to an outgoing connection of any process before the test's server binds it; with
// a whole suite running at once, that server then cannot listen. Ports below the range are never given
// to outgoing connections, so only another test drawing the same port at the same moment can take it.

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include <random>

namespace varnel::test {

inline quint16 freePort() {
    int outgoingFrom = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        outgoingFrom = range.readAll().simplified().split(' ').value(0).toInt();
    }
    const int low = 10000;
    if (outgoingFrom > low + 1000) {
        static std::mt19937 random{std::random_device{}()};
        std::uniform_int_distribution<int> pick(low, outgoingFrom - 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            QTcpServer probe;
            if (probe.listen(QHostAddress::LocalHost, quint16(pick(random)))) {
                return probe.serverPort();
            }
        }
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace varnel::test
