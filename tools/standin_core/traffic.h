#pragma once
// Live connection records and byte counters, the source of getConnections, getTraffic,
// getTotalTraffic and the "request" events.

#include "yaml_json.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varnel::standin {

struct ConnectionRecord {
    std::string id;
    QDateTime start;
    Json metadata;
    std::vector<std::string> chains;
    std::string rule;
    std::string rulePayload;
    bool viaProxy = false;
    qint64 upload = 0;
    qint64 download = 0;
    qint64 uploadSpeed = 0;
    qint64 downloadSpeed = 0;
    qint64 lastUpload = 0;
    qint64 lastDownload = 0;
    std::function<void()> close; // ends the connection (its session finishes the record)

    Json toJson() const;
};

class Tracker : public QObject {
    Q_OBJECT
public:
    explicit Tracker(QObject* parent = nullptr);

    std::shared_ptr<ConnectionRecord> open(Json metadata, std::vector<std::string> chains, std::string rule,
                                           std::string rulePayload, bool viaProxy);
    void count(ConnectionRecord& record, qint64 up, qint64 down);
    // The connection ended: it leaves the live list and is announced once.
    void finish(const std::shared_ptr<ConnectionRecord>& record);

    Json connectionsJson(qint64 memory) const;
    Json rateJson(bool onlyProxy) const;
    Json totalJson(bool onlyProxy) const;
    void resetTotals();

    bool closeOne(const std::string& id);
    void closeAll();

signals:
    void finished(const QByteArray& recordJson);

private:
    void tick();

    std::vector<std::shared_ptr<ConnectionRecord>> m_live;
    QTimer m_ticker;
    // All traffic, and traffic that went through a proxy (getTraffic's onlyStatisticsProxy).
    qint64 m_totalUp = 0, m_totalDown = 0, m_proxyUp = 0, m_proxyDown = 0;
    qint64 m_prevUp = 0, m_prevDown = 0, m_prevProxyUp = 0, m_prevProxyDown = 0;
    qint64 m_rateUp = 0, m_rateDown = 0, m_rateProxyUp = 0, m_rateProxyDown = 0;
};

} // namespace varnel::standin
