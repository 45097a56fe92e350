/*
 * Offers a tab for each proxy group and keeps the current tab, the stored group name and each
 * grid's scroll position. State comes in through attach() and apply(), which syncs the rows by
 * group name and picks an index only when the list of names changes. After that the model's own
 * index leads, and select() moves it. Both hand the name to storeLater(), which writes it on a
 * later turn of the event loop. m_currentIndex points into m_names, so the two have to be changed
 * together.
 */
#include "ui/app/proxies/proxies_tabs_model.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPointer>
#include <QQmlInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/composition_root.h"
#include "common/text.h"
#include "l10n/app_localizations.h"
#include "state/containers/derived.h"
#include "state/containers/settings.h"
#include "state/qml/state_value.h"
#include "theme/theme.h"
#include "ui/app/proxies/proxies_list_model.h"

namespace varnel::ui {

// Only the start of the locale name is compared, so "zh", "zh_CN" and "zh_TW" all give the Chinese
// text and any other locale the English one.
QString proxyEmptyLabel(const QString& localeName) {
    if (localeName.startsWith(QLatin1String("zh"))) {
        return QString::fromUtf8("提示：暂无可用节点，请完成购买。");
    }
    return QStringLiteral("No nodes are available. Please complete your purchase.");
}

// Fills each line with as many cards as fit and returns label indexes in their given order. In a
// width of 200, labels of 60, 70 and 50 make cards of 84, 94 and 74: the first two take 84 + 8 +
// 94 = 186, the third would reach 268, so the result is {0, 1}, {2}. A card wider than the line
// gets a line to itself.
QList<QList<int>> wrapLines(const QList<double>& labelWidths, double width) {
    constexpr double kPadding = 24;
    constexpr double kSpacing = 8;
    QList<QList<int>> lines;
    double used = 0;
    for (int i = 0; i < labelWidths.size(); ++i) {
        const double card = labelWidths.at(i) + kPadding;
        if (lines.isEmpty() || (!lines.last().isEmpty() && used + kSpacing + card > width)) {
            lines.append(QList<int>());
            used = 0;
        } else if (!lines.last().isEmpty()) {
            used += kSpacing;
        }
        lines.last().append(i);
        used += card;
    }
    return lines;
}

namespace {
// Each grid's scroll position, by profile and group, for the life of the process.
QHash<QString, double>& scrollPositions() {
    static QHash<QString, double> positions;
    return positions;
}
} // namespace

ProxiesTabsModel::ProxiesTabsModel(QObject* parent) : SyncedListModel(parent) {}

ProxiesTabsModel::~ProxiesTabsModel() = default;

void ProxiesTabsModel::componentComplete() {
    if (m_attached) {
        return;
    }
    if (state::Root* root = state::processRoot()) {
        attach(*root);
    } else {
        qmlWarning(this) << "ProxiesTabsModel: no state root";
    }
}

void ProxiesTabsModel::attach(state::Root& root, StoreCurrent store) {
    m_attached = true;
    m_subscription.reset();
    m_source = ProxyCardSource::of(root);
    if (store) {
        m_store = std::move(store);
    } else {
        // The composition root is looked up when a name is stored, not when the model is attached;
        // if there is none at that time, nothing is written.
        m_store = [](const QString& name) {
            if (CompositionRoot* composition = CompositionRoot::current()) {
                composition->controller().updateCurrentGroupName(name);
            }
        };
    }
    // The heights only feed cardHeight(), so a new text size needs layoutChanged() but no new
    // rows. Heights given through setTextHeights() take precedence, also when they are given
    // later.
    if (!m_ownHeights) {
        m_heights = themeTextHeights();
        connect(Theme::instance(), &Theme::typeChanged, this, [this] {
            if (!m_ownHeights) {
                m_heights = themeTextHeights();
                emit layoutChanged();
            }
        });
    }
    connect(&appLocalizations(), &AppLocalizations::languageChanged, this,
            &ProxiesTabsModel::emptyLabelChanged, Qt::UniqueConnection);
    m_subscription.emplace(root.listen<ProxiesTabState>(
        state::proxiesTabStateProvider,
        [this](const ProxiesTabState*, const ProxiesTabState& next) { apply(next); }));
    apply(root.read(state::proxiesTabStateProvider));
}

void ProxiesTabsModel::setTextHeights(const TextHeights& heights) {
    m_ownHeights = true;
    m_heights = heights;
    emit layoutChanged();
}

void ProxiesTabsModel::apply(const ProxiesTabState& state) {
    // Has to be worked out before m_state is overwritten on the next line.
    const bool layoutDiffers =
        state.columns != m_state.columns || state.proxyCardType != m_state.proxyCardType;
    m_state = state;
    QList<TabRow> rows;
    QStringList names;
    rows.reserve(state.groups.size());
    names.reserve(state.groups.size());
    for (const Group& g : state.groups) {
        rows.append(TabRow{.name = g.name,
                           .type = g.type,
                           .icon = g.icon,
                           .testUrl = g.testUrl,
                           .members = int(g.all.size())});
        names.append(g.name);
    }
    const int before = count();
    sync(m_rows, rows, [](const TabRow& r) { return r.name; });
    if (count() != before) {
        emit countChanged();
    }
    if (layoutDiffers) {
        emit layoutChanged();
    }
    // The tabs are made anew only when the shown groups differ; a new current group alone moves nothing.
    if (names == m_names && m_currentIndex >= 0) {
        return;
    }
    m_names = names;
    // For groups A, B and C a stored B gives 1. A missing or unknown name gives -1 from indexOf(),
    // which is raised to 0, so the first tab opens; only an empty list gives -1.
    const int index = names.isEmpty()
                          ? -1
                          : std::max<int>(0, int(names.indexOf(state.currentGroupName.value_or(QString()))));
    const bool moved = index != m_currentIndex;
    m_currentIndex = index;
    if (moved) {
        emit currentIndexChanged();
    }
    // Writes back only when the choice differs from the stored name, so a stored group that still
    // exists causes no write and no further round of state changes.
    if (index >= 0 && state.currentGroupName != std::optional<QString>(names.at(index))) {
        storeLater(names.at(index));
    }
}

void ProxiesTabsModel::storeLater(const QString& name) {
    // After the frame that shows the tab, like a tab change the user made.
    QPointer<ProxiesTabsModel> self(this);
    QTimer::singleShot(0, this, [self, name] {
        // The groups may have changed while the timer waited, so a name that is no longer shown is
        // dropped. The name is captured, not the index, which could point to another group by now.
        if (self && self->m_store && self->m_names.contains(name)) {
            self->m_store(name);
        }
    });
}

QString ProxiesTabsModel::currentName() const {
    return nameAt(m_currentIndex);
}

QString ProxiesTabsModel::cardType() const {
    return enumNameQ(m_state.proxyCardType);
}

double ProxiesTabsModel::cardHeight() const {
    return proxyCardHeight(m_state.proxyCardType, m_heights);
}

QString ProxiesTabsModel::emptyLabel() const {
    return proxyEmptyLabel(appLocalizations().localeName());
}

QVariantList ProxiesTabsModel::sheetLines(double width) const {
    const QFontMetricsF metrics(Theme::instance()->bodyMedium());
    QStringList labels;
    QList<double> widths;
    labels.reserve(m_names.size());
    widths.reserve(m_names.size());
    for (const QString& name : m_names) {
        labels.append(shownText(name));
        // Measured on the display form of the name, as that is what the card draws, and rounded up
        // so that a fraction of a pixel does not make the text too wide for its card.
        widths.append(std::ceil(metrics.horizontalAdvance(labels.last())));
    }
    QVariantList out;
    for (const QList<int>& line : wrapLines(widths, width)) {
        QVariantList cards;
        for (int i : line) {
            // The index is the tab's place in m_names, which is what select() expects, not the
            // place within the line.
            cards.append(QVariantMap{{QStringLiteral("index"), i},
                                     {QStringLiteral("name"), m_names.at(i)},
                                     {QStringLiteral("label"), labels.at(i)}});
        }
        // The wrapping in QVariant keeps each line a nested list. Appending the QVariantList
        // itself would add its cards one by one and lose the line breaks.
        out.append(QVariant(cards));
    }
    return out;
}

void ProxiesTabsModel::select(int index) {
    if (index < 0 || index >= m_names.size()) {
        return;
    }
    if (index != m_currentIndex) {
        m_currentIndex = index;
        emit currentIndexChanged();
    }
    // Stored even when the tab is already current, because the state may name another group:
    // apply() does not move the index for a new current group alone.
    storeLater(m_names.at(index));
}

int ProxiesTabsModel::indexOf(const QString& name) const {
    return int(m_names.indexOf(name));
}

QString ProxiesTabsModel::nameAt(int index) const {
    return index >= 0 && index < m_names.size() ? m_names.at(index) : QString();
}

// Includes the profile so that groups of the same name in two profiles keep separate positions:
// profile 3 and group Auto give "3_proxiesTabList_Auto". Without a source or a current profile,
// "null" takes the number's place.
QString ProxiesTabsModel::scrollKey(const QString& groupName) const {
    QString profile = QStringLiteral("null");
    if (m_source) {
        if (const std::optional<qint64> id = m_source->root().read(state::currentProfileIdProvider)) {
            profile = QString::number(*id);
        }
    }
    return profile + QStringLiteral("_proxiesTabList_") + groupName;
}

double ProxiesTabsModel::savedScroll(const QString& groupName) const {
    return scrollPositions().value(scrollKey(groupName), 0);
}

void ProxiesTabsModel::saveScroll(const QString& groupName, double contentY) {
    scrollPositions().insert(scrollKey(groupName), contentY);
}

double ProxiesTabsModel::selectedTarget(const QString& groupName, double maxExtent) const {
    // A negative result tells the view not to scroll: either the whole grid fits or there is no
    // source to ask for the selection.
    if (maxExtent <= 0 || !m_source) {
        return -1;
    }
    const std::optional<QString> selected = m_source->selectedNameOf(groupName);
    // Stays 0 when the group or the selection is not found, so the target is then that of the
    // first row.
    int member = 0;
    if (const std::optional<Group> group = getGroup(m_state.groups, groupName); group && selected) {
        for (int i = 0; i < group->all.size(); ++i) {
            if (group->all.at(i).name == *selected) {
                member = i;
                break;
            }
        }
    }
    const double offset = selectedRowOffset(member, columns(), cardHeight());
    // The extra 16 is added to the row's offset and the sum is held to the scroll range: an offset
    // of 500 gives 516 with an extent of 600, but 400 with an extent of 400.
    return std::min(offset + 16, maxExtent);
}

int ProxiesTabsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ProxiesTabsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) {
        return {};
    }
    const TabRow& row = m_rows.at(index.row());
    switch (role) {
    // The name as stored is the key for calls back into the model, such as indexOf() or
    // savedScroll(); the shown name is for drawing only.
    case NameRole:
        return row.name;
    case ShownNameRole:
        return shownText(row.name);
    case GroupTypeRole:
        return enumNameQ(row.type);
    case IconRole:
        return row.icon;
    case TestUrlRole:
        return row.testUrl ? QVariant(*row.testUrl) : QVariant();
    case MembersRole:
        return row.members;
    default:
        return {};
    }
}

// QML delegates bind to these strings, so a renamed role has to be renamed there as well.
QHash<int, QByteArray> ProxiesTabsModel::roleNames() const {
    return {{NameRole, "name"}, {ShownNameRole, "shownName"}, {GroupTypeRole, "groupType"},
            {IconRole, "icon"}, {TestUrlRole, "testUrl"},     {MembersRole, "members"}};
}

} // namespace varnel::ui
