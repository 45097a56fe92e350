#include "l10n/plural_rules.h"

#include "l10n/locale_names.h"

#include <cmath>

namespace varnel::l10n {

namespace {

// i: integer digits, fraction: whether visible fraction digits exist (CLDR operands i and v).
PluralCategory categoryFor(const QString& language, quint64 i, bool fraction) {
    if (language == QLatin1String("en")) {
        return (i == 1 && !fraction) ? PluralCategory::one : PluralCategory::other;
    }
    if (language == QLatin1String("ru")) {
        if (fraction) {
            return PluralCategory::other;
        }
        const quint64 mod10 = i % 10;
        const quint64 mod100 = i % 100;
        if (mod10 == 1 && mod100 != 11) {
            return PluralCategory::one;
        }
        if (mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14)) {
            return PluralCategory::few;
        }
        return PluralCategory::many;
    }
    // ja, zh and every language without a rule of its own.
    return PluralCategory::other;
}

QString ruleLanguage(QStringView localeName) {
    return shortLocale(localeName.toString()).toLower();
}

} // namespace

QString pluralCategoryName(PluralCategory category) {
    switch (category) {
    case PluralCategory::zero:
        return QStringLiteral("zero");
    case PluralCategory::one:
        return QStringLiteral("one");
    case PluralCategory::two:
        return QStringLiteral("two");
    case PluralCategory::few:
        return QStringLiteral("few");
    case PluralCategory::many:
        return QStringLiteral("many");
    case PluralCategory::other:
        break;
    }
    return QStringLiteral("other");
}

bool pluralCategoryFromName(QStringView name, PluralCategory& out) {
    for (auto c : {PluralCategory::zero, PluralCategory::one, PluralCategory::two, PluralCategory::few,
                   PluralCategory::many, PluralCategory::other}) {
        if (name == pluralCategoryName(c)) {
            out = c;
            return true;
        }
    }
    return false;
}

PluralCategory pluralCategory(QStringView localeName, qint64 count) {
    const quint64 i = count < 0 ? quint64(0) - quint64(count) : quint64(count);
    return categoryFor(ruleLanguage(localeName), i, false);
}

PluralCategory pluralCategory(QStringView localeName, double number) {
    const double size = std::fabs(number);
    const double whole = std::floor(size);
    return categoryFor(ruleLanguage(localeName), quint64(whole), size != whole);
}

} // namespace varnel::l10n
