// The managed rule section's backend on the service account's own services: the zone a profile
// belongs to, the zone's configuration (cached or built in, never downloaded here), the zone's stored
// choice, and the rule-override service's source checks. It is the section's default backend.

#include "ui/app/overrides/managed_rule_backend.h"

#include "app/composition_root.h"
#include "auth/remote_config_service.h"
#include "auth/rule_override.h"
#include "l10n/app_localizations.h"

namespace varnel::ui {

namespace {

class ServiceBackend : public ManagedRuleBackend {
public:
    std::optional<AuthSite> siteForProfile(const Profile& profile) override {
        return auth::managedSiteResolver()(profile);
    }
    QCoro::Task<AuthRuleContract> loadContract(AuthSite site) override {
        const AuthZoneConfig config = co_await m_config.loadZoneConfig(site);
        const AuthRuleContract contract = config.ruleContract;
        co_return contract;
    }
    AuthRuleMode loadSelectedRuleMode(AuthSite site, const AuthRuleContract& contract) override {
        return m_config.loadSelectedRuleMode(site, contract);
    }
    QString loadCustomRuleUrl(AuthSite site, const AuthRuleContract& contract) override {
        return m_config.loadCustomRuleUrl(site, contract);
    }
    void saveSelectedRuleMode(AuthSite site, AuthRuleMode mode, const AuthRuleContract& contract) override {
        m_config.saveSelectedRuleMode(site, mode, contract);
    }
    void saveCustomRuleUrl(AuthSite site, const QString& url, const AuthRuleContract& contract) override {
        m_config.saveCustomRuleUrl(site, url, contract);
    }
    QCoro::Task<void> validateSelection(AuthRuleContract contract, AuthRuleMode mode,
                                        QString customUrl) override {
        AuthRuleOverrideSelection selection;
        selection.contract = contract;
        selection.mode = mode;
        selection.customUrl = customUrl;
        co_await m_rules.validateSelection(selection);
    }
    QCoro::Task<void> validateCustomRuleUrl(QString url) override {
        co_await m_rules.validateCustomRuleUrl(url);
    }
    // The built-in sets by name in the interface language (the service's own labels are English, for
    // the log); any other source is its address.
    QString sourceDisplayLabel(const QString& source) override {
        const QString trimmed = source.trimmed();
        if (trimmed == QLatin1String(auth::kBuiltinBlacklistSource)) {
            return appLocalizations().ruleSourceBuiltinBlacklist();
        }
        if (trimmed == QLatin1String(auth::kBuiltinWhitelistSource)) {
            return appLocalizations().ruleSourceBuiltinWhitelist();
        }
        return AuthRuleOverrideService::sourceDisplayLabel(source);
    }
    void invalidateState(qint64 profileId) override {
        if (CompositionRoot* root = CompositionRoot::current()) {
            root->stateRoot().invalidate(managedRuleOverrideStateProvider(profileId));
        }
    }

private:
    AuthRemoteConfigService m_config;
    AuthRuleOverrideService m_rules;
};

} // namespace

ManagedRuleBackendFactory& managedRuleBackendFactory() {
    static ManagedRuleBackendFactory factory = [] { return std::make_unique<ServiceBackend>(); };
    return factory;
}

} // namespace varnel::ui
