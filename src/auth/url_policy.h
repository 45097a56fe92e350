#pragma once
// Which endpoint URLs the service account takes from outside documents (the remote configuration,
// panel replies). Only https URLs with a host are taken: a plain http panel, mirror, subscription or
// update URL would hand the session token, the subscription and the next configuration to anyone on
// the path. Builds for tests and ./run.sh also take http URLs whose host is a loopback address
// (the stand-in panel); release builds never do.

#include <QString>
#include <QStringList>

#include <optional>

namespace varnel::auth {

// True in builds made with VARNEL_TEST_ENDPOINTS (tests and ./run.sh).
bool testEndpointsEnabled();

// True for an https URL with a host, and in builds for tests for an http URL on a loopback host.
bool isAcceptedEndpointUrl(const QString& url);
// The trimmed URL when it is accepted, else none.
std::optional<QString> acceptedEndpointUrl(const std::optional<QString>& url);
// The accepted URLs, in order.
QStringList acceptedEndpointUrls(const QStringList& urls);

} // namespace varnel::auth
