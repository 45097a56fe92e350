#pragma once
// The process-wide side of the catalogue: the current message language and the installed tables.
// Both belong to the UI thread. Other threads see neither: there no table is installed and the
// message language reads "en_US", so texts read elsewhere are the English defaults.

#include "l10n/message_table.h"

#include <QString>

namespace varnel::l10n {

// Installs the table that a locale name reaches (the name, its canonical form or its two-letter
// form naming "en", "ja", "ru" or "zh_CN"). True when one is reached, installed now or earlier.
bool initializeMessages(const QString& localeName);

// The current message language; reading it while unset sets it to "en_US".
QString currentMessageLanguage();
void setCurrentMessageLanguage(const QString& localeName);

// The installed table that the current message language reaches; none before the first install,
// for a language that reaches no installed table, or off the UI thread.
const MessageTable* currentTable();

// The installed table that a name reaches (none when nothing is installed under it).
const MessageTable* installedTableFor(const QString& localeName);

// Enters a table under a name, as an install would: for tests of lookups against partial tables.
void installTableForTesting(const QString& name, const MessageTable* table);

// Forgets the message language and the installed tables (the built tables stay): for tests only.
void resetMessageCatalogueForTesting();

} // namespace varnel::l10n
