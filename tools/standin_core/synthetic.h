#pragma once
// Synthetic load for measuring the client end to end: a large list of made-up live connections
// reported beside the real ones, and a steady burst of log lines while the log stream runs. Both are
// off unless their switch is set (STANDIN_SYNTHETIC_CONNECTIONS, STANDIN_LOG_BURST; see the README).

#include "yaml_json.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace varnel::standin {

class SyntheticLoad : public QObject {
    Q_OBJECT
public:
    struct Settings {
        int connections = 0;      // live synthetic connections kept
        int churnPerMille = 20;   // of them replaced each second (closed ones, new ones appended)
        int activePerMille = 100; // of them whose byte counters grow each second
        int logLinesPerSecond = 0;
        static Settings fromEnvironment();
    };

    // emitLog(level, payload) pushes one log line; it is called only while logging() answers true.
    // ended(record) announces a made-up connection that ended (closed, or replaced), as the core
    // announces real ones.
    SyntheticLoad(Settings settings, std::function<bool()> logging,
                  std::function<void(const char* level, const std::string& payload)> emitLog,
                  std::function<void(const std::string& recordJson)> ended, QObject* parent = nullptr);

    bool hasConnections() const { return m_settings.connections > 0; }
    // The "connections" array of the real records (as dumped JSON text) with the synthetic ones after it.
    std::string mergeConnections(const std::string& realArray) const;
    bool closeOne(const std::string& id);
    void closeAll();

private:
    struct Entry {
        std::uint64_t serial = 0;
        std::string id;
        std::int64_t startMs = 0;
        std::int64_t upload = 0, download = 0, uploadSpeed = 0, downloadSpeed = 0;
        std::string json; // the record as reported, rebuilt when a counter moves
    };

    Entry make();
    void render(Entry& e) const;
    void tick();
    void emitLogSlice();

    Settings m_settings;
    std::function<bool()> m_logging;
    std::function<void(const char*, const std::string&)> m_emitLog;
    std::function<void(const std::string&)> m_ended;
    std::vector<Entry> m_entries;
    std::uint64_t m_serial = 0;
    std::uint64_t m_logSerial = 0;
    std::mt19937_64 m_random{20261214};
    QTimer m_ticker;
    QTimer m_logTicker;
};

} // namespace varnel::standin
