#include "platform/method_channel.h"

#include <map>
#include <memory>

namespace varnel::platform {

MissingPluginError::MissingPluginError(const QString& channel, const QString& method)
    : std::runtime_error(QStringLiteral("No implementation found for method %1 on channel %2")
                             .arg(method, channel)
                             .toStdString()) {}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) {
    if (!m_platformHandler) {
        throw MissingPluginError(m_name, method);
    }
    // Copy the handler: a handler may replace itself while it runs.
    auto handler = m_platformHandler;
    MethodCall call{std::move(method), std::move(arguments)};
    QCoro::Task<QVariant> pending = handler(std::move(call));
    QVariant answer = co_await std::move(pending);
    co_return answer;
}

QCoro::Task<QVariant> MethodChannel::invokeFromPlatform(QString method, QVariant arguments) {
    if (!m_clientHandler) {
        throw MissingPluginError(m_name, method);
    }
    auto handler = m_clientHandler;
    MethodCall call{std::move(method), std::move(arguments)};
    QCoro::Task<QVariant> pending = handler(std::move(call));
    QVariant answer = co_await std::move(pending);
    co_return answer;
}

MethodChannel& platformChannel(const QString& name) {
    static std::map<QString, std::unique_ptr<MethodChannel>> channels;
    auto& slot = channels[name];
    if (!slot) {
        slot = std::make_unique<MethodChannel>(name);
    }
    return *slot;
}

} // namespace varnel::platform
