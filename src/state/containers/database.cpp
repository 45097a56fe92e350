#include "state/containers/database.h"

#include <algorithm>

#include "bridge/profile/profile_labels.h"
#include "common/indexing.h"
#include "common/print.h"
#include "storage/database/database.h"
#include "storage/database/table.h"

namespace varnel::state {

namespace {

// Starts a database write and moves on: the shown list has changed already. A write that fails (a
// full disk) is logged, `undo` puts the shown list back to what is stored, and the root tells it
// (storeFailed, with what `change` was, and the label of the profile it was written to when the
// change is told by it): a change that was not stored is never shown as made.
// The undo and the telling always come on a later pass of the event loop, also when the write had
// failed before it was awaited (the database's thread can be done first): the caller has returned and
// the change was shown before it is taken back, whichever side finishes first.
template <typename T>
void detach(Root& root, QCoro::Task<T> task, QString what, StoreChange change, std::function<void()> undo,
            QString profile = {}) {
    [](QCoro::Task<T> t, QString what, QString notStored, QString profile, QPointer<Root> root,
       std::function<void()> undo) -> QCoro::Task<void> {
        QString error;
        try {
            co_await std::move(t);
            co_return;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        commonPrint().log(QStringLiteral("database write failed (%1): %2").arg(what, error),
                          LogLevel::warning);
        if (root) {
            // Dropped with the root when it goes first.
            QMetaObject::invokeMethod(
                root.data(),
                [root, undo = std::move(undo), notStored, profile, error] {
                    undo();
                    emit root->storeFailed(notStored, profile, error);
                },
                Qt::QueuedConnection);
        }
    }(std::move(task), std::move(what), storeChangeKey(change), std::move(profile), QPointer<Root>(&root),
                                   std::move(undo));
}

// The writes of one change as one: every write runs, and the change fails with the first failure
// (it is put back and told once, however many of its writes failed).
template <typename T> QCoro::Task<void> allWrites(std::vector<QCoro::Task<T>> writes) {
    std::exception_ptr failure;
    for (QCoro::Task<T>& write : writes) {
        try {
            co_await std::move(write);
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// The undo of a write to a list the database stores: the container reads what is stored again.
template <typename V> std::function<void()> readStoredAgain(Root& root, const Provider<V>& container) {
    QPointer<Root> weak(&root);
    return [weak, container]() {
        if (weak) {
            weak->invalidate(container);
        }
    };
}

// A watched query as a stream: every delivery (value or error) goes to the sink until the handle is
// released.
template <typename T> StreamOpen<T> watchedStream(std::function<db::Query<T>(Database&)> query) {
    return [query](Ref& ref, StreamSink<T> sink) -> std::shared_ptr<void> {
        Database* db = ref.watch(databaseProvider);
        db::Watched<T>* raw = query(*db).watch().release();
        QObject::connect(raw, &db::WatchBase::changed, raw, [raw, sink]() {
            if (raw->hasError()) {
                sink.error(raw->error());
            } else {
                sink.value(raw->value());
            }
        });
        // Deleted at once: the watch must end while its database still exists (a root can go
        // before the database it was given).
        return std::shared_ptr<void>(raw, [](void* p) { delete static_cast<db::Watched<T>*>(p); });
    };
}

// Database-backed lists tell their watchers only when the list they carry changes item by item.
template <typename T> bool carriedListDiffers(const AsyncValue<QList<T>>& a, const AsyncValue<QList<T>>& b) {
    return a.valueOrPrevious() != b.valueOrPrevious();
}

Database& db(Root& root) {
    return *root.read(databaseProvider);
}

} // namespace

QString storeChangeKey(StoreChange change) {
    switch (change) {
    case StoreChange::profiles:
        break;
    case StoreChange::profileUpdate:
        return QStringLiteral("storeFailedProfileUpdate");
    case StoreChange::profileSubscription:
        return QStringLiteral("storeFailedProfileSubscription");
    case StoreChange::profileOpenGroup:
        return QStringLiteral("storeFailedProfileOpenGroup");
    case StoreChange::scripts:
        return QStringLiteral("storeFailedScripts");
    case StoreChange::rules:
        return QStringLiteral("storeFailedRules");
    }
    return QStringLiteral("storeFailedProfiles");
}

bool namesProfile(StoreChange change) {
    switch (change) {
    case StoreChange::profileUpdate:
    case StoreChange::profileSubscription:
    case StoreChange::profileOpenGroup:
        return true;
    case StoreChange::profiles:
    case StoreChange::scripts:
    case StoreChange::rules:
        break;
    }
    return false;
}

const Provider<Database*> databaseProvider = provider<Database*>(
    QStringLiteral("databaseProvider"), [](Ref&) { return &database(); }, false);

const Provider<AsyncProfiles> profilesStreamProvider = provider<AsyncProfiles>(
    QStringLiteral("profilesStreamProvider"), streamBuild<QList<Profile>>(watchedStream<QList<Profile>>(
                                                  [](Database& d) { return d.profilesDao().all(); })));

const Family<qint64, AsyncRules>
    addedRuleStreamProvider(QStringLiteral("addedRuleStreamProvider"), [](Ref& ref, const qint64& id) {
        return streamBuild<QList<Rule>>(
            watchedStream<QList<Rule>>([id](Database& d) { return d.rulesDao().allAddedRules(id); }))(ref);
    });

const Provider<QList<Profile>> profilesProvider = provider<QList<Profile>>(
    QStringLiteral("profilesProvider"), [](Ref& ref) { return listValue(ref.watch(profilesStreamProvider)); },
    false);

const Provider<AsyncScripts> scriptsProvider =
    provider<AsyncScripts>(QStringLiteral("scriptsProvider"),
                           streamBuild<QList<Script>>(watchedStream<QList<Script>>(
                               [](Database& d) { return d.scriptsDao().all(); })),
                           true, carriedListDiffers<Script>);

const Provider<AsyncRules> globalRulesProvider = provider<AsyncRules>(
    QStringLiteral("globalRulesProvider"),
    streamBuild<QList<Rule>>(watchedStream<QList<Rule>>([](Database& d) { return d.rulesDao().get(); })),
    true, carriedListDiffers<Rule>);

const Family<qint64, AsyncRules> profileAddedRulesProvider(
    QStringLiteral("profileAddedRulesProvider"),
    [](Ref& ref, const qint64& id) {
        return streamBuild<QList<Rule>>(watchedStream<QList<Rule>>(
            [id](Database& d) { return d.rulesDao().allProfileAddedRules(id); }))(ref);
    },
    true, carriedListDiffers<Rule>);

const Family<qint64, AsyncRuleIds> profileDisabledRuleIdsProvider(
    QStringLiteral("profileDisabledRuleIdsProvider"),
    [](Ref& ref, const qint64& id) {
        StreamOpen<QList<qint64>> open = [id](Ref& r, StreamSink<QList<qint64>> sink) {
            StreamSink<QList<Rule>> rules{[sink](QList<Rule> list) {
                                              QList<qint64> ids;
                                              for (const auto& rule : list) {
                                                  ids.append(rule.id);
                                              }
                                              sink.value(std::move(ids));
                                          },
                                          sink.error};
            return watchedStream<QList<Rule>>(
                [id](Database& d) { return d.rulesDao().allProfileDisabledRules(id); })(r, rules);
        };
        return streamBuild<QList<qint64>>(open)(ref);
    },
    true, notifyAlways<AsyncRuleIds>());

// ---- profiles -------------------------------------------------------------------------------------

void Profiles::put(const Profile& profile, StoreChange change) {
    const auto added = ProfilesExt::copyAndAddProfile(root.read(profilesProvider), profile);
    root.set(profilesProvider, added.a);
    detach(root, db(root).put(ProfilesDao::toCompanion(added.b)), QStringLiteral("profile put"), change,
           readStoredAgain(root, profilesProvider), namesProfile(change) ? added.b.realLabel() : QString());
}

void Profiles::del(qint64 id) {
    QList<Profile> list = root.read(profilesProvider);
    list.removeIf([id](const Profile& p) { return p.id == id; });
    root.set(profilesProvider, list);
    const auto& table = db::tables::profiles();
    detach(root, db(root).remove(table, db::Condition::equals(table, "id", id)),
           QStringLiteral("profile delete"), StoreChange::profiles, readStoredAgain(root, profilesProvider));
}

void Profiles::updateProfile(qint64 id, const std::function<Profile(const Profile&)>& update) {
    QList<Profile> list = root.read(profilesProvider);
    for (auto& p : list) {
        if (p.id == id) {
            p = update(p);
            const Profile stored = p;
            root.set(profilesProvider, list);
            detach(root, db(root).put(ProfilesDao::toCompanion(stored)), QStringLiteral("profile update"),
                   StoreChange::profiles, readStoredAgain(root, profilesProvider));
            return;
        }
    }
}

void Profiles::setAndReorder(const QList<Profile>& profiles) {
    root.set(profilesProvider, profiles);
    detach(root, db(root).profilesDao().setAll(profiles), QStringLiteral("profiles set"),
           StoreChange::profiles, readStoredAgain(root, profilesProvider));
}

void Profiles::reorder(const QList<Profile>& profiles) {
    root.set(profilesProvider, profiles);
    std::vector<db::Companion> rows;
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        if (profiles[i].order != std::optional<qint64>(i)) {
            rows.push_back(ProfilesDao::toCompanion(profiles[i], i));
        }
    }
    if (!rows.empty()) {
        detach(root, db(root).profilesDao().putAll(std::move(rows)), QStringLiteral("profiles reorder"),
               StoreChange::profiles, readStoredAgain(root, profilesProvider));
    }
}

// ---- scripts --------------------------------------------------------------------------------------

QList<Script> Scripts::value() {
    return listValue(root.read(scriptsProvider));
}
void Scripts::setValue(QList<Script> scripts) {
    root.set(scriptsProvider, AsyncScripts::data(std::move(scripts)));
}

void Scripts::put(const Script& script) {
    QList<Script> list = value();
    bool replaced = false;
    for (auto& s : list) {
        if (s.id == script.id) {
            s = script;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        list.append(script);
    }
    setValue(list);
    detach(root, db(root).put(ScriptsDao::toCompanion(script)), QStringLiteral("script put"),
           StoreChange::scripts, readStoredAgain(root, scriptsProvider));
}

void Scripts::del(qint64 id) {
    QList<Script> list = value();
    if (list.removeIf([id](const Script& s) { return s.id == id; }) == 0) {
        return;
    }
    setValue(list);
    const auto& table = db::tables::scripts();
    detach(root, db(root).remove(table, db::Condition::equals(table, "id", id)),
           QStringLiteral("script delete"), StoreChange::scripts, readStoredAgain(root, scriptsProvider));
}

bool Scripts::isExits(const QString& label) {
    const auto list = value();
    return std::any_of(list.begin(), list.end(), [&](const Script& s) { return s.label == label; });
}

// ---- rules ----------------------------------------------------------------------------------------

Provider<AsyncRules> RuleList::provider() const {
    return profileId ? profileAddedRulesProvider(*profileId) : globalRulesProvider;
}

QList<Rule> RuleList::value() {
    return listValue(root.read(provider()));
}
void RuleList::setValue(QList<Rule> rules) {
    root.set(provider(), AsyncRules::data(std::move(rules)));
}

void RuleList::put(const Rule& rule) {
    setValue(copyAndPut(value(), rule));
    auto& rules = db(root).rulesDao();
    if (profileId) {
        detach(root, rules.putProfileAddedRule(*profileId, rule), QStringLiteral("rule put"),
               StoreChange::rules, readStoredAgain(root, provider()));
    } else {
        detach(root, rules.put(rule), QStringLiteral("rule put"), StoreChange::rules,
               readStoredAgain(root, provider()));
    }
}

void RuleList::delAll(const QSet<qint64>& ids) {
    QList<Rule> list = value();
    list.removeIf([&](const Rule& r) { return ids.contains(r.id); });
    setValue(list);
    detach(root, db(root).rulesDao().delAll(ids), QStringLiteral("rules delete"), StoreChange::rules,
           readStoredAgain(root, provider()));
}

void RuleList::order(int oldIndex, int newIndex) {
    const QList<Rule> before = value();
    if (oldIndex < 0 || oldIndex >= before.size()) {
        return;
    }
    QList<Rule> list = before;
    const Rule moved = list.takeAt(oldIndex);
    int at = oldIndex < newIndex ? newIndex - 1 : newIndex;
    at = std::clamp(at, 0, static_cast<int>(list.size()));
    list.insert(at, moved);
    auto& rules = db(root).rulesDao();
    // A rule stored without a key sorts below every keyed one, so one new key among keyless rules
    // cannot place the moved rule: the whole list gets keys first, from the bottom up.
    if (std::any_of(list.begin(), list.end(), [](const Rule& r) { return !r.order.has_value(); })) {
        std::optional<QString> below;
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            below = indexing().generateKeyBetween(below, std::nullopt);
            list[i].order = below;
        }
        setValue(list);
        std::vector<QCoro::Task<qint64>> writes;
        for (const Rule& r : list) {
            writes.push_back(profileId ? rules.orderProfileAddedRule(*profileId, *r.order, r.id)
                                       : rules.orderGlobalRule(*r.order, r.id));
        }
        detach(root, allWrites(std::move(writes)), QStringLiteral("rule reorder"), StoreChange::rules,
               readStoredAgain(root, provider()));
        return;
    }
    // The list runs from the largest key down: the new key lies between the rule below and the one above.
    const std::optional<QString> below = at + 1 < list.size() ? list[at + 1].order : std::nullopt;
    const std::optional<QString> above = at - 1 >= 0 ? list[at - 1].order : std::nullopt;
    const QString key = indexing().generateKeyBetween(below, above);
    // The moved rule carries its key at once, so a second move before the stored list comes back
    // counts with it.
    list[at].order = key;
    setValue(list);
    auto write = profileId ? rules.orderProfileAddedRule(*profileId, key, moved.id)
                           : rules.orderGlobalRule(key, moved.id);
    QPointer<Root> weak(&root);
    const auto p = provider();
    detach(root, std::move(write), QStringLiteral("rule reorder"), StoreChange::rules,
           [weak, p, list, before]() {
               // Put the list back unless something else has replaced it meanwhile.
               if (weak && listValue(weak->read(p)) == list) {
                   weak->set(p, AsyncRules::data(before));
               }
           });
}

void ProfileDisabledRuleIds::put(qint64 ruleId) {
    QList<qint64> ids = value();
    if (!ids.contains(ruleId)) {
        ids.prepend(ruleId);
    }
    root.set(profileDisabledRuleIdsProvider(profileId), AsyncRuleIds::data(ids));
    detach(root, db(root).rulesDao().putDisabledLink(profileId, ruleId), QStringLiteral("rule switch off"),
           StoreChange::rules, readStoredAgain(root, profileDisabledRuleIdsProvider(profileId)));
}

void ProfileDisabledRuleIds::del(qint64 ruleId) {
    QList<qint64> ids = value();
    ids.removeAll(ruleId);
    root.set(profileDisabledRuleIdsProvider(profileId), AsyncRuleIds::data(ids));
    detach(root, db(root).rulesDao().delDisabledLink(profileId, ruleId), QStringLiteral("rule switch on"),
           StoreChange::rules, readStoredAgain(root, profileDisabledRuleIdsProvider(profileId)));
}

QList<qint64> ProfileDisabledRuleIds::value() {
    return listValue(root.read(profileDisabledRuleIdsProvider(profileId)));
}

} // namespace varnel::state
