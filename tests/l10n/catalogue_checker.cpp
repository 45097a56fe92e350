#include "catalogue_checker.h"

#include "test_support.h"

#include <QRegularExpression>
#include <QSet>

namespace varnel::l10n::test {

namespace {

QString q(const nlohmann::ordered_json& j) {
    return QString::fromStdString(j.get<std::string>());
}

QStringList strings(const nlohmann::ordered_json& j) {
    QStringList out;
    if (j.is_array()) {
        for (const auto& e : j) {
            out << q(e);
        }
    }
    return out;
}

const nlohmann::ordered_json& at(const nlohmann::ordered_json& j, const QString& a,
                                 const QString& b = QString()) {
    static const nlohmann::ordered_json none;
    const std::string ka = a.toStdString();
    if (!j.is_object() || !j.contains(ka)) {
        return none;
    }
    if (b.isEmpty()) {
        return j[ka];
    }
    const auto& inner = j[ka];
    const std::string kb = b.toStdString();
    return inner.is_object() && inner.contains(kb) ? inner[kb] : none;
}

QStringList texts(const Message& m) {
    return m.kind == ArgumentKind::none ? QStringList{m.text} : QStringList(m.forms.values());
}

QSet<QString> categories(const Message& m) {
    QSet<QString> out;
    for (auto it = m.forms.begin(); it != m.forms.end(); ++it) {
        out.insert(pluralCategoryName(it.key()));
    }
    return out;
}

bool sameAsFixed(const Message& m, const nlohmann::ordered_json& fixed) {
    if (fixed.is_string()) {
        return m.kind == ArgumentKind::none && m.text == q(fixed);
    }
    if (!fixed.is_object() || m.kind == ArgumentKind::none) {
        return false;
    }
    const QString arg = m.kind == ArgumentKind::count ? "count" : "label";
    if (q(fixed["arg"]) != arg || int(fixed.size()) - 1 != int(m.forms.size())) {
        return false;
    }
    for (auto it = m.forms.begin(); it != m.forms.end(); ++it) {
        const auto& form = at(fixed, pluralCategoryName(it.key()));
        if (!form.is_string() || q(form) != it.value()) {
            return false;
        }
    }
    return true;
}

QRegularExpression termPattern(const QString& term, bool prefixOfWord) {
    QString pattern = "(?<![A-Za-z])" + QRegularExpression::escape(term);
    if (!prefixOfWord) {
        pattern += "(?![A-Za-z])";
    }
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

} // namespace

CatalogueRules loadCatalogueRules() {
    CatalogueRules rules;
    const QByteArray fixed = varnel::test::readFixture("l10n/fixed_texts.json");
    const QByteArray terms = varnel::test::readFixture("l10n/term_rules.json");
    rules.fixedTexts = nlohmann::ordered_json::parse(fixed.begin(), fixed.end());
    rules.termRules = nlohmann::ordered_json::parse(terms.begin(), terms.end());
    return rules;
}

QStringList checkCatalogue(const MessageTable& english, const QList<const MessageTable*>& translated,
                           const CatalogueRules& rules) {
    QStringList problems;
    const auto& r = rules.termRules;
    auto report = [&](const MessageTable& t, const QString& key, const QString& what) {
        problems << QStringLiteral("%1 %2: %3").arg(t.name(), key, what);
    };
    static const QRegularExpression anyPlaceholder(QStringLiteral("\\{[^}]*\\}"));
    static const QRegularExpression forbidden(QStringLiteral("[{}$%]"));
    // Full-width forms and the ideographic comma and full stop.
    static const QRegularExpression fullWidthPunctuation(
        QStringLiteral("[\\x{3001}\\x{3002}\\x{ff01}-\\x{ff0f}\\x{ff1a}-\\x{ff1f}]"));
    // ",", ":", ";", "?" or "!" written right after or right before kana or an ideograph.
    static const QRegularExpression halfWidthAfterIdeograph(
        QStringLiteral("[\\x{3040}-\\x{30ff}\\x{3400}-\\x{9fff}][,:;?!]|[,:;?!]\\s*[\\x{3040}-\\x{30ff}\\x{"
                       "3400}-\\x{9fff}]"));

    // Checks of one entry that apply to every table, English included.
    auto checkEntry = [&](const MessageTable& t, const QString& key, const Message& m, bool translatedTable) {
        for (const QString& text : texts(m)) {
            if (text.isEmpty()) {
                report(t, key, "empty text");
            }
            if (translatedTable && m.kind == ArgumentKind::none && text == key) {
                report(t, key, "text equals its key");
            }
            const int expectedBreaks =
                at(r, "multiLine", key).is_number() ? at(r, "multiLine", key).get<int>() - 1 : 0;
            if (text.count('\n') != expectedBreaks || text.contains('\r')) {
                report(
                    t, key,
                    QStringLiteral("%1 line breaks, expected %2").arg(text.count('\n')).arg(expectedBreaks));
            }
        }
        // Case and punctuation as the language writes them: a text that begins in lower case in a
        // language with capitals reads as a fault, and so does a colon or comma of the other script.
        const bool sentenceCase = strings(at(r, "sentenceCase")).contains(t.name());
        const bool fullWidth = strings(at(r, "punctuation", "fullWidth")).contains(t.name());
        const bool halfWidth = strings(at(r, "punctuation", "halfWidth")).contains(t.name());
        for (const QString& text : texts(m)) {
            if (sentenceCase && !text.isEmpty() && text.at(0).isLower()) {
                report(t, key, "begins in lower case: " + text);
            }
            if (halfWidth && text.contains(fullWidthPunctuation)) {
                report(t, key, "full-width punctuation: " + text);
            }
            if (fullWidth && text.contains(halfWidthAfterIdeograph)) {
                report(t, key, "half-width punctuation beside an ideograph: " + text);
            }
        }
        if (m.kind == ArgumentKind::none) {
            if (m.text.contains(forbidden)) {
                report(t, key, "forbidden character in a plain text: " + m.text);
            }
            return;
        }
        const QString own = Message::placeholder(m.kind);
        for (auto it = m.forms.begin(); it != m.forms.end(); ++it) {
            QString rest = it.value();
            const int uses = int(rest.count(own));
            rest.remove(own);
            if (rest.contains(anyPlaceholder) || rest.contains(forbidden)) {
                report(t, key, "foreign placeholder or character in: " + it.value());
            }
            // Only the English one forms spell the count out ("1 day ago").
            const bool mayOmit = !translatedTable && it.key() == PluralCategory::one;
            if (uses > 1 || (uses == 0 && !mayOmit)) {
                report(
                    t, key,
                    QStringLiteral("placeholder %1 used %2 times in: %3").arg(own).arg(uses).arg(it.value()));
            }
        }
    };

    for (const QString& key : english.keys()) {
        checkEntry(english, key, *english.find(key), false);
    }

    for (const MessageTable* t : translated) {
        if (t->keys() != english.keys()) {
            const auto before = problems.size();
            for (const QString& key : english.keys()) {
                if (!t->find(key)) {
                    report(*t, key, "missing");
                }
            }
            for (const QString& key : t->keys()) {
                if (!english.find(key)) {
                    report(*t, key, "not an English key");
                }
            }
            if (problems.size() == before) {
                problems << t->name() + ": keys not in the English order";
            }
        }
        const QSet<QString> languageCategories = [&] {
            const QStringList l = strings(at(r, "pluralCategories", t->name()));
            return QSet<QString>(l.begin(), l.end());
        }();
        for (const QString& key : english.keys()) {
            const Message* m = t->find(key);
            const Message& en = *english.find(key);
            if (!m) {
                continue;
            }
            checkEntry(*t, key, *m, true);
            if (m->kind != en.kind) {
                report(*t, key, "argument kind differs from English");
                continue;
            }
            if (m->kind != ArgumentKind::none) {
                const bool englishPlural = en.forms.size() > 1;
                const QSet<QString> own = categories(*m);
                const QSet<QString> expected = englishPlural ? languageCategories : QSet<QString>{"other"};
                if (own != expected) {
                    report(*t, key,
                           "plural forms do not fit the message: " + QStringList(own.values()).join(','));
                }
            }
            // Latin-letter terms of the English text stay as they are.
            const QString enText =
                en.kind == ArgumentKind::none ? en.text : en.forms.value(PluralCategory::other);
            const QString text =
                m->kind == ArgumentKind::none ? m->text : m->forms.value(PluralCategory::other);
            const QStringList prefixes = strings(at(r, "termsThatPrefixWords"));
            const QStringList exceptions = strings(at(at(r, "latinTermExceptions", t->name()), key));
            for (const QString& term : strings(at(r, "latinTerms"))) {
                if (enText.contains(termPattern(term, prefixes.contains(term))) &&
                    !exceptions.contains(term) && !text.contains(term)) {
                    report(*t, key, "term " + term + " not kept: " + text);
                }
            }
            for (const QString& term : strings(at(at(r, "requiredTerms", t->name()), key))) {
                if (!text.contains(term)) {
                    report(*t, key, "term " + term + " missing: " + text);
                }
            }
        }
        for (const QString& key : strings(at(r, "lowerCaseFirst", t->name()))) {
            const Message* m = t->find(key);
            if (m && (m->text.isEmpty() || !m->text.at(0).isLower())) {
                report(*t, key, "must begin in lower case: " + (m ? m->text : QString()));
            }
        }
        for (const QString& key : strings(at(r, "upperCaseFirst", t->name()))) {
            const Message* m = t->find(key);
            if (m && (m->text.isEmpty() || !m->text.at(0).isUpper())) {
                report(*t, key, "must begin in upper case: " + (m ? m->text : QString()));
            }
        }
    }

    // Texts fixed word for word.
    QList<const MessageTable*> all{&english};
    all += translated;
    for (const MessageTable* t : all) {
        const auto& fixed = at(rules.fixedTexts, t->name());
        if (!fixed.is_object()) {
            continue;
        }
        for (const auto& [rawKey, value] : fixed.items()) {
            const QString key = QString::fromStdString(rawKey);
            const Message* m = t->find(key);
            if (!m) {
                report(*t, key, "missing");
            } else if (!sameAsFixed(*m, value)) {
                report(*t, key, "differs from the fixed text " + QString::fromStdString(value.dump()));
            }
        }
    }
    return problems;
}

} // namespace varnel::l10n::test
