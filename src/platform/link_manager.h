#pragma once
// Listens to the incoming links and hands the profile URL of an install link to the caller.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace varnel::platform {

class IncomingLinks;

// The profile URL an install link carries: host exactly "install-config" and a "url" query parameter
// (percent-decoded) that is an http or https URL. Anything else gives nullopt.
std::optional<QString> installUrlFromLink(const QString& link);

class LinkManager {
public:
    using InstallHandler = std::function<void(const QString& profileUrl)>;

    explicit LinkManager(IncomingLinks& links) : m_links(links) {}
    ~LinkManager();

    // Starts listening, replacing an earlier listener, so each link is handled once.
    void initAppLinksListen(InstallHandler install);
    void destroy();
    bool isListening() const { return m_subscription.has_value(); }

private:
    IncomingLinks& m_links;
    std::optional<std::uint64_t> m_subscription;
};

} // namespace varnel::platform
