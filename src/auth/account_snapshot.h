#pragma once
// The account's balance and commission as the account page shows them. The panels report them in
// the user-information and subscription payloads under keys and in money units that differ between
// panel flavours; the adapter of the zone's flavour reads them. The last known snapshot is kept per
// zone and e-mail in the key-value store.

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

#include "auth/auth_enums.h"
#include "models/json.h"
#include "models/record.h"

namespace varnel {

struct AuthAccountSnapshot {
    std::optional<double> balance;
    std::optional<double> commission;
    std::optional<QDateTime> updatedAt; // local time

    bool hasFigures() const { return balance.has_value() || commission.has_value(); }
    AuthAccountSnapshot withUpdatedAt(const std::optional<QDateTime>& when) const {
        AuthAccountSnapshot copy = *this;
        copy.updatedAt = when;
        return copy;
    }

    // {"balance": number|null, "commission": number|null, "updatedAt": ISO-8601 local time|null}.
    Json toJson() const;
    // Numbers as they are, non-blank texts parsed after trimming; anything else none.
    static AuthAccountSnapshot fromJson(const Json& map);

    VARNEL_RECORD(AuthAccountSnapshot, balance, commission, updatedAt)
};

// How a panel flavour reads the account. The flavours differ only in the money unit so far.
class CommonAuthBackendAdapter {
public:
    enum class MoneyUnit { cents, currency };

    virtual ~CommonAuthBackendAdapter() = default;
    virtual MoneyUnit moneyUnit() const { return MoneyUnit::currency; }
    // The panel's client-version endpoint (every flavour serves the same path so far).
    virtual QString appVersionPath() const { return QStringLiteral("/api/v1/client/app/getVersion"); }

    // The figures of the payloads (either may be none) with updatedAt now. Sources in order: the user
    // information, its "data", the subscription payload, its "data"; within each the keys in order.
    AuthAccountSnapshot parseAccountSnapshot(const std::optional<Json>& subscriptionPayload,
                                             const std::optional<Json>& userInfoPayload) const;
    // One money value in this adapter's unit; none when it is not accepted.
    std::optional<double> _parseMoney(const Json& value) const;
};

class V2BoardAuthBackendAdapter : public CommonAuthBackendAdapter {
public:
    MoneyUnit moneyUnit() const override { return MoneyUnit::cents; }
};

class XBoardAuthBackendAdapter : public CommonAuthBackendAdapter {
public:
    MoneyUnit moneyUnit() const override { return MoneyUnit::cents; }
};

// The adapter of a panel flavour (the common one for an unknown flavour).
const CommonAuthBackendAdapter& authBackendAdapterFor(AuthBackendType type);

namespace auth {
// "auth.account.snapshot.<zone>.<e-mail trimmed, lower-cased, URI-component encoded>".
QString accountSnapshotKey(AuthSite site, const QString& email);
} // namespace auth

} // namespace varnel
