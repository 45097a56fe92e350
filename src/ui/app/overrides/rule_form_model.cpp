/*
 * Takes a stored rule line apart into editable fields and writes the fields back as a line. load()
 * fills the fields, the setters change one at a time, and parsed() gathers them into a ParsedRule
 * that line() writes out and submit() checks. load() also uses line() as a test: a stored line
 * that does not come back the same sets m_readOnly, which turns the setters and submit() into
 * no-ops until the next load().
 */
#include "ui/app/overrides/rule_form_model.h"

#include "common/enums.h"
#include "l10n/app_localizations.h"

namespace varnel::ui {

RuleFormModel::RuleFormModel(QObject* parent) : QObject(parent) {
    load(QString());
}

QStringList RuleFormModel::actions() {
    QStringList out;
    for (RuleAction a : addedRuleActions()) {
        out << ruleActionText(a);
    }
    return out;
}

QStringList RuleFormModel::targets() {
    QStringList out;
    for (RuleTarget t : enumValues<RuleTarget>()) {
        const std::string_view name = enumName(t);
        out << QString::fromLatin1(name.data(), qsizetype(name.size()));
    }
    return out;
}

// Only a text that belongs to addedRuleActions() can be chosen; another text leaves the form as it
// is and sends no signal.
void RuleFormModel::setAction(const QString& text) {
    for (RuleAction a : addedRuleActions()) {
        if (ruleActionText(a) == text && a != m_action && !m_readOnly) {
            m_action = a;
            emit formChanged();
            return;
        }
    }
}

void RuleFormModel::setContent(const QString& v) {
    if (v != m_content && !m_readOnly) {
        m_content = v;
        emit formChanged();
    }
}

void RuleFormModel::setTarget(const QString& v) {
    if (v != m_target && !m_readOnly) {
        m_target = v;
        emit formChanged();
    }
}

void RuleFormModel::setSrc(bool v) {
    if (v != m_src && !m_readOnly) {
        m_src = v;
        emit formChanged();
    }
}

void RuleFormModel::setNoResolve(bool v) {
    if (v != m_noResolve && !m_readOnly) {
        m_noResolve = v;
        emit formChanged();
    }
}

void RuleFormModel::load(const QString& line) {
    m_readOnly = false;
    m_editing = !line.isEmpty();
    m_action = RuleAction::DOMAIN;
    m_content.clear();
    // first() needs a non-empty list, so RuleTarget must keep at least one value.
    m_target = targets().first();
    m_src = false;
    m_noResolve = false;
    if (m_editing) {
        // The default target is for new rules only; without this, a line that fails to parse would
        // appear with a target it never had.
        m_target.clear();
        try {
            const ParsedRule rule = ParsedRule::parseString(line);
            m_action = rule.ruleAction;
            // parsed() makes the same two choices in the other direction. Change both together, or
            // such lines no longer come back the same and turn read-only.
            m_content = (rule.ruleAction == RuleAction::RULE_SET ? rule.ruleProvider : rule.content)
                            .value_or(QString());
            m_target = (rule.ruleAction == RuleAction::SUB_RULE ? rule.subRule : rule.ruleTarget)
                           .value_or(QString());
            m_src = rule.src;
            m_noResolve = rule.noResolve;
            // Has to follow all the assignments above, since line() is built from those fields.
            // The parameter hides the method of the same name, hence this->.
            m_readOnly = this->line() != line;
        } catch (const RuleParseError&) {
            m_readOnly = true;
        }
        if (m_readOnly) {
            // Shown as stored, so the user sees what the rule is.
            m_content = line;
        }
    }
    setErrors(QString(), QString());
    emit formChanged();
}

// A part that was missing in the stored line was loaded as "" and is set here as an empty text,
// not left as nullopt.
ParsedRule RuleFormModel::parsed() const {
    ParsedRule rule;
    rule.ruleAction = m_action;
    if (m_action == RuleAction::RULE_SET) {
        rule.ruleProvider = m_content;
    } else {
        rule.content = m_content;
    }
    if (m_action == RuleAction::SUB_RULE) {
        rule.subRule = m_target;
    } else {
        rule.ruleTarget = m_target;
    }
    rule.src = m_src;
    rule.noResolve = m_noResolve;
    return rule;
}

QString RuleFormModel::line() const {
    return parsed().value();
}

// Both messages change together under one signal, so a handler never sees a new content message
// beside an old target message.
void RuleFormModel::setErrors(const QString& content, const QString& target) {
    if (content != m_contentError || target != m_targetError) {
        m_contentError = content;
        m_targetError = target;
        emit errorsChanged();
    }
}

QString RuleFormModel::submit() {
    if (m_readOnly) {
        return QString();
    }
    const AppLocalizations& l = appLocalizations();
    // A comma or a line break would split the line into other parts than the fields show.
    const RuleSeparatorFaults faults = ruleSeparatorFaults(parsed());
    // The empty check comes first, so a field gets one message at most. With content "a,b" and an
    // empty target, content gets the separator tip and target the empty tip.
    auto error = [&l](const QString& text, bool separator, const char* label) {
        if (text.isEmpty()) {
            return l.emptyTip(l.text(QString::fromLatin1(label)));
        }
        return separator ? l.ruleSeparatorTip() : QString();
    };
    setErrors(error(m_content, faults.content, "content"), error(m_target, faults.target, "ruleTarget"));
    if (!m_contentError.isEmpty() || !m_targetError.isEmpty()) {
        return QString();
    }
    return line();
}

} // namespace varnel::ui
