#pragma once
// The control connection back to the client: one JSON object per line, requests in, replies and
// events out, with the misbehaviour switches the client's bridge tests use.

#include "core.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpSocket>

#include <set>
#include <string>
#include <vector>

namespace varnel::standin {

// Read from the environment at start.
struct Switches {
    int replyDelayMs = 0;
    std::set<std::string> delayMethods; // empty: every method is answered late
    std::set<std::string> wrongTypeMethods;
    std::set<std::string> garbledMethods;
    std::set<std::string> longReplyMethods;
    bool malformedLines = false;
    QString requestLog;
    bool secondConnection = false;
    qint64 overlongLine = 0; // bytes of one junk line sent before the first reply

    static Switches fromEnvironment();
};

class ControlChannel : public QObject {
    Q_OBJECT
public:
    ControlChannel(quint16 port, Switches switches, Core* core, QObject* parent = nullptr);
    ~ControlChannel() override;
    void start();

signals:
    void finished(int exitCode);

private:
    struct Link {
        QPointer<QTcpSocket> socket;
        QByteArray pending;
        int number = 0;
    };

    QTcpSocket* open(int number);
    void onData(Link& link);
    void onLine(QTcpSocket* socket, const QByteArray& raw);
    void sendReply(QPointer<QTcpSocket> socket, const std::string& method, const std::string& id, Json data,
                   int code);
    // The reply line as the generic JSON dump writes it (padded when the switch asks for long replies).
    std::string genericReply(const std::string& method, Json data, const std::string& id, int code) const;
    void writeReply(QTcpSocket* socket, const std::string& method, const std::string& id, Json data,
                    int code);
    void sendEvent(const Json& event);
    void onClosed(int number);
    void end(int exitCode);

    quint16 m_port;
    Switches m_switches;
    Core* m_core;
    std::vector<Link> m_links;
    bool m_shuttingDown = false;
};

} // namespace varnel::standin
