/*
 * Carries out the control requests by name, using a Runtime built from the profile, a tracker for
 * traffic and connections, an optional synthetic load and one mixed-port listener. initKestrix has
 * to succeed before setupConfig, which reads config.yaml from the home directory and replaces the
 * running state only once the new one is fully built; updateConfig edits a copy in the same way.
 * Whether a listener is wanted is kept apart from whether one is open, so a later configuration
 * can retry a failed port. Several operations report failure as text in the answer with code 0,
 * where empty text means success.
 */
#include "core.h"

#include "delay_test.h"
#include "share_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace varnel::standin {

namespace {

// Argument records travel as JSON text inside the request's "data"; an object is taken as it is.
Json argument(const Json& data) {
    // Text that is not JSON gives a discarded value instead of an exception. text() then finds no
    // object and returns empty strings for its keys.
    if (data.is_string()) {
        return Json::parse(data.get<std::string>(), nullptr, false);
    }
    return data;
}

// A missing key, a value of another type and an empty string all come back as empty, so callers
// cannot tell them apart.
std::string text(const Json& object, const char* key) {
    if (object.is_object() && object.contains(key) && object[key].is_string()) {
        return object[key].get<std::string>();
    }
    return {};
}

QString qtext(const Json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The first of the two lists that is present as an array decides: with 3 proxies and 5 payload
// entries the result is 3. Unreadable YAML, or a document with neither list, counts as 0.
int countEntries(const std::string& content) {
    std::string error;
    const auto parsed = parseYaml(content, &error);
    if (!parsed || !parsed->is_object()) {
        return 0;
    }
    for (const char* key : {"proxies", "payload"}) {
        if (parsed->contains(key) && (*parsed)[key].is_array()) {
            return static_cast<int>((*parsed)[key].size());
        }
    }
    return 0;
}

} // namespace

// The result of building from an empty object is dereferenced unchecked, so Runtime::build has to
// accept one. That gives every request a usable runtime before the first setupConfig. The
// synthetic load asks for m_logStarted through a callback, so startLog and stopLog take effect on
// it at once.
Core::Core(QObject* parent)
    : QObject(parent)
    , m_runtime(*Runtime::build(Json::object(), nullptr))
    , m_mixed(this)
    , m_synthetic(
          SyntheticLoad::Settings::fromEnvironment(), [this] { return m_logStarted; },
          [this](const char* level, const std::string& payload) {
              push("log", Json{{"LogLevel", level}, {"Payload", payload}});
          },
          [this](const std::string& record) { push("request", Json::parse(record, nullptr, false)); }, this) {
    connect(&m_tracker, &Tracker::finished, this, [this](const QByteArray& record) {
        // The tracker delivers its record as JSON text; it is parsed so that the event carries an
        // object and not a string.
        push("request", Json::parse(record.toStdString(), nullptr, false));
    });
}

void Core::note(const QString& line) {
    std::fprintf(stderr, "[standin] %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

void Core::push(const char* type, Json data) {
    // Events raised while no sink is set are lost, which is the case before a control channel
    // exists and after it is destroyed.
    if (m_events) {
        m_events(Json{{"type", type}, {"data", std::move(data)}});
    }
}

void Core::log(LogLevel level, const QString& line) {
    // Log lines reach the client only between startLog and stopLog. The comparison relies on the
    // order of the LogLevel values, while silent is tested by itself and blocks every line.
    if (!m_logStarted || m_runtime.logLevel == LogLevel::silent || level < m_runtime.logLevel) {
        return;
    }
    push("log", Json{{"LogLevel", logLevelText(level)}, {"Payload", line.toStdString()}});
}

// Tries share links first and YAML second, and returns a map of settings in both cases. The error
// pointer must not be null, since the failure paths write through it.
std::optional<Json> Core::readProfile(const QString& path, std::string* error) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "open " + path.toStdString() + ": " + file.errorString().toStdString();
        return std::nullopt;
    }
    // A configuration is read whole and then expanded into records: past this size it is refused
    // rather than let grow the memory of the core.
    constexpr qint64 kMaxConfigurationBytes = 64LL * 1024 * 1024;
    if (file.size() > kMaxConfigurationBytes) {
        *error = "configuration " + path.toStdString() + " is larger than " +
                 std::to_string(kMaxConfigurationBytes / (1024 * 1024)) + " MB";
        return std::nullopt;
    }
    // Asks for one byte more than allowed, because the file may have grown since its size was
    // taken or may not report one. Getting 67108865 bytes shows that it is too large without
    // reading the rest.
    const std::string content = file.read(kMaxConfigurationBytes + 1).toStdString();
    if (content.size() > static_cast<std::size_t>(kMaxConfigurationBytes)) {
        *error = "configuration " + path.toStdString() + " is larger than " +
                 std::to_string(kMaxConfigurationBytes / (1024 * 1024)) + " MB";
        return std::nullopt;
    }
    if (looksLikeShareLinks(content)) {
        const auto proxies = parseShareLinks(content, error);
        if (!proxies) {
            return std::nullopt;
        }
        // A list of links turns into a configuration with nothing but proxies, so callers need not
        // know which format the file had.
        return Json{{"proxies", *proxies}};
    }
    auto parsed = parseYaml(content, error);
    if (!parsed) {
        return std::nullopt;
    }
    // A lone word or a list is valid YAML too, but the callers look settings up by key.
    if (!parsed->is_object()) {
        *error = "configuration is not a map of settings";
        return std::nullopt;
    }
    return parsed;
}

bool Core::insideHome(const QString& path) const {
    // Before initKestrix there is no home, so no path counts as inside it.
    if (m_homeDir.isEmpty()) {
        return false;
    }
    const QString home = QDir::cleanPath(QFileInfo(m_homeDir).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Both paths are absolute and cleaned, so with home /srv/app the path /srv/app/../x becomes
    // /srv/x and is refused. The added slash keeps out a neighbour such as /srv/app2.
    return target.startsWith(home + "/") && target != home;
}

qint64 Core::memoryInUse() {
#ifdef Q_OS_UNIX
    QFile statm("/proc/self/statm");
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().split(' ');
        if (fields.size() > 1) {
            // The second field of statm is the resident size in pages: 2500 pages of 4096 bytes
            // give 10240000. Where the file cannot be read the result is 0.
            return fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE);
        }
    }
#endif
    return 0;
}

// Rebuilds the list from scratch, so a pointer obtained from provider() must not be kept across
// this call.
void Core::collectProviders(const Json& config) {
    m_providers.clear();
    const auto collect = [&](const char* key, const char* kind) {
        if (!config.contains(key) || !config[key].is_object()) {
            return;
        }
        for (auto it = config[key].begin(); it != config[key].end(); ++it) {
            const Json& entry = it.value();
            Provider p;
            p.name = it.key();
            p.kind = kind;
            const std::string type = text(entry, "type");
            p.vehicle = type == "http"     ? "HTTP"
                        : type == "file"   ? "File"
                        : type == "inline" ? "Inline"
                                           : "Compatible";
            p.path = text(entry, "path");
            // Inline entries are counted from the configuration itself, all others from the file
            // at their path. An http provider without a local copy therefore keeps its initial
            // count; nothing is fetched.
            if (type == "inline" && entry.contains("payload") && entry["payload"].is_array()) {
                p.count = static_cast<int>(entry["payload"].size());
            } else if (!p.path.empty()) {
                QFile file(QString::fromStdString(p.path));
                if (file.open(QIODevice::ReadOnly)) {
                    p.count = countEntries(file.readAll().toStdString());
                }
            }
            p.updatedAt = QDateTime::currentDateTimeUtc();
            m_providers.push_back(std::move(p));
        }
    };
    collect("proxy-providers", "Proxy");
    collect("rule-providers", "Rule");
}

Json Core::providerJson(const Provider& p) const {
    Json out = Json::object();
    out["name"] = p.name;
    out["type"] = p.kind;
    out["path"] = p.path;
    out["count"] = p.count;
    out["subscription-info"] = nullptr;
    out["vehicle-type"] = p.vehicle;
    // The time is kept in UTC, so the text carries milliseconds and ends in Z whatever the local
    // time zone is.
    out["update-at"] = p.updatedAt.toString(Qt::ISODateWithMs).toStdString();
    return out;
}

// Returns null for an unknown name. Proxy providers are collected before rule providers, so if
// both kinds share a name the proxy provider is found.
Core::Provider* Core::provider(const std::string& name) {
    for (auto& p : m_providers) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

bool Core::startListener() {
    // Set before the attempt and kept if it fails, so that setup() and update() try again later.
    m_listenerWanted = true;
    // A port of 0 means that no listener was asked for, and counts as success.
    if (m_runtime.mixedPort == 0) {
        note("mixed-port is 0: no listener");
        return true;
    }
    // listen() reports failure as text and success as an empty string. The reason goes to stderr
    // and, if the client's log is on, to the client; the caller only learns that it failed.
    const QString error = m_mixed.listen(static_cast<quint16>(m_runtime.mixedPort), m_runtime.allowLan);
    if (!error.isEmpty()) {
        note(error);
        log(LogLevel::error, error);
        return false;
    }
    note(QStringLiteral("mixed port listening on %1:%2")
             .arg(m_runtime.allowLan ? "*" : "127.0.0.1")
             .arg(m_mixed.port()));
    return true;
}

// Returns an empty string on success. An unreadable or invalid configuration leaves the running
// one untouched, but when only the port cannot be opened the new configuration stays in force and
// the error is still returned.
std::string Core::setup(const Json& params) {
    if (!m_initialised) {
        return "the core is not initialised";
    }
    const QString path = QDir(m_homeDir).filePath("config.yaml");
    std::string error;
    const auto config = readProfile(path, &error);
    if (!config) {
        return error;
    }
    auto built = Runtime::build(*config, &error);
    if (!built) {
        return error;
    }
    const Json selected =
        params.is_object() && params.contains("selected-map") ? params["selected-map"] : Json();
    built->applySelections(selected);
    built->testUrl = text(params, "test-url");
    // Has to be worked out before the move below, while m_runtime still holds the old values. A
    // change from port 8000 to 8001 rebinds, and so does an unchanged port whose last attempt
    // failed; without a wanted listener nothing is opened.
    const bool rebind = m_listenerWanted && (built->mixedPort != m_runtime.mixedPort ||
                                             built->allowLan != m_runtime.allowLan || !m_mixed.isListening());
    m_runtime = std::move(*built);
    collectProviders(*config);
    // Runs after the swap because log() filters by the log level of m_runtime, which is now that
    // of the new configuration.
    for (const std::string& type : m_runtime.skippedRuleTypes) {
        note(QStringLiteral("rules of type %1 are not evaluated by this core")
                 .arg(QString::fromStdString(type)));
        log(LogLevel::warning,
            QStringLiteral("rules of type %1 are not evaluated by this core and never match")
                .arg(QString::fromStdString(type)));
    }
    if (config->contains("tun") && (*config)["tun"].is_object() &&
        (*config)["tun"].value("enable", false) == true) {
        note("tun is enabled in the configuration but this core has no TUN device; ignored");
    }
    note(QStringLiteral("configuration set up from %1").arg(path));
    if (rebind) {
        if (!startListener()) {
            return "cannot listen on mixed-port " + std::to_string(m_runtime.mixedPort);
        }
    }
    return {};
}

std::string Core::update(const Json& params) {
    if (!params.is_object()) {
        return "invalid update parameters";
    }
    // Changes are made to a copy, so one refused value discards the whole request: a valid mode
    // sent together with port 70000 changes neither.
    Runtime next = m_runtime;
    if (params.contains("mode")) {
        // A mode that is not text reads as empty and is refused, whereas a port or allow-lan of
        // the wrong type is skipped further down.
        const std::string mode = text(params, "mode");
        if (mode != "rule" && mode != "global" && mode != "direct") {
            return "invalid mode: " + params["mode"].dump();
        }
        next.mode = mode;
    }
    if (params.contains("log-level")) {
        const auto level = logLevelFromText(text(params, "log-level"));
        if (!level) {
            return "invalid log-level: " + params["log-level"].dump();
        }
        next.logLevel = *level;
    }
    if (params.contains("mixed-port") && params["mixed-port"].is_number_integer()) {
        const int port = params["mixed-port"].get<int>();
        if (port < 0 || port > 65535) {
            return "invalid mixed-port: " + std::to_string(port);
        }
        next.mixedPort = port;
    }
    if (params.contains("allow-lan") && params["allow-lan"].is_boolean()) {
        next.allowLan = params["allow-lan"].get<bool>();
    }
    if (params.contains("tun") && params["tun"].is_object() && params["tun"].value("enable", false) == true) {
        note("tun enable requested but this core has no TUN device; ignored");
    }
    // The listeners follow a changed port while they are wanted, also when the last attempt to open
    // them failed (the old port was taken): the new port is tried at once.
    const bool rebind = m_listenerWanted && (next.mixedPort != m_runtime.mixedPort ||
                                             next.allowLan != m_runtime.allowLan || !m_mixed.isListening());
    // Stored before listening because startListener() takes port and allow-lan from m_runtime. If
    // the port cannot be opened, the new settings stay and the error is returned.
    m_runtime = std::move(next);
    if (rebind && !startListener()) {
        return "cannot listen on mixed-port " + std::to_string(m_runtime.mixedPort);
    }
    return {};
}

// Each branch has to call reply once on every path, since the client waits for an answer to its
// id. Most do so before returning; asyncTestDelay does it from its callback.
void Core::handle(const std::string& method, const Json& data, Reply reply) {
    if (method == "initKestrix") {
        const Json params = argument(data);
        const QString home = QString::fromStdString(text(params, "home-dir"));
        // The directory is created if needed. If that fails, an earlier home and the initialised
        // state stay as they were.
        if (home.isEmpty() || !QDir().mkpath(home)) {
            note(QStringLiteral("initKestrix: unusable home directory '%1'").arg(home));
            reply(false, 0);
            return;
        }
        m_homeDir = home;
        m_initialised = true;
        note(QStringLiteral("initialised with home %1").arg(home));
        reply(true, 0);
    } else if (method == "getIsInit") {
        reply(m_initialised, 0);
    } else if (method == "forceGc") {
        reply(true, 0);
    } else if (method == "shutdown") {
        m_mixed.stop();
        m_listenerWanted = false;
        note("shutdown requested");
        reply(true, 0);
        // Emitted after the reply on purpose: the control channel sets its closing timer on this
        // signal and counts on the reply being written or scheduled already.
        emit shutdownRequested();
    } else if (method == "validateConfig") {
        std::string error;
        const auto config = readProfile(qtext(data), &error);
        // Only a profile that could be read is validated; otherwise the reading error is the
        // answer, with code 0 all the same.
        reply(config ? Runtime::validate(*config) : error, 0);
    } else if (method == "getConfig") {
        std::string error;
        const auto config = readProfile(qtext(data), &error);
        if (!config) {
            // Unlike validateConfig, a failure here has code -1, because a successful answer is an
            // object and not an error text.
            reply(error, -1);
            return;
        }
        // The core reports the rule list under "rule"; the sections a profile may leave out are
        // reported empty.
        Json out = Json::object();
        for (auto it = config->begin(); it != config->end(); ++it) {
            if (it.key() == "rules") {
                // The list is renamed on the way out. If a profile has both "rules" and "rule",
                // the test below skips "rule", so the result does not depend on which comes first.
                out["rule"] = it.value();
            } else if (it.key() != "rule" || !config->contains("rules")) {
                out[it.key()] = it.value();
            }
        }
        for (const char* key : {"proxies", "proxy-groups", "rule"}) {
            // A key written without a value is null in YAML and is replaced by an empty list just
            // like a missing one.
            if (!out.contains(key) || out[key].is_null()) {
                out[key] = Json::array();
            }
        }
        if (!out.contains("proxy-providers") || out["proxy-providers"].is_null()) {
            out["proxy-providers"] = Json::object();
        }
        reply(out, 0);
    } else if (method == "setupConfig") {
        const std::string error = setup(argument(data));
        if (!error.empty()) {
            note(QStringLiteral("setupConfig failed: %1").arg(QString::fromStdString(error)));
        }
        reply(error, 0);
    } else if (method == "updateConfig") {
        reply(update(argument(data)), 0);
    } else if (method == "getProxies") {
        reply(m_runtime.proxiesJson(m_lastDelays), 0);
    } else if (method == "changeProxy") {
        const Json params = argument(data);
        const std::string group = text(params, "group-name");
        const std::string proxy = text(params, "proxy-name");
        const std::string error = m_runtime.changeProxy(group, proxy);
        log(error.empty() ? LogLevel::info : LogLevel::warning,
            error.empty() ? QStringLiteral("group %1 now uses %2")
                                .arg(QString::fromStdString(group), QString::fromStdString(proxy))
                          : QString::fromStdString(error));
        reply(error, 0);
    } else if (method == "getTraffic") {
        // Only a literal true selects the flag; null or any other value counts as false. The
        // answer is JSON text inside a string, not an object.
        reply(m_tracker.rateJson(data == true).dump(), 0);
    } else if (method == "getTotalTraffic") {
        reply(m_tracker.totalJson(data == true).dump(), 0);
    } else if (method == "resetTraffic") {
        m_tracker.resetTotals();
        reply(true, 0);
    } else if (method == "asyncTestDelay") {
        const Json params = argument(data);
        const std::string name = text(params, "proxy-name");
        const std::string url = text(params, "test-url");
        // A timeout that is missing or not a number falls back to 5000.
        const int timeout = params.is_object() && params.contains("timeout") && params["timeout"].is_number()
                                ? params["timeout"].get<int>()
                                : 5000;
        DelayTest::run(
            this, name, QString::fromStdString(url), timeout,
            [this, name, url, reply](int value) {
                // Stored before the event and the reply go out, so a getProxies sent in response
                // to either already reports this delay.
                m_lastDelays[name] = value;
                const Json delay{{"name", name}, {"url", url}, {"value", value}};
                push("delay", delay);
                reply(delay.dump(), 0);
            },
            this);
    } else if (method == "getConnections") {
        if (m_synthetic.hasConnections()) {
            Json reportJson = m_tracker.connectionsJson(memoryInUse());
            // Merged as text so that a very large list is not built up as JSON values. Once
            // "connections" is erased, {"a":1} loses its opening brace and is appended after the
            // comma; this needs at least one other key in the report.
            const std::string merged = m_synthetic.mergeConnections(reportJson["connections"].dump());
            reportJson.erase("connections");
            // {"connections":[...], followed by the other keys of the report.
            reply("{\"connections\":" + merged + "," + reportJson.dump().substr(1), 0);
        } else {
            reply(m_tracker.connectionsJson(memoryInUse()).dump(), 0);
        }
    } else if (method == "closeConnections" || method == "resetConnections") {
        m_tracker.closeAll();
        m_synthetic.closeAll();
        reply(true, 0);
    } else if (method == "closeConnection") {
        const std::string id = qtext(data).toStdString();
        // The synthetic load is asked only if the tracker has no connection with this id.
        reply(m_tracker.closeOne(id) || m_synthetic.closeOne(id), 0);
    } else if (method == "getExternalProviders") {
        Json list = Json::array();
        for (const auto& p : m_providers) {
            list.push_back(providerJson(p));
        }
        reply(list.dump(), 0);
    } else if (method == "getExternalProvider") {
        const Provider* p = provider(qtext(data).toStdString());
        // An unknown name is answered with empty text, not with an error.
        reply(p ? providerJson(*p).dump() : std::string(), 0);
    } else if (method == "updateExternalProvider") {
        Provider* p = provider(qtext(data).toStdString());
        if (!p) {
            reply("provider '" + qtext(data).toStdString() + "' not found", 0);
            return;
        }
        if (p->vehicle == "HTTP") {
            // Downloads would leave the machine; this core only reloads what is on disk.
            note(QStringLiteral("provider %1: reloading the local copy only")
                     .arg(QString::fromStdString(p->name)));
        }
        QFile file(QString::fromStdString(p->path));
        // If the file is missing or cannot be opened the old count stays, but the update still
        // gets a new time, a "loaded" event and a success reply.
        if (!p->path.empty() && file.open(QIODevice::ReadOnly)) {
            p->count = countEntries(file.readAll().toStdString());
        }
        p->updatedAt = QDateTime::currentDateTimeUtc();
        push("loaded", p->name);
        reply(std::string(), 0);
    } else if (method == "sideLoadExternalProvider") {
        const Json params = argument(data);
        Provider* p = provider(text(params, "providerName"));
        if (!p) {
            reply("provider '" + text(params, "providerName") + "' not found", 0);
            return;
        }
        const std::string content = text(params, "data");
        std::string error;
        // Checked before the provider is touched, so bad text leaves its count and time alone. The
        // content is only counted, not stored: a later updateExternalProvider counts the file on
        // disk again.
        if (!parseYaml(content, &error)) {
            reply(error, 0);
            return;
        }
        p->count = countEntries(content);
        p->updatedAt = QDateTime::currentDateTimeUtc();
        push("loaded", p->name);
        reply(std::string(), 0);
    } else if (method == "updateGeoData") {
        // Nothing is downloaded: with STANDIN_GEO_SOURCE the "update" copies the file of that name
        // from the folder into the home directory, and refuses files the folder does not hold.
        const QString source = qEnvironmentVariable("STANDIN_GEO_SOURCE");
        if (source.isEmpty()) {
            reply(std::string("geo data cannot be downloaded by this core: it reaches no outside address"),
                  0);
            return;
        }
        const Json params = argument(data);
        const QString name = QString::fromStdString(text(params, "geo-name"));
        // The name is joined to two folders below, so it must be a plain file name: "a/b" and ".."
        // are refused. A home directory must have been set as well.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
            name.startsWith(QLatin1Char('.')) || m_homeDir.isEmpty()) {
            reply("invalid geo-name '" + name.toStdString() + "'", 0);
            return;
        }
        const QString from = QDir(source).filePath(name);
        const QString to = QDir(m_homeDir).filePath(name);
        if (!QFileInfo(from).isFile()) {
            reply(text(params, "geo-type") + " is not available from the geo source", 0);
            return;
        }
        // QFile::copy does not overwrite an existing file, so the old one has to go first.
        QFile::remove(to);
        if (!QFile::copy(from, to)) {
            reply("cannot write '" + to.toStdString() + "'", 0);
            return;
        }
        QFile copied(to);
        // The time can only be set on an open file. ReadWrite keeps the content, where WriteOnly
        // alone would empty it.
        if (copied.open(QIODevice::ReadWrite)) {
            copied.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
        }
        reply(std::string(), 0);
    } else if (method == "startLog") {
        m_logStarted = true;
        reply(true, 0);
    } else if (method == "stopLog") {
        m_logStarted = false;
        reply(true, 0);
    } else if (method == "startListener") {
        reply(startListener(), 0);
    } else if (method == "stopListener") {
        // Cleared so that a later setupConfig or updateConfig does not open the port again.
        m_listenerWanted = false;
        m_mixed.stop();
        note("mixed port closed");
        reply(true, 0);
    } else if (method == "getMemory") {
        reply(std::to_string(memoryInUse()), 0);
    } else if (method == "getCoreVersion") {
        reply(Json{{"version", STANDIN_VERSION}, {"build-time", STANDIN_BUILD_TIME}}, 0);
    } else if (method == "deleteFile") {
        const QString path = qtext(data);
        // Deletion is confined to the home directory the client gave at init.
        if (!insideHome(path)) {
            reply("refusing to delete '" + path.toStdString() + "': outside the home directory", 0);
            return;
        }
        const QFileInfo info(path);
        bool ok = true;
        // A symbolic link whose target is gone does not count as existing, hence the separate test
        // for links. A path with nothing there leaves ok true, so deleting it twice succeeds both
        // times.
        if (info.isDir()) {
            ok = QDir(path).removeRecursively();
        } else if (info.exists() || info.isSymLink()) {
            ok = QFile::remove(path);
        }
        reply(ok ? std::string() : "cannot delete '" + path.toStdString() + "'", 0);
    } else {
        // Reached by names that the control channel accepts but that have no branch above, such as
        // "setState".
        reply("method " + method + " is not supported by this core", -1);
    }
}

} // namespace varnel::standin
