/*
 * Keeps a list of made-up connections and a stream of made-up log lines going on two timers. An
 * entry carries its finished JSON text, so a report only joins strings in mergeConnections, and
 * the text has to be rendered again whenever a counter or speed changes. The one-second tick ends
 * some entries, appends new ones up to the target and moves counters, while the faster log timer
 * writes its share of lines. An entry that ends by tick, closeOne or closeAll is handed to the
 * ended callback before it leaves the list.
 */
#include "synthetic.h"

#include <QDateTime>

#include <algorithm>
#include <array>

namespace varnel::standin {

namespace {
// Ten slices a second, one per 100 ms, so that a high rate arrives spread out and not as one lump
// a second.
constexpr int kLogSlicesPerSecond = 10;

const std::array<const char*, 5> kProcesses = {"browser", "mail", "updater", "chat", "torrent"};
const std::array<const char*, 4> kLevels = {"debug", "info", "warning", "error"};
} // namespace

// Missing or non-numeric variables read as 0, which leaves that load off, and negative numbers are
// raised to 0. activePerMille has no variable and keeps its default.
SyntheticLoad::Settings SyntheticLoad::Settings::fromEnvironment() {
    Settings s;
    s.connections = std::max(0, qEnvironmentVariableIntValue("STANDIN_SYNTHETIC_CONNECTIONS"));
    bool ok = false;
    // ok tells a churn of 0 that was asked for from a variable that is missing or no number; the
    // latter keeps the default.
    const int churn = qEnvironmentVariableIntValue("STANDIN_SYNTHETIC_CHURN", &ok);
    if (ok) {
        s.churnPerMille = std::clamp(churn, 0, 1000);
    }
    s.logLinesPerSecond = std::max(0, qEnvironmentVariableIntValue("STANDIN_LOG_BURST"));
    return s;
}

SyntheticLoad::SyntheticLoad(Settings settings, std::function<bool()> logging,
                             std::function<void(const char*, const std::string&)> emitLog,
                             std::function<void(const std::string&)> ended, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_logging(std::move(logging))
    , m_emitLog(std::move(emitLog))
    , m_ended(std::move(ended)) {
    m_entries.reserve(static_cast<std::size_t>(m_settings.connections));
    for (int i = 0; i < m_settings.connections; ++i) {
        m_entries.push_back(make());
    }
    if (m_settings.connections > 0) {
        m_ticker.setInterval(1000);
        connect(&m_ticker, &QTimer::timeout, this, &SyntheticLoad::tick);
        m_ticker.start();
    }
    if (m_settings.logLinesPerSecond > 0) {
        m_logTicker.setInterval(1000 / kLogSlicesPerSecond);
        connect(&m_logTicker, &QTimer::timeout, this, &SyntheticLoad::emitLogSlice);
        m_logTicker.start();
    }
}

SyntheticLoad::Entry SyntheticLoad::make() {
    Entry e;
    // Serials start at 1 and are not reused, so ids stay unique for the life of this object even
    // after entries end.
    e.serial = ++m_serial;
    e.id = "synthetic-" + std::to_string(e.serial);
    e.startMs = QDateTime::currentMSecsSinceEpoch() - static_cast<std::int64_t>(m_random() % 3'600'000);
    e.upload = static_cast<std::int64_t>(m_random() % 100'000);
    e.download = static_cast<std::int64_t>(m_random() % 10'000'000);
    render(e);
    return e;
}

void SyntheticLoad::render(Entry& e) const {
    const std::uint64_t n = e.serial;
    // Two of three serials are proxied. Chains, rule and rulePayload follow this one choice, so
    // that a record does not contradict itself.
    const bool proxied = n % 3 != 0;
    Json metadata{{"network", n % 7 == 0 ? "udp" : "tcp"},
                  {"type", "HTTP"},
                  {"sourceIP", "127.0.0.1"},
                  {"sourcePort", std::to_string(20000 + n % 40000)},
                  {"destinationIP", "10." + std::to_string(n / 65536 % 256) + "." +
                                        std::to_string(n / 256 % 256) + "." + std::to_string(n % 256)},
                  {"destinationPort", n % 5 == 0 ? "80" : "443"},
                  {"host", n % 11 == 0 ? "" : "s" + std::to_string(n) + ".synthetic.test"},
                  {"dnsMode", "normal"},
                  {"uid", 0},
                  {"process", kProcesses[n % kProcesses.size()]},
                  {"processPath", ""},
                  {"specialProxy", ""},
                  {"specialRules", ""},
                  {"remoteDestination", ""},
                  {"sourceGeoIP", Json::array()},
                  {"destinationGeoIP", Json::array()},
                  {"sourceIPASN", ""},
                  {"destinationIPASN", ""}};
    Json record{
        {"id", e.id},
        {"metadata", std::move(metadata)},
        {"upload", e.upload},
        {"download", e.download},
        {"start",
         QDateTime::fromMSecsSinceEpoch(e.startMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString()},
        {"chains",
         proxied ? Json::array({"node-" + std::to_string(n % 16), "Proxy"}) : Json::array({"DIRECT"})},
        {"rule", proxied ? "DOMAIN-SUFFIX" : "MATCH"},
        {"rulePayload", proxied ? "synthetic.test" : ""},
        {"uploadSpeed", e.uploadSpeed},
        {"downloadSpeed", e.downloadSpeed}};
    e.json = record.dump();
}

// Splices texts without parsing them: realArray must be a dumped array with nothing outside its
// brackets, at least "[]". From "[A]" and the entries B and C comes "[A,B,C]".
std::string SyntheticLoad::mergeConnections(const std::string& realArray) const {
    std::size_t size = realArray.size() + 2;
    for (const Entry& e : m_entries) {
        size += e.json.size() + 1;
    }
    std::string out;
    out.reserve(size);
    // realArray is "[...]": its items, then the synthetic ones.
    out.append(realArray, 0, realArray.size() - 1);
    // A size of 2 is the bare "[]", after which the first synthetic item takes no comma.
    bool first = realArray.size() <= 2;
    for (const Entry& e : m_entries) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        out.append(e.json);
    }
    out.push_back(']');
    return out;
}

bool SyntheticLoad::closeOne(const std::string& id) {
    const auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.id == id; });
    if (it == m_entries.end()) {
        return false;
    }
    m_ended(it->json);
    m_entries.erase(it);
    return true;
}

void SyntheticLoad::closeAll() {
    // The list fills up again over the next seconds, as a busy machine would open new connections.
    for (const Entry& e : m_entries) {
        m_ended(e.json);
    }
    m_entries.clear();
}

void SyntheticLoad::tick() {
    const int target = m_settings.connections;
    // The product is taken in 64 bits, since a large target times up to 1000 would overflow an
    // int. 500 connections at 20 per mille give 10 a tick; 30 give 600 / 1000 = 0, so so short a
    // list is not churned.
    const int churn = static_cast<int>(static_cast<std::int64_t>(target) * m_settings.churnPerMille / 1000);
    // Connections that ended, at random places; as many new ones at the end, up to the target.
    for (int i = 0; i < churn && !m_entries.empty(); ++i) {
        const auto it = m_entries.begin() + static_cast<std::ptrdiff_t>(m_random() % m_entries.size());
        m_ended(it->json);
        m_entries.erase(it);
    }
    // What ended is replaced at once; a list emptied by the user fills up again by a tenth a second.
    const int refill =
        std::min(target - static_cast<int>(m_entries.size()), churn + std::max(1, target / 10));
    // With a target of 500 and a churn of 10, a full list drops to 490 and gets min(10, 60) = 10
    // back. An emptied one gets min(500, 60) = 60, then gains 50 net a tick.
    for (int i = 0; i < refill; ++i) {
        m_entries.push_back(make());
    }
    for (Entry& e : m_entries) {
        // At 100 per mille about one entry in ten moves per tick. A tick is one second, so the
        // speed is also the amount added to the total.
        if (static_cast<int>(m_random() % 1000) < m_settings.activePerMille) {
            e.uploadSpeed = static_cast<std::int64_t>(m_random() % 20'000);
            e.downloadSpeed = static_cast<std::int64_t>(m_random() % 2'000'000);
            e.upload += e.uploadSpeed;
            e.download += e.downloadSpeed;
            render(e);
        } else if (e.uploadSpeed != 0 || e.downloadSpeed != 0) {
            // An entry that was active at the last tick falls back to zero speed and is rendered
            // once more; one already idle keeps its text, which spares that work.
            e.uploadSpeed = 0;
            e.downloadSpeed = 0;
            render(e);
        }
    }
}

void SyntheticLoad::emitLogSlice() {
    // Asked at each slice, so lines stop and resume with the log stream; skipped slices are not
    // made up for later.
    if (!m_logging()) {
        return;
    }
    // 2000 lines a second make 200 a slice, and 25 make 2. At least one goes out, so a rate below
    // ten still yields ten a second.
    const int lines = std::max(1, m_settings.logLinesPerSecond / kLogSlicesPerSecond);
    for (int i = 0; i < lines; ++i) {
        const std::uint64_t n = ++m_logSerial;
        m_emitLog(kLevels[n % kLevels.size()],
                  "[TCP] 127.0.0.1:" + std::to_string(20000 + n % 40000) + " --> s" +
                      std::to_string(n % 5000) +
                      ".synthetic.test:443 match DomainSuffix(synthetic.test) using Proxy[node-" +
                      std::to_string(n % 16) + "] #" + std::to_string(n));
    }
}

} // namespace varnel::standin
