/*
 * Keeps the list of open connections and the byte counters, and turns both into JSON. A connection
 * gets its record from open, has its bytes added through count and ends with finish, which takes
 * it off the list and emits it. The one-second tick turns totals into rates by subtracting the
 * totals of the tick before, so rates and speeds stand still between ticks.
 */
#include "traffic.h"

#include <QUuid>

namespace varnel::standin {

Json ConnectionRecord::toJson() const {
    Json out = Json::object();
    out["id"] = id;
    out["metadata"] = metadata;
    out["upload"] = upload;
    out["download"] = download;
    out["start"] = start.toString(Qt::ISODateWithMs).toStdString();
    out["chains"] = chains;
    out["rule"] = rule;
    out["rulePayload"] = rulePayload;
    out["uploadSpeed"] = uploadSpeed;
    out["downloadSpeed"] = downloadSpeed;
    return out;
}

Tracker::Tracker(QObject* parent) : QObject(parent) {
    // Rates are the bytes of the last whole second, as a traffic sample of the core is.
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &Tracker::tick);
    m_ticker.start();
}

// The list and the caller share the record. Its close callback is left empty for the caller to
// set, which is why closeOne and closeAll test it before calling.
std::shared_ptr<ConnectionRecord> Tracker::open(Json metadata, std::vector<std::string> chains,
                                                std::string rule, std::string rulePayload, bool viaProxy) {
    auto record = std::make_shared<ConnectionRecord>();
    record->id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    record->start = QDateTime::currentDateTimeUtc();
    record->metadata = std::move(metadata);
    record->chains = std::move(chains);
    record->rule = std::move(rule);
    record->rulePayload = std::move(rulePayload);
    record->viaProxy = viaProxy;
    m_live.push_back(record);
    return record;
}

void Tracker::count(ConnectionRecord& record, qint64 up, qint64 down) {
    record.upload += up;
    record.download += down;
    m_totalUp += up;
    m_totalDown += down;
    // Proxied bytes are counted in both pairs, so the proxy totals are a part of the overall
    // totals.
    if (record.viaProxy) {
        m_proxyUp += up;
        m_proxyDown += down;
    }
}

// A record no longer on the list is ignored, so finishing twice announces it once. It is erased
// before the signal, so a slot that reads the list at once no longer finds it.
void Tracker::finish(const std::shared_ptr<ConnectionRecord>& record) {
    const auto it = std::find(m_live.begin(), m_live.end(), record);
    if (it == m_live.end()) {
        return;
    }
    m_live.erase(it);
    emit finished(QByteArray::fromStdString(record->toJson().dump()));
}

Json Tracker::connectionsJson(qint64 memory) const {
    Json list = Json::array();
    for (const auto& r : m_live) {
        list.push_back(r->toJson());
    }
    return Json{{"downloadTotal", m_totalDown},
                {"uploadTotal", m_totalUp},
                {"connections", list},
                {"memory", memory}};
}

Json Tracker::rateJson(bool onlyProxy) const {
    return onlyProxy ? Json{{"up", m_rateProxyUp}, {"down", m_rateProxyDown}}
                     : Json{{"up", m_rateUp}, {"down", m_rateDown}};
}

Json Tracker::totalJson(bool onlyProxy) const {
    return onlyProxy ? Json{{"up", m_proxyUp}, {"down", m_proxyDown}}
                     : Json{{"up", m_totalUp}, {"down", m_totalDown}};
}

void Tracker::resetTotals() {
    m_totalUp = m_totalDown = m_proxyUp = m_proxyDown = 0;
    // The previous values go to zero with the totals; otherwise a total of 5000 reset to 0 would
    // give a rate of 0 - 5000 = -5000 at the next tick.
    m_prevUp = m_prevDown = m_prevProxyUp = m_prevProxyDown = 0;
}

bool Tracker::closeOne(const std::string& id) {
    for (const auto& r : m_live) {
        if (r->id == id) {
            // close() may finish the record and so change m_live, which would leave the reference
            // r dangling. The copy keeps the record alive until finish has run.
            auto keep = r;
            if (keep->close) {
                keep->close();
            }
            finish(keep);
            return true;
        }
    }
    return false;
}

void Tracker::closeAll() {
    // Loops over a copy, because finish erases from m_live.
    const auto live = m_live;
    for (const auto& r : live) {
        if (r->close) {
            r->close();
        }
        finish(r);
    }
}

void Tracker::tick() {
    m_rateUp = m_totalUp - m_prevUp;
    m_rateDown = m_totalDown - m_prevDown;
    m_rateProxyUp = m_proxyUp - m_prevProxyUp;
    m_rateProxyDown = m_proxyDown - m_prevProxyDown;
    m_prevUp = m_totalUp;
    m_prevDown = m_totalDown;
    m_prevProxyUp = m_proxyUp;
    m_prevProxyDown = m_proxyDown;
    for (const auto& r : m_live) {
        r->uploadSpeed = r->upload - r->lastUpload;
        r->downloadSpeed = r->download - r->lastDownload;
        r->lastUpload = r->upload;
        r->lastDownload = r->download;
    }
}

} // namespace varnel::standin
