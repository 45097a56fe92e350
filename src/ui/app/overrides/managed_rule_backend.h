#pragma once
// What the managed rule section needs of the service account: the zone of a profile, the zone's rule
// contract, the stored choice of the zone, the check of a rule source, and the label of a source.
// The section holds one for its life, made by the process-wide factory: by default the one on the
// service account's rule-override service (managed_rule_service_backend.cpp) where the build has that
// service; without a factory no profile has a zone and the section shows nothing.

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "auth/auth_enums.h"
#include "auth/remote_config.h"
#include "models/profile.h"

namespace varnel::ui {

class ManagedRuleBackend {
public:
    virtual ~ManagedRuleBackend() = default;

    virtual std::optional<AuthSite> siteForProfile(const Profile& profile) = 0;
    // The cached or built-in configuration's contract; no download.
    virtual QCoro::Task<AuthRuleContract> loadContract(AuthSite site) = 0;
    virtual AuthRuleMode loadSelectedRuleMode(AuthSite site, const AuthRuleContract& contract) = 0;
    virtual QString loadCustomRuleUrl(AuthSite site, const AuthRuleContract& contract) = 0;
    // Both throw when the choice cannot be stored.
    virtual void saveSelectedRuleMode(AuthSite site, AuthRuleMode mode, const AuthRuleContract& contract) = 0;
    virtual void saveCustomRuleUrl(AuthSite site, const QString& url, const AuthRuleContract& contract) = 0;
    // Load and parse the source of the choice; throw what tells the user (failureText) why it is
    // unusable.
    virtual QCoro::Task<void> validateSelection(AuthRuleContract contract, AuthRuleMode mode,
                                                QString customUrl) = 0;
    virtual QCoro::Task<void> validateCustomRuleUrl(QString url) = 0;
    virtual QString sourceDisplayLabel(const QString& source) = 0;
    // The profile's shown mode is worked out again.
    virtual void invalidateState(qint64 profileId) = 0;
};

using ManagedRuleBackendFactory = std::function<std::unique_ptr<ManagedRuleBackend>()>;
ManagedRuleBackendFactory& managedRuleBackendFactory();

namespace managed_rule {
inline constexpr auto kBuiltinPrefix = "builtin://";
inline constexpr auto kBuiltinBlacklist = "builtin://blacklist";
inline constexpr auto kBuiltinWhitelist = "builtin://whitelist";
// The modes a contract offers, in their order.
QList<AuthRuleMode> availableModes(const AuthRuleContract& contract);
// The contract's source for a mode ("" for original; for custom the given address), trimmed.
QString sourceUrl(const AuthRuleContract& contract, AuthRuleMode mode, const QString& customUrl);
} // namespace managed_rule

} // namespace varnel::ui
