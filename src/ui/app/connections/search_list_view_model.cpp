#include "ui/app/connections/search_list_view_model.h"

#include <QPointer>

#include "app/detached.h"

namespace varnel::ui {

SearchListViewModel::SearchListViewModel(QObject* parent) : QObject(parent) {}

void SearchListViewModel::setQuery(const QString& query) {
    if (query == m_query) {
        return;
    }
    m_query = query;
    emit queryChanged();
    requestUpdate();
}

void SearchListViewModel::setKeywords(const QStringList& keywords) {
    if (keywords == m_keywords) {
        return;
    }
    m_keywords = keywords;
    emit keywordsChanged();
    requestUpdate();
}

void SearchListViewModel::setAutoScrollToEnd(bool on) {
    if (on == m_autoScrollToEnd) {
        return;
    }
    m_autoScrollToEnd = on;
    emit autoScrollToEndChanged();
}

void SearchListViewModel::requestUpdate() {
    m_pending = true;
    pump();
}

void SearchListViewModel::finishApplied() {
    ++m_revision;
    emit revisionChanged();
    emit updated();
}

void SearchListViewModel::pump() {
    if (m_busy || !m_pending) {
        return;
    }
    m_busy = true;
    m_pending = false;
    runDetached(
        [](QPointer<SearchListViewModel> self) -> QCoro::Task<void> {
            try {
                co_await self->runUpdate();
            } catch (const std::exception& e) {
                commonPrint().log(QStringLiteral("list update failed: ") + QString::fromUtf8(e.what()),
                                  LogLevel::warning);
            }
            if (!self) {
                co_return;
            }
            self->m_busy = false;
            self->pump();
        }(QPointer<SearchListViewModel>(this)),
        QStringLiteral("list update"));
}

} // namespace varnel::ui
