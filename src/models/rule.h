#pragma once
// Rule lines: "TYPE,content,target[,src][,no-resolve]". `Rule` is a user rule holding such a line;
// `ParsedRule` takes a line apart and puts it back together.

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

#include "common/enums.h"
#include "models/json.h"
#include "models/record.h"

namespace varnel {

// The rule types; the text in a line is the value name with every underscore replaced by a hyphen.
VARNEL_ENUM(RuleAction, DOMAIN, DOMAIN_SUFFIX, DOMAIN_KEYWORD, DOMAIN_REGEX, GEOSITE, IP_CIDR, IP_CIDR6,
            IP_SUFFIX, IP_ASN, GEOIP, SRC_GEOIP, SRC_IP_ASN, SRC_IP_CIDR, SRC_IP_SUFFIX, DST_PORT, SRC_PORT,
            IN_PORT, IN_TYPE, IN_USER, IN_NAME, PROCESS_PATH, PROCESS_PATH_REGEX, PROCESS_NAME,
            PROCESS_NAME_REGEX, UID, NETWORK, DSCP, RULE_SET, AND, OR, NOT, SUB_RULE, MATCH)

// The targets the rule dialog suggests; MATCH stands for the target of the profile's last MATCH rule.
VARNEL_ENUM(RuleTarget, DIRECT, REJECT, MATCH)

// "DOMAIN-SUFFIX" for DOMAIN_SUFFIX.
QString ruleActionText(RuleAction action);
// The types after which the flags "src" and "no-resolve" are written.
bool hasParams(RuleAction action);
// Every type the dialog offers for a new rule: all but MATCH, RULE_SET and SUB_RULE, in order.
QList<RuleAction> addedRuleActions();

// A line that cannot be taken apart (fewer than two parts once the flags are dropped).
class RuleParseError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct Rule {
    qint64 id = 0;
    QString value;
    std::optional<QString> order; // fractional order key; none for a new rule

    // A new rule with a fresh id, the line and no order key.
    static Rule create(const QString& line);

    struct Changes {
        std::optional<QString> value;
        std::optional<std::optional<QString>> order;
    };
    Rule copyWith(const Changes& changes) const;

    static Rule fromJson(const Json& json);
    Json toJson() const;

    VARNEL_RECORD(Rule, id, value, order)
};

// A copy of the list in which the rule with the same id is replaced in place, or, when no rule has
// that id, the rule is put first.
QList<Rule> copyAndPut(const QList<Rule>& rules, const Rule& rule);

struct ParsedRule {
    RuleAction ruleAction = RuleAction::DOMAIN;
    std::optional<QString> content;      // none for RULE-SET
    std::optional<QString> ruleTarget;   // none for SUB-RULE
    std::optional<QString> ruleProvider; // RULE-SET only
    std::optional<QString> subRule;      // SUB-RULE only
    bool noResolve = false;
    bool src = false;

    // Throws RuleParseError when the line has fewer than two parts once the flags are dropped.
    static ParsedRule parseString(const QString& line);
    // The line rebuilt: type, content (or provider), target (or sub-rule), then the flags of the
    // types that take them.
    QString value() const;

    VARNEL_RECORD(ParsedRule, ruleAction, content, ruleTarget, ruleProvider, subRule, noResolve, src)
};

// The fields of a rule that hold a separator of the line: a comma that would start another part, or a
// line break or other control character. Such a rule is read by the core as another rule than the one
// written ("x.com,REJECT" as content before the target DIRECT makes REJECT the target). The content of
// a logical rule (AND, OR, NOT) and of a SUB-RULE is a bracketed list: its commas inside brackets are
// part of it.
struct RuleSeparatorFaults {
    bool content = false; // the content, or the provider of a RULE-SET rule
    bool target = false;  // the target, or the sub-rule of a SUB-RULE rule
    bool any() const { return content || target; }
};
RuleSeparatorFaults ruleSeparatorFaults(const ParsedRule& rule);
// The faults of a stored or written line; a line that cannot be taken apart counts as a faulty content.
RuleSeparatorFaults ruleLineSeparatorFaults(const QString& line);

} // namespace varnel
