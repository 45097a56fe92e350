#pragma once
// The navigation entries of the home shell: the nine pages in order, each with the layouts it shows in.

#include <QList>
#include <QObject>

#include <functional>

#include "models/view_state.h"

namespace varnel::state {

// Makes the view of a page; installed by the view layer (none: entries carry no builder).
using PageViewFactory = std::function<QObject*(PageLabel label, QObject* context)>;
void setPageViewFactory(PageViewFactory factory);

struct Navigation {
    // Dashboard, proxies, profiles, account, requests, connections, resources, logs, tools. Each call
    // makes new builders, so entries of two calls are never equal.
    static QList<NavigationItem> getItems(bool hasProxies, bool hasLogs);
};

} // namespace varnel::state
