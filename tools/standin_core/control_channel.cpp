/*
 * Connects to the client over loopback TCP and turns its request lines into calls on Core. Bytes
 * collect per connection until a line ends; the line is then checked, parsed and passed to
 * Core::handle, whose callback takes the answer through the delay, distortion and serialising
 * steps back to the socket that asked. Core's events go the other way, through a sink that the
 * constructor sets and the destructor clears. start() must be called after construction to open
 * the connections, and finished() is emitted when a shutdown request has been answered or no open
 * connection is left.
 */
#include "control_channel.h"

#include "yaml_json.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <optional>

namespace varnel::standin {

namespace {

// Names passed on to Core. Any other name is answered here with code -1 under the method
// "message". Being listed does not mean being implemented: "crash" and "startTun", for example,
// have no branch in Core::handle and end in its "not supported" reply.
const std::set<std::string> kMethods = {"message",
                                        "initKestrix",
                                        "getIsInit",
                                        "forceGc",
                                        "shutdown",
                                        "validateConfig",
                                        "updateConfig",
                                        "getConfig",
                                        "getProxies",
                                        "changeProxy",
                                        "getTraffic",
                                        "getTotalTraffic",
                                        "resetTraffic",
                                        "asyncTestDelay",
                                        "getConnections",
                                        "closeConnections",
                                        "resetConnections",
                                        "closeConnection",
                                        "getExternalProviders",
                                        "getExternalProvider",
                                        "updateGeoData",
                                        "updateExternalProvider",
                                        "sideLoadExternalProvider",
                                        "startLog",
                                        "stopLog",
                                        "startListener",
                                        "stopListener",
                                        "getCountryCode",
                                        "getMemory",
                                        "getCoreVersion",
                                        "crash",
                                        "setupConfig",
                                        "deleteFile",
                                        "setState",
                                        "startTun",
                                        "stopTun",
                                        "getRunTime",
                                        "updateDns",
                                        "getAndroidVpnOptions",
                                        "getCurrentProfileName"};

// Splits a comma-separated variable, dropping blanks and empty parts: " getProxies, ,shutdown"
// gives getProxies and shutdown. An unset variable gives an empty set.
std::set<std::string> methodList(const char* name) {
    std::set<std::string> out;
    for (const QByteArray& part : qgetenv(name).split(',')) {
        const QByteArray t = part.trimmed();
        if (!t.isEmpty()) {
            out.insert(t.toStdString());
        }
    }
    return out;
}

// In bytes, and used from both sides: a text answer of at least this size takes the direct writer,
// and a reply that is to be long is padded past it.
constexpr std::size_t kLongReply = 60000;

// A reply of the wrong JSON type for what the operation answers.
Json wrongType(const Json& data) {
    // A boolean turns into text, so true becomes "true"; text turns into a number and an object
    // into an array. Whatever is left, such as null, a number or an array, becomes false.
    if (data.is_boolean()) {
        return data.get<bool>() ? "true" : "false";
    }
    if (data.is_string()) {
        return 12345;
    }
    if (data.is_object()) {
        return Json::array({"not", "an", "object"});
    }
    return false;
}

// The reply line of a long text answer (tens of thousands of connections are megabytes of JSON text
// inside a JSON string), written as the generic dump writes it: the same keys in the same order, the
// text escaped the same way, a run of plain bytes at a time instead of a byte at a time. None for a
// text with a byte above 0x7F: the generic dump decides what becomes of those.
std::optional<std::string> longTextReply(const std::string& method, const std::string& text,
                                         const std::string& id, int code) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Leaves room for one escape in about eight bytes plus the fixed keys, so that a text of
    // megabytes is seldom copied while the line grows. More escapes than that only cost a
    // reallocation.
    out.reserve(text.size() + text.size() / 8 + method.size() + id.size() + 64);
    out += "{\"method\":";
    out += Json(method).dump();
    out += ",\"data\":\"";
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* run = p;
        while (p < end) {
            // Without the cast, a byte above 0x7F would be negative where char is signed and would
            // be taken for a control character by the 0x20 test.
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"' || c == '\\' || c < 0x20) {
                break;
            }
            if (c >= 0x80) {
                return std::nullopt;
            }
            ++p;
        }
        out.append(run, p);
        // The run reached the end of the text, so there is nothing to escape; going on would read
        // one byte past the end.
        if (p == end) {
            break;
        }
        const auto c = static_cast<unsigned char>(*p++);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Control characters without a short form get four hex digits: for byte 0x1f the high
            // half gives 1 and the low half f, after the fixed two zeros.
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    out += "\",\"id\":";
    // The id is the client's own text and may hold quotes or backslashes, so the library quotes
    // it.
    out += Json(id).dump();
    out += ",\"code\":";
    out += std::to_string(code);
    out += '}';
    return out;
}

} // namespace

// Numbers that are unset or unreadable come out as 0, which turns the switch off. The two flags
// need the value 1 exactly; a word such as "true" leaves them off.
Switches Switches::fromEnvironment() {
    Switches s;
    s.replyDelayMs = qEnvironmentVariableIntValue("STANDIN_REPLY_DELAY_MS");
    s.delayMethods = methodList("STANDIN_DELAY_METHODS");
    s.wrongTypeMethods = methodList("STANDIN_WRONG_TYPE_METHODS");
    s.garbledMethods = methodList("STANDIN_GARBLED_METHODS");
    s.longReplyMethods = methodList("STANDIN_LONG_REPLY_METHODS");
    s.malformedLines = qEnvironmentVariableIntValue("STANDIN_MALFORMED_LINE") == 1;
    s.requestLog = qEnvironmentVariable("STANDIN_REQUEST_LOG");
    s.secondConnection = qEnvironmentVariableIntValue("STANDIN_SECOND_CONNECTION") == 1;
    s.overlongLine = qgetenv("STANDIN_OVERLONG_LINE").toLongLong();
    return s;
}

ControlChannel::ControlChannel(quint16 port, Switches switches, Core* core, QObject* parent)
    : QObject(parent), m_port(port), m_switches(std::move(switches)), m_core(core) {
    // start() opens at most two links, so the vector never moves its elements while onData() holds
    // a reference to one of them.
    m_links.reserve(2);
    m_core->setEventSink([this](const Json& event) { sendEvent(event); });
    connect(m_core, &Core::shutdownRequested, this, [this] {
        // Set before any socket closes, so that a disconnect during the wait below does not make
        // onClosed() end the run a second time.
        m_shuttingDown = true;
        // The reply to shutdown goes out first, also when it is answered late.
        const bool late = m_switches.replyDelayMs > 0 &&
                          (m_switches.delayMethods.empty() || m_switches.delayMethods.count("shutdown"));
        // Core emits the signal right after handing over its reply, so a late reply is already on
        // a timer. With a delay of 500 ms the reply is written at 500 and this runs at 520. The
        // same test for lateness stands in sendReply() and has to stay in step with it.
        QTimer::singleShot(late ? m_switches.replyDelayMs + 20 : 0, this, [this] {
            for (auto& link : m_links) {
                if (link.socket) {
                    link.socket->flush();
                    // Blocks for up to a second per link, because the event loop may not get to
                    // write the remaining bytes once finished() has been emitted.
                    link.socket->waitForBytesWritten(1000);
                }
            }
            end(0);
        });
    });
}

ControlChannel::~ControlChannel() {
    // The sink captures this object, and Core is not owned here, so an event after destruction
    // would otherwise call into freed memory.
    m_core->setEventSink({});
}

// With two connections in use, names each link that onClosed() has not marked, so a test can tell
// from the notes which ones the client left open.
void ControlChannel::end(int exitCode) {
    if (m_switches.secondConnection) {
        for (const auto& link : m_links) {
            if (link.socket && !link.socket->property("closedNoted").toBool()) {
                Core::note(
                    QStringLiteral("control connection %1 was not closed by the client").arg(link.number));
            }
        }
    }
    emit finished(exitCode);
}

QTcpSocket* ControlChannel::open(int number) {
    auto* socket = new QTcpSocket(this);
    // The link is stored before connecting, so the handlers below find it whenever they run. They
    // capture the number and look the link up again instead of keeping a reference into the
    // vector.
    m_links.push_back(Link{socket, {}, number});
    connect(socket, &QTcpSocket::readyRead, this, [this, number] {
        for (auto& link : m_links) {
            if (link.number == number) {
                onData(link);
            }
        }
    });
    connect(socket, &QTcpSocket::connected, this,
            [number] { Core::note(QStringLiteral("control connection %1 established").arg(number)); });
    connect(socket, &QTcpSocket::disconnected, this, [this, number] { onClosed(number); });
    // A refused connection never emits disconnected, so the failure is passed to onClosed() from
    // here. A close by the remote end is left to the disconnected signal.
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket, number](QAbstractSocket::SocketError error) {
                if (socket->state() == QAbstractSocket::UnconnectedState &&
                    error != QAbstractSocket::RemoteHostClosedError) {
                    Core::note(
                        QStringLiteral("control connection %1: %2").arg(number).arg(socket->errorString()));
                    onClosed(number);
                }
            });
    socket->connectToHost(QHostAddress::LocalHost, m_port);
    return socket;
}

void ControlChannel::start() {
    QTcpSocket* first = open(1);
    if (m_switches.secondConnection) {
        // The second link opens only once the first is connected, so number 2 is the newest entry
        // and the one sendEvent() tries first.
        connect(first, &QTcpSocket::connected, this, [this] { open(2); });
    }
}

// Can be reached twice for one socket, from the error and the disconnected signal; the
// "closedNoted" property makes the second call return early. With two links, losing the first
// while the second is up changes nothing more, and losing the second as well ends the run with
// code 0.
void ControlChannel::onClosed(int number) {
    bool anyOpen = false;
    for (auto& link : m_links) {
        if (link.number == number && link.socket) {
            if (link.socket->property("closedNoted").toBool()) {
                return;
            }
            link.socket->setProperty("closedNoted", true);
            if (m_switches.secondConnection) {
                Core::note(QStringLiteral("control connection %1 was closed by the client").arg(number));
            }
        }
    }
    for (auto& link : m_links) {
        // A socket that is still connecting counts as open, so the run does not end while a
        // connection is on its way.
        if (link.socket && link.socket->state() != QAbstractSocket::UnconnectedState &&
            !link.socket->property("closedNoted").toBool()) {
            anyOpen = true;
        }
    }
    if (!anyOpen && !m_shuttingDown) {
        Core::note("control connection closed; exiting");
        m_shuttingDown = true;
        end(0);
    }
}

void ControlChannel::onData(Link& link) {
    // A read may end in the middle of a line; the rest stays in pending until a later read brings
    // the line end.
    link.pending += link.socket->readAll();
    // Lines end at a line feed, a carriage return, or both.
    for (;;) {
        const int lf = link.pending.indexOf('\n');
        const int cr = link.pending.indexOf('\r');
        int end = -1;
        if (lf >= 0 && cr >= 0) {
            // The earlier of the two ends the line: with a carriage return at 2 and a line feed at
            // 5, the line is 2 bytes long. If one is missing its index is -1, so the maximum below
            // picks the other, or -1 when there is neither.
            end = std::min(lf, cr);
        } else {
            end = std::max(lf, cr);
        }
        if (end < 0) {
            break;
        }
        const QByteArray line = link.pending.left(end);
        int skip = 1;
        // Both bytes are removed as one line end. If the line feed only arrives with the next
        // read, it yields an empty line, which onLine() does not treat as a request.
        if (link.pending.at(end) == '\r' && end + 1 < link.pending.size() &&
            link.pending.at(end + 1) == '\n') {
            skip = 2;
        }
        // Removed before the line is handled, so pending holds only unread input whatever the
        // handler does.
        link.pending.remove(0, end + skip);
        onLine(link.socket, line);
        // Handling the line may have destroyed the socket, which clears the QPointer; a reply to a
        // further line would have nowhere to go.
        if (!link.socket) {
            return;
        }
    }
}

void ControlChannel::onLine(QTcpSocket* socket, const QByteArray& raw) {
    // Logged untrimmed and ahead of all checks, so the log also shows lines that are dropped
    // below. The file is opened and closed for each line, which leaves it complete after each
    // request.
    if (!m_switches.requestLog.isEmpty()) {
        QFile log(m_switches.requestLog);
        if (log.open(QIODevice::Append)) {
            log.write(raw + '\n');
        }
    }
    const QByteArray line = raw.trimmed();
    if (line.isEmpty()) {
        return;
    }
    if (!jsonNestingWithin(std::string_view(line.constData(), static_cast<std::size_t>(line.size())))) {
        Core::note(QStringLiteral("dropped a request line nested too deep (%1 bytes)").arg(line.size()));
        return;
    }
    // Exceptions are off: unreadable text gives a discarded value, which is no object and so fails
    // the next test. Such a line gets a note but no reply.
    const Json request = Json::parse(line.toStdString(), nullptr, false);
    if (!request.is_object() || !request.contains("method") || !request["method"].is_string()) {
        Core::note(QStringLiteral("dropped an unreadable request line (%1 bytes)").arg(line.size()));
        return;
    }
    const std::string method = request["method"].get<std::string>();
    // An id that is absent or not text, such as the number 7, is replaced by an empty one, and the
    // reply carries that.
    const std::string id =
        request.contains("id") && request["id"].is_string() ? request["id"].get<std::string>() : "";
    const Json data = request.contains("data") ? request["data"] : Json();
    if (!kMethods.count(method)) {
        Core::note(QStringLiteral("unknown method %1").arg(QString::fromStdString(method)));
        // Written directly and not through sendReply(), so the delay switch does not apply here.
        writeReply(socket, "message", id, "unknown method " + method, -1);
        return;
    }
    // The answer may come long after this call, as for a delay test, and the socket may be gone by
    // then; the QPointer turns null in that case.
    QPointer<QTcpSocket> target(socket);
    m_core->handle(method, data, [this, target, method, id](Json reply, int code) {
        sendReply(target, method, id, std::move(reply), code);
    });
}

void ControlChannel::sendReply(QPointer<QTcpSocket> socket, const std::string& method, const std::string& id,
                               Json data, int code) {
    // An empty method list means that a positive delay holds for every method.
    const bool late = m_switches.replyDelayMs > 0 &&
                      (m_switches.delayMethods.empty() || m_switches.delayMethods.count(method));
    if (!late) {
        if (socket) {
            writeReply(socket, method, id, std::move(data), code);
        }
        return;
    }
    // The timer is bound to this object and is dropped with it. The socket is tested again when it
    // fires, and the lambda is mutable so that the data can be moved out.
    QTimer::singleShot(m_switches.replyDelayMs, this,
                       [this, socket, method, id, data = std::move(data), code]() mutable {
                           if (socket) {
                               writeReply(socket, method, id, std::move(data), code);
                           }
                       });
}

std::string ControlChannel::genericReply(const std::string& method, Json data, const std::string& id,
                                         int code) const {
    Json reply = Json::object();
    reply["method"] = method;
    reply["data"] = std::move(data);
    reply["id"] = id;
    reply["code"] = code;
    // Bytes that are not valid UTF-8 are replaced; by default dump() would throw on them.
    std::string line = reply.dump(-1, ' ', false, Json::error_handler_t::replace);
    // A reply of 1000 bytes gets 59064 bytes of padding, which lifts it past the limit. The size
    // test also keeps the unsigned subtraction from wrapping.
    if (m_switches.longReplyMethods.count(method) && line.size() < kLongReply) {
        // Padding that a reader ignores: an extra key inside the answer (or inside the JSON text it
        // carries), or else an extra key of the reply itself.
        const std::string padding(kLongReply - line.size() + 64, 'x');
        Json& payload = reply["data"];
        if (payload.is_object()) {
            payload["x-padding"] = padding;
        } else if (payload.is_string()) {
            // Answers such as getTraffic carry an object as JSON text, so the padding goes inside
            // that text. Plain text or a list gets the extra key on the outer reply.
            Json inner = Json::parse(payload.get<std::string>(), nullptr, false);
            if (inner.is_object()) {
                inner["x-padding"] = padding;
                payload = inner.dump();
            } else {
                reply["x-padding"] = padding;
            }
        } else {
            reply["x-padding"] = padding;
        }
        line = reply.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return line;
}

void ControlChannel::writeReply(QTcpSocket* socket, const std::string& method, const std::string& id,
                                Json data, int code) {
    // The distortions run before the line is built, and in this order: a method named in both
    // switches is answered with the garbled text.
    if (m_switches.wrongTypeMethods.count(method)) {
        data = wrongType(data);
    }
    if (m_switches.garbledMethods.count(method)) {
        // The right JSON type, but a text that is no record of any kind.
        data = "garbled: no record";
    }
    std::string line;
    // The direct writer declines text with bytes above 0x7F; the line then stays empty and the
    // generic dump below takes over. Text this long needs no padding, so skipping genericReply()
    // loses nothing.
    if (data.is_string() && data.get_ref<const std::string&>().size() >= kLongReply) {
        line = longTextReply(method, data.get_ref<const std::string&>(), id, code).value_or(std::string());
    }
    if (line.empty()) {
        line = genericReply(method, std::move(data), id, code);
    }
    if (m_switches.overlongLine > 0) {
        // Once: a line longer than a reader should ever hold, in pieces.
        for (qint64 left = std::exchange(m_switches.overlongLine, 0); left > 0; left -= 1024 * 1024) {
            // For 2621440 bytes this writes 1048576 twice and then 524288. The switch was set to 0
            // as the loop began, so later replies skip it.
            socket->write(QByteArray(static_cast<qsizetype>(std::min<qint64>(left, 1024 * 1024)), 'x'));
        }
        socket->write("\n");
    }
    if (m_switches.malformedLines) {
        // Sent ahead of every reply while the switch is on: first an object that is never closed,
        // then a line whose text is not valid UTF-8. The real reply still follows on a line of its
        // own.
        socket->write("{\"method\":\"getProxies\",\"data\":{\"proxies\":\n");
        socket->write(
            QByteArray("{\"method\":\"message\",\"data\":\"\xc3\x28\xff\xfe\",\"id\":\"\",\"code\":0}\n"));
    }
    // Both writers escape line feeds inside text and add no indentation, so this is the only one
    // in the record.
    line.push_back('\n');
    socket->write(line.data(), static_cast<qint64>(line.size()));
}

// An event is dropped, not queued, when no link is connected. Events do not pass through
// writeReply(), so the delay and distortion switches leave them alone.
void ControlChannel::sendEvent(const Json& event) {
    // Events go to the newest open connection.
    for (auto it = m_links.rbegin(); it != m_links.rend(); ++it) {
        if (it->socket && it->socket->state() == QAbstractSocket::ConnectedState) {
            Json message = Json::object();
            message["method"] = "message";
            message["data"] = event;
            message["id"] = "";
            message["code"] = 0;
            it->socket->write(
                QByteArray::fromStdString(message.dump(-1, ' ', false, Json::error_handler_t::replace)) +
                '\n');
            return;
        }
    }
}

} // namespace varnel::standin
