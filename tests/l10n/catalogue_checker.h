#pragma once
// Checks the message tables against each other and against the texts and wording rules that are fixed
// for them (tests/fixtures/l10n). Each problem found is one line naming the table and the key.

#include "l10n/message_table.h"

#include <QList>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace varnel::l10n::test {

struct CatalogueRules {
    nlohmann::ordered_json fixedTexts; // table name -> key -> text or message
    nlohmann::ordered_json termRules;  // see term_rules.json
};

CatalogueRules loadCatalogueRules();

// `english` is the reference table; `translated` are checked against it. The English table itself is
// checked for what applies to it (placeholders, forbidden characters, fixed texts).
QStringList checkCatalogue(const MessageTable& english, const QList<const MessageTable*>& translated,
                           const CatalogueRules& rules);

} // namespace varnel::l10n::test
