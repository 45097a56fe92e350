#pragma once
// What the connections, requests and logs pages share: the page's own search (query and keyword
// chips), the follow flag of the live lists, and updates that run one at a time on a worker. Each
// page makes its own view model, so two open pages never share a search or a list.
//
// An update computes the new shown list and its difference from the model on a worker and applies it
// on the UI thread; updates asked for while one runs are merged into one that starts right after it,
// from the latest inputs, so the model only ever moves forward and never from a stale list. With a
// shown window, a difference of thousands of runs is applied a few hundred runs (and a few
// milliseconds) a frame.

#include <QDeadlineTimer>
#include <QFutureInterface>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <limits>

namespace varnel::ui {

class SearchListViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ANONYMOUS
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QStringList keywords READ keywords WRITE setKeywords NOTIFY keywordsChanged)
    // Live lists: the view keeps showing the newest entry while this is on; a scroll by the user
    // turns it off.
    Q_PROPERTY(
        bool autoScrollToEnd READ autoScrollToEnd WRITE setAutoScrollToEnd NOTIFY autoScrollToEndChanged)
    // Counts the updates that reached the model; a follower watches it to know when rows arrived.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    // The window showing the page: its frames pace the work (the page sets Window.window).
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    // Whether the page is shown (the page binds its effective visibility). A page left on the stack of
    // a tab the user moved away from still exists and its window still draws; it waits as it would in
    // a hidden window, so no list is fetched or built for a page nobody sees.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    explicit SearchListViewModel(QObject* parent = nullptr);
    ~SearchListViewModel() override;

    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);
    bool shown() const { return m_shown; }
    void setShown(bool shown);

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    QStringList keywords() const { return m_keywords; }
    void setKeywords(const QStringList& keywords);
    bool autoScrollToEnd() const { return m_autoScrollToEnd; }
    void setAutoScrollToEnd(bool on);
    int revision() const { return m_revision; }
    Q_INVOKABLE void toggleAutoScrollToEnd() { setAutoScrollToEnd(!m_autoScrollToEnd); }

    // Made from QML the page starts with componentComplete; made in C++, call start().
    void classBegin() override {}
    void componentComplete() override { start(); }
    virtual void start() = 0;
    // Whether an update is running or waiting (tests wait for quiet).
    bool isIdle() const { return !m_busy && !m_pending; }
    // Runs of removed or inserted rows applied per frame: a list view's cost of merging the runs it
    // is told of before its next layout grows faster than their number.
    static constexpr int kRunsPerFrame = 400;
    // And the time a frame's stage may take on the UI thread: what a run costs depends on the view
    // (its delegates, the rows it has built), so the count alone does not bound the stage.
    static constexpr int kStageMs = 4;
    // A list shorter than kLeadRows (a screenful on a tall window) grows kLeadRowsPerFrame rows a
    // frame: each row the view shows is an item it builds before it draws (one and a half milliseconds
    // for a connection row on an idle machine, several times that on a busy one), so a page's first
    // rows never arrive as one long frame. One a frame fills a screen in a fifth of a second.
    static constexpr int kLeadRows = 32;
    static constexpr int kLeadRowsPerFrame = 1;

signals:
    void queryChanged();
    void keywordsChanged();
    void autoScrollToEndChanged();
    void revisionChanged();
    void windowChanged();
    void shownChanged();
    // An update reached the model.
    void updated();

protected:
    // Asks for an update; runs one now or right after the running one.
    void requestUpdate();
    // One update: the worker's computation and its application to the model.
    virtual QCoro::Task<void> runUpdate() = 0;
    // Called by runUpdate after it changed the model.
    void finishApplied();

    // Resumes after the window's next frame (none comes while it is hidden, nor while the page is not
    // shown); without a window, at the next pass of the event loop once the page is shown.
    QCoro::Task<void> nextFrame();
    // Applies an update to one of this view model's models, in stages of kRunsPerFrame runs a frame
    // while a shown window draws it.
    template <typename Model, typename Update> QCoro::Task<void> applyPaced(Model* model, Update update) {
        QPointer<SearchListViewModel> self(this);
        const auto lead = [this] {
            return paced() ? typename Model::Lead{kLeadRows, kLeadRowsPerFrame} : typename Model::Lead{};
        };
        bool done = model->apply(std::move(update), runsNow(), stageDeadline(), lead());
        while (!done) {
            co_await nextFrame();
            if (!self) {
                co_return; // the model went with this
            }
            done = model->proceed(runsNow(), stageDeadline(), lead());
        }
    }

private:
    void pump();
    bool paced() const { return m_window && m_window->isVisible(); }
    int runsNow() const { return paced() ? kRunsPerFrame : std::numeric_limits<int>::max(); }
    QDeadlineTimer stageDeadline() const {
        return paced() ? QDeadlineTimer(kStageMs, Qt::PreciseTimer) : QDeadlineTimer(QDeadlineTimer::Forever);
    }
    void armFrame();
    void releaseFrameWaiters();

    QPointer<QQuickWindow> m_window;
    bool m_shown = true;
    QMetaObject::Connection m_frameConnection;
    QList<QFutureInterface<void>> m_frameWaiters;

    QString m_query;
    QStringList m_keywords;
    bool m_autoScrollToEnd = true;
    int m_revision = 0;
    bool m_busy = false;
    bool m_pending = false;
};

} // namespace varnel::ui
