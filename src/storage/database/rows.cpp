/*
 * Converts between result rows and records, one pair of functions per table. Reading looks columns
 * up by name and hands each value to a converter together with that name; writing fills a partial
 * row with the matching reverse conversions. The two directions must stay in step: a column
 * changed in one needs the same change in the other, or stored records no longer read back.
 */
#include "storage/database/rows.h"

#include <chrono>

namespace varnel::db::rows {

namespace {
// With prefix "p" and column "id" this looks up "p.id"; without a prefix, plain "id". A name the
// result lacks throws in Row::value, so a query that forgets a column does not pass for one that
// read NULL.
const SqlValue& col(const SqlRows::Row& row, const QString& prefix, const char* column) {
    return row.value(prefix.isEmpty() ? QString::fromLatin1(column)
                                      : prefix + QLatin1Char('.') + QLatin1String(column));
}

// NULL means the profile has no info. An exception from the record's own parser is rethrown as
// ConversionError with the column's name in front, so the caller learns which column could not be
// read.
std::optional<SubscriptionInfo> toSubscriptionInfo(const SqlValue& value) {
    if (value.isNull()) {
        return std::nullopt;
    }
    const Json json = convert::toJson(value, "subscription_info");
    try {
        return SubscriptionInfo::fromJson(json);
    } catch (const std::exception& e) {
        throw ConversionError(std::string("column subscription_info: ") + e.what());
    }
}
} // namespace

Profile toProfile(const SqlRows::Row& row, const QString& prefix) {
    using namespace convert;
    Profile p;
    p.id = toInt(col(row, prefix, "id"), "id");
    p.label = toText(col(row, prefix, "label"), "label");
    p.currentGroupName = toOptText(col(row, prefix, "current_group_name"), "current_group_name");
    p.url = toText(col(row, prefix, "url"), "url");
    p.lastUpdateDate = toOptDateTime(col(row, prefix, "last_update_date"), "last_update_date");
    p.overwriteType = toEnum<OverwriteType>(col(row, prefix, "overwrite_type"), "overwrite_type");
    p.scriptId = toOptInt(col(row, prefix, "script_id"), "script_id");
    p.autoUpdateDuration = std::chrono::milliseconds(
        toInt(col(row, prefix, "auto_update_duration_millis"), "auto_update_duration_millis"));
    p.subscriptionInfo = toSubscriptionInfo(col(row, prefix, "subscription_info"));
    p.autoUpdate = toBool(col(row, prefix, "auto_update"), "auto_update");
    p.selectedMap = toTextMap(col(row, prefix, "selected_map"), "selected_map");
    p.unfoldSet = toTextSet(col(row, prefix, "unfold_set"), "unfold_set");
    p.order = toOptInt(col(row, prefix, "order"), "order");
    return p;
}

// The order has three cases: nothing given stores the profile's own, a given none stores NULL, and
// a given 5 stores 5.
Companion toCompanion(const Profile& p, std::optional<std::optional<qint64>> order) {
    using namespace convert;
    Companion c(tables::profiles());
    c.set("id", SqlValue(p.id));
    c.set("label", SqlValue(p.label));
    c.set("current_group_name", fromOpt(p.currentGroupName));
    c.set("url", SqlValue(p.url));
    c.set("last_update_date", fromDateTime(p.lastUpdateDate));
    c.set("overwrite_type", fromEnum(p.overwriteType));
    c.set("script_id", fromOpt(p.scriptId));
    // Counted in milliseconds whatever unit the field has, because toProfile reads the number back
    // as milliseconds.
    c.set("auto_update_duration_millis",
          SqlValue(static_cast<qint64>(
              std::chrono::duration_cast<std::chrono::milliseconds>(p.autoUpdateDuration).count())));
    c.set("subscription_info", p.subscriptionInfo ? fromJson(p.subscriptionInfo->toJson()) : SqlValue());
    c.set("auto_update", fromBool(p.autoUpdate));
    c.set("selected_map", fromTextMap(p.selectedMap));
    c.set("unfold_set", fromTextSet(p.unfoldSet));
    if (order) {
        c.set("order", fromOpt(*order));
    } else {
        c.set("order", fromOpt(p.order));
    }
    return c;
}

Script toScript(const SqlRows::Row& row, const QString& prefix) {
    using namespace convert;
    Script s;
    s.id = toInt(col(row, prefix, "id"), "id");
    s.label = toText(col(row, prefix, "label"), "label");
    s.lastUpdateTime = toDateTime(col(row, prefix, "last_update_time"), "last_update_time");
    return s;
}

Companion toCompanion(const Script& s) {
    Companion c(tables::scripts());
    c.set("id", SqlValue(s.id));
    c.set("label", SqlValue(s.label));
    c.set("last_update_time", convert::fromDateTime(s.lastUpdateTime));
    return c;
}

// The order comes from the caller because it belongs to the link, not to the rule's own row.
Rule toRule(const SqlRows::Row& row, std::optional<QString> order, const QString& prefix) {
    Rule r;
    r.id = convert::toInt(col(row, prefix, "id"), "id");
    r.value = convert::toText(col(row, prefix, "value"), "value");
    r.order = std::move(order);
    return r;
}

// The rule's order is left out, so storing an edited rule does not touch its place in a list.
Companion toCompanion(const Rule& rule) {
    Companion c(tables::rules());
    c.set("id", SqlValue(rule.id));
    c.set("value", SqlValue(rule.value));
    return c;
}

ProfileRuleLink toLink(const SqlRows::Row& row, const QString& prefix) {
    using namespace convert;
    ProfileRuleLink link;
    link.profileId = toOptInt(col(row, prefix, "profile_id"), "profile_id");
    link.ruleId = toInt(col(row, prefix, "rule_id"), "rule_id");
    link.scene = toOptEnum<RuleScene>(col(row, prefix, "scene"), "scene");
    link.order = toOptText(col(row, prefix, "order"), "order");
    return link;
}

Companion toCompanion(const ProfileRuleLink& link) {
    using namespace convert;
    Companion c(tables::profileRuleLinks());
    // The id is the text key the link computes for itself. toLink does not read it back, so a link
    // read from a row and stored again gets its id from key() anew.
    c.set("id", SqlValue(link.key()));
    c.set("profile_id", fromOpt(link.profileId));
    c.set("rule_id", SqlValue(link.ruleId));
    c.set("scene", fromOptEnum(link.scene));
    c.set("order", fromOpt(link.order));
    return c;
}

} // namespace varnel::db::rows
