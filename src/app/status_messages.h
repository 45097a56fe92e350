#pragma once
// The short-message queue behind the status card: one message on screen at a time, each for three
// seconds, strictly in the order queued (of a flood, the newest few wait). The card (QML) watches
// shown() and calls cancel() when the user swipes it away or presses its action.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <optional>

#include "models/view_state.h"

namespace varnel {

class StatusMessageQueue : public QObject {
    Q_OBJECT
public:
    explicit StatusMessageQueue(QObject* parent = nullptr);
    ~StatusMessageQueue() override;

    // Queues a message (also an empty text: the caller filters); answers its id.
    QString message(const QString& text,
                    std::optional<std::pair<QString, Callback>> actionState = std::nullopt);
    // Takes the message off the queue, or off the screen when it is shown (the next one follows).
    void cancel(const QString& id);
    // Runs the shown message's action after taking it off the screen.
    void pressAction(const QString& id);

    // At most one message.
    const QList<CommonMessage>& shown() const { return m_shown; }
    int waiting() const { return int(m_queue.size()); }

    // Messages waiting at most, each three seconds away from the next: a core that reports an error
    // every second would otherwise grow the queue for as long as it runs, and show each message ever
    // later. Past it the oldest waiting message goes (every message is logged when it is queued).
    static constexpr int kMaxWaiting = 8;

signals:
    void shownChanged();

private:
    void processQueue();
    void removeMessage(const QString& id);

    QList<CommonMessage> m_shown;
    std::deque<CommonMessage> m_queue;
    QHash<QString, QTimer*> m_timers;
    bool m_busy = false;
};

} // namespace varnel
