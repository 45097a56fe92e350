/*
 * Builds the home shell's list of page entries and ties each one to a view through a single
 * process-wide factory. getItems() makes every entry through item(), whose builder looks the
 * factory up when it is called, not when the entry is made. setPageViewFactory() may therefore run
 * after the entries exist and still take effect.
 */
#include "state/containers/navigation.h"

namespace varnel::state {

namespace {
// A function-local static is built on first use, so installing the factory during static
// initialisation does not depend on the order of source files.
PageViewFactory& factory() {
    static PageViewFactory f;
    return f;
}

NavigationItem item(PageLabel label, const char* icon, std::optional<QString> description, bool keep,
                    QList<NavigationItemMode> modes) {
    NavigationItem out;
    out.icon = QString::fromLatin1(icon);
    out.label = label;
    out.description = std::move(description);
    out.keep = keep;
    out.modes = std::move(modes);
    // A fresh builder per entry: the list of each call is a new list of new entries.
    out.builder = std::make_shared<const std::function<QObject*(QObject*)>>(
        [label](QObject* context) -> QObject* { return factory() ? factory()(label, context) : nullptr; });
    return out;
}
} // namespace

void setPageViewFactory(PageViewFactory f) {
    factory() = std::move(f);
}

// The flags change an entry's modes, never its presence: with hasLogs false, logs stays eighth of
// nine with an empty mode list. Code that picks the entries of a layout has to filter by modes.
QList<NavigationItem> Navigation::getItems(bool hasProxies, bool hasLogs) {
    using M = NavigationItemMode;
    return {
        item(PageLabel::dashboard, "space_dashboard", std::nullopt, false, {M::mobile, M::desktop}),
        item(PageLabel::proxies, "article", std::nullopt, true,
             hasProxies ? QList<M>{M::mobile, M::desktop} : QList<M>{}),
        item(PageLabel::profiles, "folder", std::nullopt, true, {M::mobile, M::desktop}),
        item(PageLabel::account, "account_circle_outlined", std::nullopt, true, {M::mobile, M::desktop}),
        item(PageLabel::requests, "view_timeline", QStringLiteral("requestsDesc"), true,
             {M::desktop, M::more}),
        item(PageLabel::connections, "ballot", QStringLiteral("connectionsDesc"), true,
             {M::desktop, M::more}),
        item(PageLabel::resources, "storage", QStringLiteral("resourcesDesc"), true, {M::more}),
        item(PageLabel::logs, "adb", QStringLiteral("logsDesc"), true,
             hasLogs ? QList<M>{M::desktop, M::more} : QList<M>{}),
        item(PageLabel::tools, "tune_rounded", std::nullopt, true, {M::desktop, M::mobile}),
    };
}

} // namespace varnel::state
