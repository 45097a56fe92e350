#pragma once
// A delay test: one HTTP GET of the test URL through the named outbound, timed until the response's
// status line arrives.

#include "outbound.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace varnel::standin {

class DelayTest : public QObject {
    Q_OBJECT
public:
    // The callback gets the milliseconds (at least 1), or -1 on failure or after timeoutMs.
    static void run(CoreContext* core, const std::string& outbound, const QString& url, int timeoutMs,
                    std::function<void(int)> done, QObject* parent);

private:
    DelayTest(std::function<void(int)> done, QObject* parent);
    void complete(int value);

    std::function<void(int)> m_done;
    QPointer<QTcpSocket> m_socket;
    QElapsedTimer m_clock;
    QTimer m_limit;
    QByteArray m_response;
    bool m_completed = false;
};

} // namespace varnel::standin
