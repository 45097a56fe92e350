#pragma once
// The operations of the control protocol over the running state: configuration, proxies and groups,
// the mixed port, connections and traffic, delay tests, providers, logs.

#include "mixed_port.h"
#include "outbound.h"
#include "runtime.h"
#include "synthetic.h"
#include "traffic.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace varnel::standin {

class Core : public QObject, public CoreContext {
    Q_OBJECT
public:
    // code: 0 success, -1 error.
    using Reply = std::function<void(Json data, int code)>;
    using EventSink = std::function<void(Json event)>;

    explicit Core(QObject* parent = nullptr);

    void setEventSink(EventSink sink) { m_events = std::move(sink); }
    // Runs one operation; the reply may come later (delay tests).
    void handle(const std::string& method, const Json& data, Reply reply);

    const Runtime& runtime() const override { return m_runtime; }
    Tracker& tracker() override { return m_tracker; }
    void log(LogLevel level, const QString& text) override;

    // A line on standard error, which the client records in its own log.
    static void note(const QString& text);

signals:
    void shutdownRequested();

private:
    struct Provider {
        std::string name;
        std::string kind; // "Proxy" or "Rule"
        std::string vehicle;
        std::string path;
        int count = 0;
        QDateTime updatedAt;
    };

    void push(const char* type, Json data);
    // Reads a profile file (YAML or share links). Answers the configuration or the error text.
    std::optional<Json> readProfile(const QString& path, std::string* error) const;
    std::string setup(const Json& params);
    std::string update(const Json& params);
    bool startListener();
    void collectProviders(const Json& config);
    Json providerJson(const Provider& p) const;
    Provider* provider(const std::string& name);
    bool insideHome(const QString& path) const;
    static qint64 memoryInUse();

    Runtime m_runtime;
    Tracker m_tracker;
    MixedPort m_mixed;
    EventSink m_events;
    QString m_homeDir;
    bool m_initialised = false;
    bool m_listenerWanted = false;
    bool m_logStarted = false;
    std::map<std::string, int> m_lastDelays;
    std::vector<Provider> m_providers;
    SyntheticLoad m_synthetic;
};

} // namespace varnel::standin
