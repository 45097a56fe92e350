/*
 * Shows queued messages one after another, each until its timer fires or it is cancelled.
 * message() queues and calls processQueue(), which moves the front message to the shown list
 * unless m_busy is set; removeMessage() clears that flag and calls processQueue() again, so the
 * chain runs until the queue is empty. A message has a timer in m_timers while it is shown, which
 * is how cancel() tells it from a waiting one.
 */
#include "app/status_messages.h"

#include "common/print.h"
#include "common/timings.h"

namespace varnel {

StatusMessageQueue::StatusMessageQueue(QObject* parent) : QObject(parent) {}

StatusMessageQueue::~StatusMessageQueue() {
    for (QTimer* timer : std::as_const(m_timers)) {
        timer->stop();
        delete timer;
    }
    m_timers.clear();
    m_queue.clear();
}

QString StatusMessageQueue::message(const QString& text,
                                    std::optional<std::pair<QString, Callback>> actionState) {
    CommonMessage msg = CommonMessage::create(text);
    msg.actionState = std::move(actionState);
    const QString id = msg.id;
    m_queue.push_back(std::move(msg));
    while (m_queue.size() > static_cast<std::size_t>(kMaxWaiting)) {
        m_queue.pop_front();
    }
    commonPrint().log(QStringLiteral("message: ") + text);
    processQueue();
    return id;
}

void StatusMessageQueue::processQueue() {
    if (m_busy || m_queue.empty()) {
        return;
    }
    m_busy = true;
    CommonMessage msg = std::move(m_queue.front());
    m_queue.pop_front();
    const QString id = msg.id;
    m_shown.append(std::move(msg));
    // Three seconds whatever the message's own duration says.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, id] { removeMessage(id); });
    m_timers.insert(id, timer);
    timer->start(timings().statusMessage);
    emit shownChanged();
}

void StatusMessageQueue::removeMessage(const QString& id) {
    if (QTimer* timer = m_timers.take(id)) {
        timer->stop();
        // This may run inside the timer's own timeout signal, with id referring to the copy held
        // by the connected lambda. Deleting at once would destroy both while they are in use.
        timer->deleteLater();
    }
    m_shown.removeIf([&](const CommonMessage& m) { return m.id == id; });
    m_busy = false;
    emit shownChanged();
    processQueue();
}

void StatusMessageQueue::cancel(const QString& id) {
    std::erase_if(m_queue, [&](const CommonMessage& m) { return m.id == id; });
    if (m_timers.contains(id)) {
        removeMessage(id);
    }
}

void StatusMessageQueue::pressAction(const QString& id) {
    // Copied out first, because cancel() destroys the shown message that holds it.
    std::optional<Callback> action;
    for (const auto& m : m_shown) {
        if (m.id == id && m.actionState) {
            action = m.actionState->second;
        }
    }
    cancel(id);
    if (action && *action && **action) {
        (**action)();
    }
}

} // namespace varnel
