/*
 * Builds the two view records that need more than plain field values: a navigation state with its
 * selected index worked out, and a message with a random id. The rest expands the record macro for
 * the header's record types.
 */
#include "models/view_state.h"

#include <QUuid>

#include "models/record_impl.h"

namespace varnel {

NavigationState NavigationState::make(PageLabel pageLabel, QList<NavigationItem> items, ViewMode viewMode,
                                      std::optional<QString> locale) {
    qint64 index = 0;
    // Searches from the back, so a page listed at positions 0 and 2 gives 2. An empty list starts
    // at -1 and skips the loop, leaving 0.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (items[i].label == pageLabel) {
            index = i;
            break;
        }
    }
    return NavigationState{.pageLabel = pageLabel,
                           .navigationItems = std::move(items),
                           .viewMode = viewMode,
                           .locale = std::move(locale),
                           .currentIndex = index};
}

CommonMessage CommonMessage::create(const QString& text) {
    // Duration and action keep their defaults: three seconds and no action.
    return CommonMessage{.id = QUuid::createUuid().toString(QUuid::WithoutBraces), .text = text};
}

VARNEL_RECORD_IMPL(NavigationItem)
VARNEL_RECORD_IMPL(TrayState)
VARNEL_RECORD_IMPL(ProxyState)
VARNEL_RECORD_IMPL(NavigationItemsState)
VARNEL_RECORD_IMPL(NavigationState)
VARNEL_RECORD_IMPL(MoreToolsSelectorState)
VARNEL_RECORD_IMPL(GroupsState)
VARNEL_RECORD_IMPL(ProxiesListState)
VARNEL_RECORD_IMPL(ProxiesTabState)
VARNEL_RECORD_IMPL(ProxiesListHeaderSelectorState)
VARNEL_RECORD_IMPL(SelectedProxyState)
VARNEL_RECORD_IMPL(DashboardState)
VARNEL_RECORD_IMPL(ProfilesState)
VARNEL_RECORD_IMPL(NetworkDetectionState)
VARNEL_RECORD_IMPL(AppBarSearchState)
VARNEL_RECORD_IMPL(AppBarState)
VARNEL_RECORD_IMPL(CommonMessage)
VARNEL_RECORD_IMPL(UpdatingMessage)
VARNEL_RECORD_IMPL(Field)

} // namespace varnel
