#pragma once
// `RuleFormModel` (QML, import Varnel.App): the add-or-edit rule dialog's form. A new rule starts as
// DOMAIN with the target DIRECT; an edited rule is taken apart from its line. Texts are written as
// typed; the flags are written only for the types that take them, so flags set under another type
// come back when that type is chosen again.
//
// The dialog offers no field for a rule provider or a sub-rule: for a stored RULE-SET rule the
// content field holds its provider, for a SUB-RULE rule the target field holds its sub-rule, so
// such lines come back as they were. A stored line that the form cannot give back unchanged (MATCH,
// a type this client does not know, flags on a type without them) is shown read-only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "models/rule.h"

namespace varnel::ui {

class RuleFormModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList actions READ actions CONSTANT)
    Q_PROPERTY(QStringList targets READ targets CONSTANT)
    Q_PROPERTY(QString action READ action WRITE setAction NOTIFY formChanged)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY formChanged)
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY formChanged)
    Q_PROPERTY(bool src READ src WRITE setSrc NOTIFY formChanged)
    Q_PROPERTY(bool noResolve READ noResolve WRITE setNoResolve NOTIFY formChanged)
    Q_PROPERTY(bool hasParams READ hasParams NOTIFY formChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY formChanged)
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY formChanged)
    Q_PROPERTY(QString contentError READ contentError NOTIFY errorsChanged)
    Q_PROPERTY(QString targetError READ targetError NOTIFY errorsChanged)

public:
    explicit RuleFormModel(QObject* parent = nullptr);

    static QStringList actions();
    static QStringList targets();
    QString action() const { return ruleActionText(m_action); }
    void setAction(const QString& text);
    QString content() const { return m_content; }
    void setContent(const QString& v);
    QString target() const { return m_target; }
    void setTarget(const QString& v);
    bool src() const { return m_src; }
    void setSrc(bool v);
    bool noResolve() const { return m_noResolve; }
    void setNoResolve(bool v);
    bool hasParams() const { return varnel::hasParams(m_action); }
    bool editing() const { return m_editing; }
    bool readOnly() const { return m_readOnly; }
    QString contentError() const { return m_contentError; }
    QString targetError() const { return m_targetError; }

    // The form of a new rule ("" line) or of the stored line.
    Q_INVOKABLE void load(const QString& line);
    // The line as the form writes it now.
    Q_INVOKABLE QString line() const;
    // Checks both fields (not empty, no comma or line break that would split the line otherwise): the
    // line, or "" while a field fails (its message is set) or the form is read-only.
    Q_INVOKABLE QString submit();

signals:
    void formChanged();
    void errorsChanged();

private:
    ParsedRule parsed() const;
    void setErrors(const QString& content, const QString& target);

    RuleAction m_action = RuleAction::DOMAIN;
    QString m_content;
    QString m_target;
    bool m_src = false;
    bool m_noResolve = false;
    bool m_editing = false;
    bool m_readOnly = false;
    QString m_contentError;
    QString m_targetError;
};

} // namespace varnel::ui
