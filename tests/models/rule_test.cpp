/*
 * Checks the path of a rule line from text to its parts and back to text, along with the list of
 * rule types and the stored rule record. A table drives the parser: a line is split, its parts are
 * compared one by one, and value() must then rebuild the expected text, which may differ from the
 * input. Lines with too few parts must throw. The remaining cases cover rule types, JSON and
 * replacing a rule in a list.
 */
#include <gtest/gtest.h>

#include "models/rule.h"

using namespace varnel;

namespace {
// Rows are filled by position, so a new member has to be added to the table rows at the same
// place. The rebuilt text is kept apart from the line because parsing normalises some inputs.
struct LineCase {
    const char* line;
    RuleAction action;
    std::optional<QString> content;
    std::optional<QString> target;
    std::optional<QString> provider;
    std::optional<QString> subRule;
    bool noResolve;
    bool src;
    const char* rebuilt;
};
// The result holds a value even for empty text, so t("") means present but empty and differs from
// none.
std::optional<QString> t(const char* s) {
    return QString::fromUtf8(s);
}
} // namespace

TEST(ParsedRule, LineTable) {
    const std::optional<QString> none;
    // The first part is the type and the last part that is not a flag is the target. What lies
    // between is the content, so commas inside brackets survive. RULE-SET stores the middle as
    // provider and SUB-RULE stores the last part as subRule, leaving the target unset.
    // "MATCH,Proxy" has no middle, so its content is empty and the rebuilt line shows two commas.
    const LineCase cases[] = {
        {"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve", RuleAction::IP_CIDR, t("10.0.0.0/8"), t("DIRECT"), none,
         none, true, false, "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"},
        // Both flags, no-resolve first: rebuilt with src first.
        {"GEOIP,CN,DIRECT,no-resolve,src", RuleAction::GEOIP, t("CN"), t("DIRECT"), none, none, true, true,
         "GEOIP,CN,DIRECT,src,no-resolve"},
        // A type without flags drops them on rebuild.
        {"DOMAIN-SUFFIX,example.com,Proxy,no-resolve", RuleAction::DOMAIN_SUFFIX, t("example.com"),
         t("Proxy"), none, none, true, false, "DOMAIN-SUFFIX,example.com,Proxy"},
        // Unknown and lower-case types read as DOMAIN.
        {"FOO,example.com,DIRECT", RuleAction::DOMAIN, t("example.com"), t("DIRECT"), none, none, false,
         false, "DOMAIN,example.com,DIRECT"},
        {"domain-suffix,example.com,DIRECT", RuleAction::DOMAIN, t("example.com"), t("DIRECT"), none, none,
         false, false, "DOMAIN,example.com,DIRECT"},
        // Contents that merely contain the letters of a flag stay contents.
        {"PROCESS-NAME,srcds.exe,REJECT", RuleAction::PROCESS_NAME, t("srcds.exe"), t("REJECT"), none, none,
         false, false, "PROCESS-NAME,srcds.exe,REJECT"},
        {"DOMAIN,no-resolve.example,DIRECT", RuleAction::DOMAIN, t("no-resolve.example"), t("DIRECT"), none,
         none, false, false, "DOMAIN,no-resolve.example,DIRECT"},
        {"MATCH,Proxy", RuleAction::MATCH, t(""), t("Proxy"), none, none, false, false, "MATCH,,Proxy"},
        {"RULE-SET,ads,REJECT", RuleAction::RULE_SET, none, t("REJECT"), t("ads"), none, false, false,
         "RULE-SET,ads,REJECT"},
        {"RULE-SET,lan,DIRECT,src,no-resolve", RuleAction::RULE_SET, none, t("DIRECT"), t("lan"), none, true,
         true, "RULE-SET,lan,DIRECT,src,no-resolve"},
        {"SUB-RULE,(AND,((NETWORK,TCP),(DST-PORT,443))),web", RuleAction::SUB_RULE,
         t("(AND,((NETWORK,TCP),(DST-PORT,443)))"), none, none, t("web"), false, false,
         "SUB-RULE,(AND,((NETWORK,TCP),(DST-PORT,443))),web"},
        {"AND,((DOMAIN,a.com),(NETWORK,UDP)),REJECT", RuleAction::AND, t("((DOMAIN,a.com),(NETWORK,UDP))"),
         t("REJECT"), none, none, false, false, "AND,((DOMAIN,a.com),(NETWORK,UDP)),REJECT"},
        // Blanks after commas belong to the parts.
        {"DOMAIN, a.com, DIRECT", RuleAction::DOMAIN, t(" a.com"), t(" DIRECT"), none, none, false, false,
         "DOMAIN, a.com, DIRECT"},
    };
    for (const LineCase& c : cases) {
        // Attaches the input line to failures in this round, since the table rows share the same
        // checks.
        SCOPED_TRACE(c.line);
        const ParsedRule p = ParsedRule::parseString(QString::fromUtf8(c.line));
        EXPECT_EQ(p.ruleAction, c.action);
        EXPECT_EQ(p.content, c.content);
        EXPECT_EQ(p.ruleTarget, c.target);
        EXPECT_EQ(p.ruleProvider, c.provider);
        EXPECT_EQ(p.subRule, c.subRule);
        EXPECT_EQ(p.noResolve, c.noResolve);
        EXPECT_EQ(p.src, c.src);
        // The line is built from the parsed parts. That is why noResolve can be true above while
        // the flag is absent from the text.
        EXPECT_EQ(p.value(), QString::fromUtf8(c.rebuilt));
    }
}

TEST(ParsedRule, TooFewPartsFail) {
    // Flags do not count as parts. "MATCH,no-resolve" leaves just the type and
    // "src,no-resolve,DIRECT" leaves one part, and a rule needs at least two.
    for (const char* line : {"", "DOMAIN", "MATCH,no-resolve", "src,no-resolve,DIRECT"}) {
        EXPECT_THROW(ParsedRule::parseString(QString::fromUtf8(line)), RuleParseError) << line;
    }
}

TEST(RuleAction, TextsFlagsAndDialogTypes) {
    // The counts here and below pin the whole enumeration, so adding a rule type or giving one
    // flags means updating them.
    EXPECT_EQ(enumCount<RuleAction>(), 33u);
    // Underscores in the enumerator become hyphens in the text.
    EXPECT_EQ(ruleActionText(RuleAction::SRC_IP_CIDR), QStringLiteral("SRC-IP-CIDR"));
    EXPECT_EQ(ruleActionText(RuleAction::PROCESS_NAME_REGEX), QStringLiteral("PROCESS-NAME-REGEX"));
    int withFlags = 0;
    for (RuleAction a : enumValues<RuleAction>()) {
        withFlags += hasParams(a) ? 1 : 0;
    }
    EXPECT_EQ(withFlags, 7);
    const auto added = addedRuleActions();
    // Thirty of the 33 types are offered; MATCH and SUB_RULE are among the three left out.
    EXPECT_EQ(added.size(), 30);
    EXPECT_EQ(added.first(), RuleAction::DOMAIN);
    EXPECT_FALSE(added.contains(RuleAction::MATCH));
    EXPECT_FALSE(added.contains(RuleAction::SUB_RULE));
    EXPECT_EQ(enumName(RuleTarget::DIRECT), "DIRECT");
}

TEST(Rule, JsonCopyAndPut) {
    const Rule r = Rule::fromJson(Json::parse(R"({"id": 9007199254740993, "value": "MATCH,DIRECT"})"));
    EXPECT_EQ(r.id, 9007199254740993LL);
    EXPECT_FALSE(r.order.has_value());
    // An order that is not set is written as null instead of being dropped, and reading null gives
    // an unset order again.
    EXPECT_EQ(r.toJson().dump(), R"({"id":9007199254740993,"value":"MATCH,DIRECT","order":null})");
    EXPECT_EQ(Rule::fromJson(r.toJson()), r);
    // An id given as text is refused even though it looks like a number, and a missing value is
    // refused as well.
    EXPECT_THROW(Rule::fromJson(Json::parse(R"({"id": "1", "value": "x"})")), JsonReadError);
    EXPECT_THROW(Rule::fromJson(Json::parse(R"({"id": 1})")), JsonReadError);
    EXPECT_EQ(r.toString(), QStringLiteral("Rule(id: 9007199254740993, value: MATCH,DIRECT, order: null)"));

    const Rule fresh = Rule::create(QStringLiteral("DOMAIN,a,DIRECT"));
    // Two rules made from the same text get different ids, so the text cannot serve as identity.
    EXPECT_NE(fresh.id, Rule::create(QStringLiteral("DOMAIN,a,DIRECT")).id);
    EXPECT_FALSE(fresh.order.has_value());

    const QList<Rule> list{Rule{1, "a", QStringLiteral("k1")}, Rule{2, "b", {}}, Rule{3, "c", {}}};
    // The id decides: id 2 is already in the list, so the rule is replaced at its position and the
    // length stays 3. The source list is left untouched.
    const QList<Rule> replaced = copyAndPut(list, list[1].copyWith({.value = QStringLiteral("B")}));
    // Stops the test here on a wrong length, because the indexing below would otherwise run past
    // the end.
    ASSERT_EQ(replaced.size(), 3);
    EXPECT_EQ(replaced[1].value, QStringLiteral("B"));
    EXPECT_EQ(list[1].value, QStringLiteral("b"));
    // An id not yet in the list puts the new rule at the front.
    const QList<Rule> added = copyAndPut(list, Rule{4, "d", {}});
    ASSERT_EQ(added.size(), 4);
    EXPECT_EQ(added.first().id, 4);
}
