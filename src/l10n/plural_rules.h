#pragma once
// CLDR cardinal plural categories for the interface languages. Languages without a rule here put
// every count in `other`, which is what the catalogue expects for them.

#include <QString>
#include <QStringView>

namespace varnel::l10n {

enum class PluralCategory { zero, one, two, few, many, other };

// The category name used in the catalogue files ("one", "few", ...).
QString pluralCategoryName(PluralCategory category);
// The reverse; false when the text names no category.
bool pluralCategoryFromName(QStringView name, PluralCategory& out);

// Category of a whole number under the rule of the language that `localeName` names (en, ja, ru, zh;
// by its language part, so "ru_RU" and "ru" alike). Negative counts are taken by their size.
PluralCategory pluralCategory(QStringView localeName, qint64 count);
// The same for a decimal number: a number with a fraction falls under the rule's fraction branch
// (`other` for English and Russian).
PluralCategory pluralCategory(QStringView localeName, double number);

} // namespace varnel::l10n
