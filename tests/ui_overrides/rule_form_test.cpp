// The rule dialog's form: what a new rule starts as, the two field checks, the line it writes (flags
// only for the types that take them, texts as typed), and stored lines coming back unchanged or
// read-only.

#include <gtest/gtest.h>

#include "l10n/app_localizations.h"
#include "ui/app/overrides/rule_form_model.h"

using namespace varnel;
using namespace varnel::ui;

TEST(RuleForm, NewRuleStartsAsDomainToDirectAndChecksBothFields) {
    RuleFormModel form;
    EXPECT_FALSE(form.editing());
    EXPECT_EQ(form.action(), QStringLiteral("DOMAIN"));
    EXPECT_EQ(form.target(), QStringLiteral("DIRECT"));
    EXPECT_EQ(form.actions().size(), 30);
    EXPECT_FALSE(form.actions().contains(QStringLiteral("MATCH")));
    EXPECT_FALSE(form.actions().contains(QStringLiteral("RULE-SET")));
    EXPECT_EQ(form.targets(), (QStringList{"DIRECT", "REJECT", "MATCH"}));

    EXPECT_EQ(form.submit(), QString());
    EXPECT_EQ(form.contentError(), QStringLiteral("Content cannot be empty"));
    EXPECT_TRUE(form.targetError().isEmpty());

    form.setContent(QStringLiteral("example.com"));
    form.setTarget(QString());
    EXPECT_EQ(form.submit(), QString());
    EXPECT_TRUE(form.contentError().isEmpty());
    EXPECT_EQ(form.targetError(), QStringLiteral("Rule target cannot be empty"));

    // Texts go into the line as typed: blanks, a group name.
    form.setContent(QStringLiteral("   "));
    form.setTarget(QStringLiteral("My Group"));
    EXPECT_EQ(form.submit(), QStringLiteral("DOMAIN,   ,My Group"));
    EXPECT_TRUE(form.targetError().isEmpty());
}

TEST(RuleForm, FlagsAreWrittenOnlyForTypesThatTakeThemAndSurviveATypeChange) {
    RuleFormModel form;
    form.setAction(QStringLiteral("IP-CIDR"));
    form.setContent(QStringLiteral("10.0.0.0/8"));
    form.setNoResolve(true);
    form.setSrc(true);
    EXPECT_TRUE(form.hasParams());
    EXPECT_EQ(form.submit(), QStringLiteral("IP-CIDR,10.0.0.0/8,DIRECT,src,no-resolve"));

    form.setAction(QStringLiteral("DOMAIN"));
    EXPECT_FALSE(form.hasParams());
    EXPECT_EQ(form.submit(), QStringLiteral("DOMAIN,10.0.0.0/8,DIRECT"));

    form.setAction(QStringLiteral("IP-CIDR"));
    EXPECT_TRUE(form.src());
    EXPECT_TRUE(form.noResolve());
    form.setTarget(QStringLiteral("MATCH"));
    EXPECT_EQ(form.submit(), QStringLiteral("IP-CIDR,10.0.0.0/8,MATCH,src,no-resolve"));

    // A type the picker does not offer is not taken.
    form.setAction(QStringLiteral("RULE-SET"));
    EXPECT_EQ(form.action(), QStringLiteral("IP-CIDR"));
}

TEST(RuleForm, StoredLinesComeBackUnchangedOrAreReadOnly) {
    struct Case {
        const char* line;
        bool readOnly;
        const char* content; // as the content field shows it
        const char* target;
    };
    const Case cases[] = {
        {"DOMAIN-SUFFIX,example.com,Proxy", false, "example.com", "Proxy"},
        {"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve", false, "10.0.0.0/8", "DIRECT"},
        // The provider stands in the content field, the sub-rule in the target field.
        {"RULE-SET,ads,REJECT,no-resolve", false, "ads", "REJECT"},
        {"SUB-RULE,(NETWORK,tcp),tcp-rules", false, "(NETWORK,tcp)", "tcp-rules"},
        {"AND,((DOMAIN,a.com),(NETWORK,udp)),REJECT", false, "((DOMAIN,a.com),(NETWORK,udp))", "REJECT"},
        // Lines the form cannot write back as they are.
        {"MATCH,Proxy", true, "MATCH,Proxy", ""},
        {"FOO,bar,DIRECT", true, "FOO,bar,DIRECT", ""},
        {"DOMAIN,a.com,DIRECT,no-resolve", true, "DOMAIN,a.com,DIRECT,no-resolve", ""},
        {"lonely", true, "lonely", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RuleFormModel form;
        form.load(QString::fromUtf8(c.line));
        EXPECT_TRUE(form.editing());
        EXPECT_EQ(form.readOnly(), c.readOnly);
        EXPECT_EQ(form.content(), QString::fromUtf8(c.content));
        if (c.readOnly) {
            EXPECT_EQ(form.submit(), QString());
            form.setContent(QStringLiteral("changed"));
            EXPECT_EQ(form.content(), QString::fromUtf8(c.content));
        } else {
            EXPECT_EQ(form.target(), QString::fromUtf8(c.target));
            EXPECT_EQ(form.submit(), QString::fromUtf8(c.line));
        }
    }

    // Editing a provider keeps the rest of the line.
    RuleFormModel form;
    form.load(QStringLiteral("RULE-SET,ads,REJECT,no-resolve"));
    form.setContent(QStringLiteral("trackers"));
    EXPECT_EQ(form.submit(), QStringLiteral("RULE-SET,trackers,REJECT,no-resolve"));
}

TEST(RuleForm, AFieldWithACommaOrALineBreakIsRefusedWithItsMessage) {
    const QString tip = appLocalizations().ruleSeparatorTip();
    ASSERT_FALSE(tip.isEmpty());
    struct Case {
        const char* action;
        const char* content;
        const char* target;
        bool contentRefused;
        bool targetRefused;
    };
    const Case cases[] = {
        {"DOMAIN", "x.com,REJECT", "DIRECT", true, false},
        {"DOMAIN", "x.com\nMATCH", "DIRECT", true, false},
        {"DOMAIN", "x.com\r", "DIRECT", true, false},
        {"DOMAIN", "x.com\u2028", "DIRECT", true, false},
        {"DOMAIN", "x.com", "DIRECT,no-resolve", false, true},
        {"DOMAIN", "x.com", "My\nGroup", false, true},
        {"IP-CIDR", "10.0.0.0/8,src", "Proxy,DIRECT", true, true},
        // A logical rule's commas inside its brackets belong to it; outside they split the line.
        {"AND", "((DOMAIN,a.com),(NETWORK,udp))", "REJECT", false, false},
        {"OR", "((DOMAIN,a.com)),(NETWORK,udp)", "REJECT", true, false},
        {"NOT", "((DOMAIN,a.com\n))", "REJECT", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.content + " / " + c.target);
        RuleFormModel form;
        form.setAction(QString::fromUtf8(c.action));
        form.setContent(QString::fromUtf8(c.content));
        form.setTarget(QString::fromUtf8(c.target));
        const QString line = form.submit();
        EXPECT_EQ(line.isEmpty(), c.contentRefused || c.targetRefused) << line.toStdString();
        EXPECT_EQ(form.contentError(), c.contentRefused ? tip : QString());
        EXPECT_EQ(form.targetError(), c.targetRefused ? tip : QString());
    }
    // An empty field keeps its own message.
    RuleFormModel form;
    form.setTarget(QStringLiteral("A,B"));
    EXPECT_EQ(form.submit(), QString());
    EXPECT_EQ(form.contentError(), QStringLiteral("Content cannot be empty"));
    EXPECT_EQ(form.targetError(), tip);
}
