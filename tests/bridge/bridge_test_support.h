#pragma once
// Shared pieces of the bridge tests: the stand-in core's path, its misbehaviour switches for one
// test, a CoreService wired to test doubles, a listener that records events, and a log capture.

#include <QFile>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/core_event_manager.h"
#include "bridge/core_service.h"
#include "common/print.h"
#include "platform/service/helper_service.h"
#include "standin.h"
#include "test_support.h"

namespace varnel::test {

struct RecordedEvent {
    QString kind;
    QString text;
};

class RecordingListener : public CoreEventListener {
public:
    std::vector<RecordedEvent> events;
    void onLog(const Log& log) override { events.push_back({"log", log.payload}); }
    void onDelay(const Delay& delay) override { events.push_back({"delay", delay.name}); }
    void onRequest(const TrackerInfo& info) override { events.push_back({"request", info.id}); }
    void onLoaded(const QString& name) override { events.push_back({"loaded", name}); }
    void onCrash(const QString& message) override { events.push_back({"crash", message}); }
    int count(const QString& kind, const QString& text = {}) const {
        int n = 0;
        for (const auto& e : events) {
            if (e.kind == kind && (text.isEmpty() || e.text == text)) {
                ++n;
            }
        }
        return n;
    }
};

// Collects the application log lines for the life of the object.
class LogCapture {
public:
    LogCapture() {
        commonPrint().setSink(CommonPrint::Sink([this](LogLevel level, const QString& line) {
            lines.push_back({level, line});
        }));
    }
    ~LogCapture() { commonPrint().clearSink(); }
    bool contains(LogLevel level, const QString& part) const {
        for (const auto& [l, line] : lines) {
            if (l == level && line.contains(part)) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::pair<LogLevel, QString>> lines;
};

// A CoreService that starts the stand-in core as its child, with its own event manager, a helper
// service that is not installed and a helper port where nothing listens.
struct BridgeRig {
    FakeHelperService helper;
    CoreEventManager events;
    RecordingListener listener;
    std::unique_ptr<CoreService> service;

    explicit BridgeRig(QString corePath = standinCorePath(), quint16 helperPort = 1,
                       qsizetype maxLineBytes = bridge::LineSplitter::kMaxLineBytes) {
        events.addListener(&listener);
        CoreServiceOptions options;
        options.corePath = [corePath] { return corePath; };
        options.helperService = &helper;
        options.eventManager = &events;
        options.helperPort = helperPort;
        options.maxLineBytes = maxLineBytes;
        service = std::make_unique<CoreService>(options);
        waitUntil([&] { return service->listenerPort() != 0; });
    }
    ~BridgeRig() {
        if (service) {
            runTask(service->shutdown(true), std::chrono::seconds(10));
        }
    }
};

// The request lines the stand-in received (STANDIN_REQUEST_LOG), each decoded.
inline std::vector<Json> readRequestLog(const QString& path) {
    std::vector<Json> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return out;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty()) {
            out.push_back(Json::parse(line.toStdString(), nullptr, false));
        }
    }
    return out;
}

} // namespace varnel::test
