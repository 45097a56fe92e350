#pragma once
// The user's rules and the links that place them in lists: global rules (a link without profile
// and scene), rules added to one profile (scene "added") and global rules switched off for one
// profile (scene "disabled"). A rule read from a list carries the order key of its link; lists show
// larger keys first and unkeyed links last.

#include <QList>
#include <QSet>

#include <optional>

#include "models/profile.h"
#include "models/rule.h"
#include "storage/database/query.h"

namespace varnel {

class Database;

class RulesDao {
public:
    explicit RulesDao(Database& db) : m_db(db) {}

    // The rules of one list: without a profile the global rules (links without profile, any scene);
    // with one, the rules linked to it in `scene` (none matches only links without scene).
    db::Query<QList<Rule>> get(std::optional<qint64> profileId = std::nullopt,
                               std::optional<RuleScene> scene = std::nullopt) const;
    db::Query<QList<Rule>> allProfileAddedRules(qint64 profileId) const;
    db::Query<QList<Rule>> allProfileDisabledRules(qint64 profileId) const;
    // The rules that apply to the profile: the global rules not switched off for it, then its added
    // rules; each block by key, larger first.
    db::Query<QList<Rule>> allAddedRules(qint64 profileId) const;

    // Stores the rule and its link in one transaction. A link that already exists keeps its order
    // key, so editing a rule's line never moves it. Answers the link's row id.
    QCoro::Task<qint64> put(Rule rule, std::optional<qint64> profileId = std::nullopt,
                            std::optional<RuleScene> scene = std::nullopt);
    QCoro::Task<qint64> putProfileAddedRule(qint64 profileId, Rule rule);

    // Sets the order key of the rule's link in one list; answers the number of links changed.
    QCoro::Task<qint64> order(QString order, qint64 ruleId, std::optional<qint64> profileId = std::nullopt,
                              std::optional<RuleScene> scene = std::nullopt);
    QCoro::Task<qint64> orderGlobalRule(QString order, qint64 ruleId);
    QCoro::Task<qint64> orderProfileAddedRule(qint64 profileId, QString order, qint64 ruleId);

    // Deletes the rules with these ids; their links stay (and no longer show in any list).
    QCoro::Task<qint64> delAll(QSet<qint64> ruleIds);

    QCoro::Task<qint64> putDisabledLink(qint64 profileId, qint64 ruleId);
    QCoro::Task<bool> delDisabledLink(qint64 profileId, qint64 ruleId);

    // Adds to the batch the replacement of both tables by the given rules and links.
    static void restoreWithBatch(db::Batch& batch, const QList<Rule>& rules,
                                 const QList<ProfileRuleLink>& links);

    // Rows of the two tables, read synchronously on a connection (the restore of a backup).
    static QList<Rule> allRules(db::SqlConnection& conn);
    static QList<ProfileRuleLink> allLinks(db::SqlConnection& conn);
    db::Query<QList<Rule>> rules() const;
    db::Query<QList<ProfileRuleLink>> links() const;

private:
    Database& m_db;
};

} // namespace varnel
