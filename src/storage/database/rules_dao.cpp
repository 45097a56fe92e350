/*
 * Reads rule lists by joining rules to the links that place them, and writes rules, links and
 * order keys. A rule's row holds its id and value; which list it shows in, and where, is decided
 * by its link, so moving or disabling a rule writes the link table alone. Link ids are computed
 * from the link, which lets storing and deleting find the same row without a lookup. Because the
 * joins are inner, a link whose rule is gone yields no row.
 */
#include "storage/database/rules_dao.h"

#include "storage/database/database.h"
#include "storage/database/rows.h"

namespace varnel {

using namespace db;

namespace {

// The list queries join both tables, so a write to either can change their result; a watch on one
// alone would miss half of the changes.
const QSet<QString> kRuleTables{QStringLiteral("rules"), QStringLiteral("profile_rule_mapping")};

// Expects the columns id, value and link_order. The link's key is selected under that alias and
// becomes the order of the rule.
QList<Rule> rulesOf(const SqlRows& rows) {
    QList<Rule> out;
    out.reserve(static_cast<qsizetype>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto row = rows.row(i);
        out.push_back(
            rows::toRule(row, convert::toOptText(row.value(QStringLiteral("link_order")), "order")));
    }
    return out;
}

// Links without key sort after every keyed link; equal keys by link id, larger first (as text).
const std::string kGlobalRules =
    "SELECT r.id AS id, r.value AS value, l.\"order\" AS link_order FROM rules r "
    "INNER JOIN profile_rule_mapping l ON l.rule_id = r.id WHERE l.profile_id IS NULL "
    "ORDER BY l.\"order\" DESC NULLS LAST, l.id DESC";

// The scene is compared with IS because it may be NULL: "= NULL" matches no row, while "IS NULL"
// finds the links without scene.
const std::string kListRules =
    "SELECT r.id AS id, r.value AS value, l.\"order\" AS link_order FROM rules r "
    "INNER JOIN profile_rule_mapping l ON l.rule_id = r.id WHERE l.profile_id = ? AND l.scene IS ? "
    "ORDER BY l.\"order\" DESC NULLS LAST, l.id DESC";

// Global links first, then the profile's added links; within each block larger keys first. The
// link id breaks ties so that the order never depends on how SQLite happens to read the rows.
const std::string kAddedRules = "SELECT r.id AS id, r.value AS value, l.\"order\" AS link_order FROM rules r "
                                "INNER JOIN profile_rule_mapping l ON l.rule_id = r.id "
                                "WHERE (l.profile_id IS NULL OR (l.profile_id = ?1 AND l.scene = ?2)) "
                                "AND l.rule_id NOT IN (SELECT d.rule_id FROM profile_rule_mapping d WHERE "
                                "d.profile_id = ?1 AND d.scene = ?3) "
                                "ORDER BY (CASE WHEN l.profile_id IS NULL THEN 1 END) DESC NULLS LAST, "
                                "l.\"order\" DESC NULLS LAST, l.id DESC";

} // namespace

Query<QList<Rule>> RulesDao::get(std::optional<qint64> profileId, std::optional<RuleScene> scene) const {
    if (!profileId) {
        return Query<QList<Rule>>(&m_db, kRuleTables,
                                  [](SqlConnection& c) { return rulesOf(c.query(kGlobalRules)); });
    }
    // Captured by value below, since the query object can run its function long after this call
    // has returned.
    const SqlParams params{SqlValue(*profileId), convert::fromOptEnum(scene)};
    return Query<QList<Rule>>(&m_db, kRuleTables,
                              [params](SqlConnection& c) { return rulesOf(c.query(kListRules, params)); });
}

Query<QList<Rule>> RulesDao::allProfileAddedRules(qint64 profileId) const {
    return get(profileId, RuleScene::added);
}

Query<QList<Rule>> RulesDao::allProfileDisabledRules(qint64 profileId) const {
    return get(profileId, RuleScene::disabled);
}

Query<QList<Rule>> RulesDao::allAddedRules(qint64 profileId) const {
    // The text uses ?1 twice but it is one parameter, so three values are bound: profile, added,
    // disabled. The CASE gives 1 for global links and NULL for the profile's own, which puts the
    // global block first. With global rules keyed "b" and unkeyed and an added rule keyed "z", the
    // result is "b", the unkeyed one, then "z": keys are compared only within a block. The
    // excluded ids are tested against both blocks.
    const SqlParams params{SqlValue(profileId), convert::fromEnum(RuleScene::added),
                           convert::fromEnum(RuleScene::disabled)};
    return Query<QList<Rule>>(&m_db, kRuleTables,
                              [params](SqlConnection& c) { return rulesOf(c.query(kAddedRules, params)); });
}

// Writes the rule first, then its link, then reads the link's row id, all in one transaction. An
// order set on the passed rule is not stored: a new link starts without key and so sorts after the
// keyed ones.
QCoro::Task<qint64> RulesDao::put(Rule rule, std::optional<qint64> profileId,
                                  std::optional<RuleScene> scene) {
    const Statement ruleWrite = upsertStatement(rows::toCompanion(rule));
    const ProfileRuleLink link{
        .profileId = profileId, .ruleId = rule.id, .scene = scene, .order = std::nullopt};
    const QString key = link.key();
    // The values follow the question marks of the insert below: id, profile, rule, scene. The
    // order is a literal NULL there and takes no parameter.
    const SqlParams linkParams{SqlValue(key), convert::fromOpt(profileId), SqlValue(rule.id),
                               convert::fromOptEnum(scene)};
    return m_db.transaction<qint64>(kRuleTables, [ruleWrite, linkParams, key](SqlConnection& c) -> qint64 {
        c.execute(ruleWrite.sql, ruleWrite.params);
        // Whether the rule was new or edited, its link must exist. An existing link keeps its order
        // key: deciding by the connection's last inserted row id (which an update leaves at whatever
        // was inserted before) would clear the key of an edited rule, or skip its link altogether.
        c.execute(
            "INSERT INTO profile_rule_mapping (id, profile_id, rule_id, scene, \"order\") VALUES (?, ?, ?, "
            "?, NULL) "
            "ON CONFLICT (id) DO UPDATE SET profile_id = excluded.profile_id, rule_id = excluded.rule_id, "
            "scene = excluded.scene",
            linkParams);
        // The first row can be taken unchecked because the insert or update before it, in the same
        // transaction, has left a link with this id.
        return c.query("SELECT rowid FROM profile_rule_mapping WHERE id = ?", {SqlValue(key)})
            .row(0)
            .at(0)
            .toInt64();
    });
}

QCoro::Task<qint64> RulesDao::putProfileAddedRule(qint64 profileId, Rule rule) {
    return put(std::move(rule), profileId, RuleScene::added);
}

QCoro::Task<qint64> RulesDao::order(QString order, qint64 ruleId, std::optional<qint64> profileId,
                                    std::optional<RuleScene> scene) {
    // The new key comes first because SET precedes WHERE in the statement.
    const SqlParams params{SqlValue(order), convert::fromOpt(profileId), SqlValue(ruleId),
                           convert::fromOptEnum(scene)};
    return m_db.transaction<qint64>(
        QSet<QString>{QStringLiteral("profile_rule_mapping")}, [params](SqlConnection& c) {
            // IS lets an absent profile or scene match NULL. With both absent this changes the
            // links that have neither; with "=" it would change nothing. The result is 0 when no
            // link matches.
            return c.execute("UPDATE profile_rule_mapping SET \"order\" = ? WHERE profile_id IS ? AND "
                             "rule_id = ? AND scene IS ?",
                             params);
        });
}

QCoro::Task<qint64> RulesDao::orderGlobalRule(QString order, qint64 ruleId) {
    // The parameter named order hides the method of that name, hence the explicit this.
    return this->order(std::move(order), ruleId);
}

QCoro::Task<qint64> RulesDao::orderProfileAddedRule(qint64 profileId, QString order, qint64 ruleId) {
    return this->order(std::move(order), ruleId, profileId, RuleScene::added);
}

QCoro::Task<qint64> RulesDao::delAll(QSet<qint64> ruleIds) {
    std::vector<qint64> ids(ruleIds.begin(), ruleIds.end());
    return m_db.remove(tables::rules(), Condition::in(tables::rules(), "id", ids));
}

QCoro::Task<qint64> RulesDao::putDisabledLink(qint64 profileId, qint64 ruleId) {
    // Stored without key, so disabled links sort among themselves by link id unless they are given
    // a key later.
    const ProfileRuleLink link{
        .profileId = profileId, .ruleId = ruleId, .scene = RuleScene::disabled, .order = std::nullopt};
    return m_db.put(rows::toCompanion(link));
}

QCoro::Task<bool> RulesDao::delDisabledLink(qint64 profileId, qint64 ruleId) {
    // Must be built from the same fields as in putDisabledLink, because the row is found by the
    // computed key alone. Answers false when no such link was stored.
    const ProfileRuleLink link{
        .profileId = profileId, .ruleId = ruleId, .scene = RuleScene::disabled, .order = std::nullopt};
    const Statement st = deleteStatement(tables::profileRuleLinks(),
                                         Condition::equals(tables::profileRuleLinks(), "id", link.key()));
    return m_db.transaction<bool>(QSet<QString>{st.table},
                                  [st](SqlConnection& c) { return c.execute(st.sql, st.params) > 0; });
}

void RulesDao::restoreWithBatch(Batch& batch, const QList<Rule>& rules, const QList<ProfileRuleLink>& links) {
    // Row by row into the batch, as setAll would, without a list of every row beside it: a restore
    // may bring the rules by the hundred thousand.
    std::vector<qint64> ruleIds;
    ruleIds.reserve(static_cast<std::size_t>(rules.size()));
    for (const Rule& rule : rules) {
        batch.upsert(rows::toCompanion(rule));
        // Gathered while the rows are queued, so that the delete after the loop spares exactly the
        // rules just written.
        ruleIds.push_back(rule.id);
    }
    batch.remove(tables::rules(), Condition::notIn(tables::rules(), "id", ruleIds));

    QStringList keys;
    keys.reserve(links.size());
    for (const ProfileRuleLink& link : links) {
        const Companion row = rows::toCompanion(link);
        keys << row.value("id").toText(); // the row's own key text, shared
        batch.upsert(row);
    }
    batch.remove(tables::profileRuleLinks(), Condition::notIn(tables::profileRuleLinks(), "id", keys));
}

QList<Rule> RulesDao::allRules(SqlConnection& conn) {
    const SqlRows rows = conn.query("SELECT id, value FROM rules ORDER BY id");
    QList<Rule> out;
    out.reserve(static_cast<qsizetype>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Read without a link, so these rules carry no order; the keys come with allLinks.
        out.push_back(rows::toRule(rows.row(i), std::nullopt));
    }
    return out;
}

QList<ProfileRuleLink> RulesDao::allLinks(SqlConnection& conn) {
    // Sorted by row number, not by the text id, which would put the links in the order of their
    // keys' spelling.
    const SqlRows rows = conn.query(
        "SELECT id, profile_id, rule_id, scene, \"order\" FROM profile_rule_mapping ORDER BY rowid");
    QList<ProfileRuleLink> out;
    out.reserve(static_cast<qsizetype>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out.push_back(rows::toLink(rows.row(i)));
    }
    return out;
}

Query<QList<Rule>> RulesDao::rules() const {
    // Names its own table only, so a changed link does not run this query again; links() does the
    // same for the other table.
    return Query<QList<Rule>>(&m_db, {QStringLiteral("rules")}, [](SqlConnection& c) { return allRules(c); });
}

Query<QList<ProfileRuleLink>> RulesDao::links() const {
    return Query<QList<ProfileRuleLink>>(&m_db, {QStringLiteral("profile_rule_mapping")},
                                         [](SqlConnection& c) { return allLinks(c); });
}

} // namespace varnel
