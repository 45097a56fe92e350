#pragma once
// The containers of the lists the database stores: profiles, override scripts, global rules, and per
// profile the added rules, the switched-off global rules and the rules in effect. Each follows a
// watched query; a write changes the shown list at once and stores the same change without waiting.
// A store that fails (a full disk) is logged as a warning, the list shows what is stored again (a
// failed reorder puts back the list it moved) and the root tells it (Root::storeFailed), naming what
// was not stored.

#include <QList>
#include <QSet>

#include <functional>
#include <optional>

#include "models/profile.h"
#include "models/rule.h"
#include "state/framework/container.h"

namespace varnel {
class Database;
}

namespace varnel::state {

using AsyncProfiles = AsyncValue<QList<Profile>>;
using AsyncScripts = AsyncValue<QList<Script>>;
using AsyncRules = AsyncValue<QList<Rule>>;
using AsyncRuleIds = AsyncValue<QList<qint64>>;

// What a change whose write failed was, as the user is told: a change the user made to one of the
// lists, or what the client writes to one profile on its own, which the user is told by that profile's
// label: its update (a download, automatic or asked for), the account's new subscription content for
// it, the proxy group it has open (the client keeps it in step with the mode and the groups shown). A
// notice of "the change to the profiles" for those read as the failure of whatever the user had just
// done. Root::storeFailed names it by its catalogue key (storeChangeKey).
enum class StoreChange { profiles, scripts, rules, profileUpdate, profileSubscription, profileOpenGroup };
QString storeChangeKey(StoreChange change);
// Whether the change is told by the label of the profile it was written to.
bool namesProfile(StoreChange change);

// The database the containers read and write: the process-wide one unless overridden (tests).
extern const Provider<Database*> databaseProvider;

extern const Provider<AsyncProfiles> profilesStreamProvider;
extern const Family<qint64, AsyncRules> addedRuleStreamProvider;

extern const Provider<QList<Profile>> profilesProvider;
extern const Provider<AsyncScripts> scriptsProvider;
extern const Provider<AsyncRules> globalRulesProvider;
extern const Family<qint64, AsyncRules> profileAddedRulesProvider;
extern const Family<qint64, AsyncRuleIds> profileDisabledRuleIdsProvider;

// The list an asynchronous list container shows: its data, or an empty list.
template <typename T> QList<T> listValue(const AsyncValue<QList<T>>& v) {
    return v.valueOrPrevious().value_or(QList<T>());
}

struct Profiles {
    Root& root;
    // The profile in place of the one with its id, or appended, its label made unique.
    void put(const Profile& profile, StoreChange change = StoreChange::profiles);
    void del(qint64 id);
    void updateProfile(qint64 id, const std::function<Profile(const Profile&)>& update);
    // The list as given; stored with each index as its order, every other stored profile deleted.
    void setAndReorder(const QList<Profile>& profiles);
    // The list as given; stores only the profiles whose order is not their index.
    void reorder(const QList<Profile>& profiles);
};

struct Scripts {
    Root& root;
    void put(const Script& script);
    void del(qint64 id);
    bool isExits(const QString& label);
    QList<Script> value();
    void setValue(QList<Script> scripts);
};

// The rules of one list: the global rules (no profile) or the rules added to one profile.
struct RuleList {
    Root& root;
    std::optional<qint64> profileId;

    void put(const Rule& rule);
    void delAll(const QSet<qint64>& ids);
    // Moves a rule (indexes as a drag-to-reorder list reports them) and stores a key between its new
    // neighbours. Throws when the neighbours' keys admit none; the list is then left as it was.
    void order(int oldIndex, int newIndex);
    QList<Rule> value();
    void setValue(QList<Rule> rules);

    Provider<AsyncRules> provider() const;
};
inline RuleList globalRules(Root& root) {
    return RuleList{root, std::nullopt};
}
inline RuleList profileAddedRules(Root& root, qint64 profileId) {
    return RuleList{root, profileId};
}

struct ProfileDisabledRuleIds {
    Root& root;
    qint64 profileId;
    void put(qint64 ruleId);
    void del(qint64 ruleId);
    QList<qint64> value();
};

} // namespace varnel::state
