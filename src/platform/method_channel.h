#pragma once
// A named two-way channel between the client and a native component, with method names and a
// map of arguments (the "standard method codec": QVariant maps, lists, numbers, texts, booleans).
// The client calls the native side with invokeMethod; the native side calls the client with
// invokeFromPlatform. Each side installs one handler; the channels are process-wide, by name.

#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <stdexcept>

namespace varnel::platform {

struct MethodCall {
    QString method;
    QVariant arguments;
};

// Raised when a call reaches a side that has no handler (no native component installed).
class MissingPluginError : public std::runtime_error {
public:
    MissingPluginError(const QString& channel, const QString& method);
};

class MethodChannel {
public:
    using Handler = std::function<QCoro::Task<QVariant>(MethodCall)>;

    explicit MethodChannel(QString name) : m_name(std::move(name)) {}

    const QString& name() const { return m_name; }

    // The client's receiver of calls from the native side.
    void setMethodCallHandler(Handler handler) { m_clientHandler = std::move(handler); }
    // The native component's receiver of calls from the client.
    void setPlatformHandler(Handler handler) { m_platformHandler = std::move(handler); }
    bool hasPlatformHandler() const { return static_cast<bool>(m_platformHandler); }

    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {});
    QCoro::Task<QVariant> invokeFromPlatform(QString method, QVariant arguments = {});

private:
    QString m_name;
    Handler m_clientHandler;
    Handler m_platformHandler;
};

// The process-wide channel of that name, created on first use.
MethodChannel& platformChannel(const QString& name);

inline const QString kProxyChannel = QStringLiteral("proxy");
inline const QString kWindowExtChannel = QStringLiteral("window_ext");

} // namespace varnel::platform
