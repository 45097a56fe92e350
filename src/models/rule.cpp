/*
 * Takes comma-separated rule lines apart into typed fields, joins such fields into a line again,
 * and finds fields whose text would shift the parts of a line. Parsing and writing share the type
 * names of ruleActionText, so a name written by one is recognised by the other. To check a raw
 * line, it is parsed first and the resulting fields are then scanned for separators. The user rule
 * around a line is handled here too: creating, changing, JSON, and replacing by id in a list.
 */
#include "models/rule.h"

#include <algorithm>

#include "common/snowflake.h"
#include "models/record_impl.h"

namespace varnel {

QString ruleActionText(RuleAction action) {
    return enumNameQ(action).replace(u'_', u'-');
}

bool hasParams(RuleAction action) {
    switch (action) {
    case RuleAction::GEOIP:
    case RuleAction::IP_ASN:
    case RuleAction::SRC_IP_ASN:
    case RuleAction::IP_CIDR:
    case RuleAction::IP_CIDR6:
    case RuleAction::IP_SUFFIX:
    case RuleAction::RULE_SET:
        return true;
    default:
        return false;
    }
}

QList<RuleAction> addedRuleActions() {
    QList<RuleAction> out;
    for (RuleAction a : enumValues<RuleAction>()) {
        if (a != RuleAction::MATCH && a != RuleAction::RULE_SET && a != RuleAction::SUB_RULE) {
            out.append(a);
        }
    }
    return out;
}

// ---- Rule ------------------------------------------------------------------------------------------

Rule Rule::create(const QString& line) {
    return Rule{.id = snowflake().id(), .value = line};
}

Rule Rule::copyWith(const Changes& c) const {
    Rule r = *this;
    if (c.value) {
        r.value = *c.value;
    }
    // The outer optional says whether to change the key, the inner one is the new key: an outer
    // value holding none clears the order, an absent outer value keeps it.
    if (c.order) {
        r.order = *c.order;
    }
    return r;
}

Rule Rule::fromJson(const Json& json) {
    json::requireObject(json, "rule");
    return Rule{
        .id = json::requireInt(json, "id"),
        .value = json::requireText(json, "value"),
        .order = json::getOptText(json, "order"),
    };
}

Json Rule::toJson() const {
    return Json{{"id", id}, {"value", value}, {"order", json::optional(order)}};
}

VARNEL_RECORD_IMPL(Rule)

QList<Rule> copyAndPut(const QList<Rule>& rules, const Rule& rule) {
    QList<Rule> out = rules;
    // Iterating the copy by mutable reference detaches it from the caller's list, which stays
    // unchanged. The search ends at the first matching id.
    for (Rule& r : out) {
        if (r.id == rule.id) {
            r = rule;
            return out;
        }
    }
    out.prepend(rule);
    return out;
}

// ---- ParsedRule ------------------------------------------------------------------------------------

ParsedRule ParsedRule::parseString(const QString& line) {
    // The split ignores brackets, so "AND,((DOMAIN,a.com),(NETWORK,udp)),DIRECT" falls into six
    // parts; the four middle ones are joined again below into "((DOMAIN,a.com),(NETWORK,udp))".
    const QStringList all = line.split(u',');
    ParsedRule out;
    QStringList parts;
    for (const QString& part : all) {
        // A flag is recognised at any position, but only as a whole part in this exact spelling.
        // Taking flags out first is what makes the last remaining part the target.
        if (part == QLatin1String("src")) {
            out.src = true;
        } else if (part == QLatin1String("no-resolve")) {
            out.noResolve = true;
        } else {
            parts.append(part);
        }
    }
    // Two parts are enough: "MATCH,DIRECT" has no middle, so its content becomes an empty string,
    // not none.
    if (parts.size() < 2) {
        throw RuleParseError("rule line has too few parts: " + line.toStdString());
    }
    for (RuleAction a : enumValues<RuleAction>()) {
        if (ruleActionText(a) == parts.first()) {
            out.ruleAction = a;
            break;
        }
    }
    if (out.ruleAction == RuleAction::SUB_RULE) {
        out.subRule = parts.last();
    } else {
        out.ruleTarget = parts.last();
    }
    // The middle keeps its commas: a logical rule's bracketed list is one content.
    const QString middle = parts.mid(1, parts.size() - 2).join(u',');
    if (out.ruleAction == RuleAction::RULE_SET) {
        out.ruleProvider = middle;
    } else {
        out.content = middle;
    }
    return out;
}

QString ParsedRule::value() const {
    QStringList parts;
    parts.append(ruleActionText(ruleAction));
    // A missing field is written as an empty part, so the target stays the third part for types
    // without commas in their content.
    parts.append((ruleAction == RuleAction::RULE_SET ? ruleProvider : content).value_or(QString()));
    parts.append((ruleAction == RuleAction::SUB_RULE ? subRule : ruleTarget).value_or(QString()));
    if (hasParams(ruleAction)) {
        if (src) {
            parts.append(QStringLiteral("src"));
        }
        if (noResolve) {
            parts.append(QStringLiteral("no-resolve"));
        }
    }
    return parts.join(u',');
}

VARNEL_RECORD_IMPL(ParsedRule)

namespace {

// Line and paragraph separators have Unicode categories of their own, so the control category
// alone would miss them.
bool breaksLine(QChar c) {
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

// A comma outside brackets, or a line break anywhere.
bool hasSeparator(const QString& text, bool bracketedCommas) {
    int depth = 0;
    for (const QChar c : text) {
        if (breaksLine(c)) {
            return true;
        }
        if (bracketedCommas && c == u'(') {
            ++depth;
        } else if (bracketedCommas && c == u')') {
            // The floor of zero keeps a stray closing bracket from hiding a later comma: in ")a,b"
            // a depth of -1 would fail the test for zero below.
            depth = std::max(0, depth - 1);
        } else if (c == u',' && depth == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

RuleSeparatorFaults ruleSeparatorFaults(const ParsedRule& rule) {
    const RuleAction a = rule.ruleAction;
    const bool bracketed =
        a == RuleAction::AND || a == RuleAction::OR || a == RuleAction::NOT || a == RuleAction::SUB_RULE;
    const QString content =
        (a == RuleAction::RULE_SET ? rule.ruleProvider : rule.content).value_or(QString());
    const QString target = (a == RuleAction::SUB_RULE ? rule.subRule : rule.ruleTarget).value_or(QString());
    return RuleSeparatorFaults{.content = hasSeparator(content, bracketed),
                               .target = hasSeparator(target, false)};
}

RuleSeparatorFaults ruleLineSeparatorFaults(const QString& line) {
    try {
        // A surplus comma shows up in the content, because the last part is taken as the target:
        // "DOMAIN,x.com,REJECT,DIRECT" parses to the content "x.com,REJECT", which is then
        // reported.
        RuleSeparatorFaults faults = ruleSeparatorFaults(ParsedRule::parseString(line));
        // The type is read up to the first comma: a line break there is the content's too.
        faults.content = faults.content || hasSeparator(line.section(u',', 0, 0), false);
        return faults;
    } catch (const RuleParseError&) {
        return RuleSeparatorFaults{.content = true, .target = false};
    }
}

} // namespace varnel
