#pragma once
// The mapping between rows of the four tables and the records: `toProfile`, `toScript`, `toRule`,
// `toLink` read a result row by column name (with an optional table prefix for joined queries);
// `toCompanion` makes the partial row that stores a record, every column present.

#include <optional>

#include "models/profile.h"
#include "models/rule.h"
#include "storage/database/converters.h"
#include "storage/database/table.h"

namespace varnel::db::rows {

Profile toProfile(const SqlRows::Row& row, const QString& prefix = {});
// `order` given: that order is stored; otherwise the profile's own (possibly none).
Companion toCompanion(const Profile& profile, std::optional<std::optional<qint64>> order = std::nullopt);

Script toScript(const SqlRows::Row& row, const QString& prefix = {});
Companion toCompanion(const Script& script);

Rule toRule(const SqlRows::Row& row, std::optional<QString> order, const QString& prefix = {});
Companion toCompanion(const Rule& rule);

ProfileRuleLink toLink(const SqlRows::Row& row, const QString& prefix = {});
Companion toCompanion(const ProfileRuleLink& link);

} // namespace varnel::db::rows
