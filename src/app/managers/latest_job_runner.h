#pragma once
// Runs asynchronous jobs one at a time; a job asked for while one runs replaces any job still waiting,
// so the last request always runs and never overtakes an earlier one. The system proxy and the
// hotkeys follow their state through one each: a change must reach the desktop even when the one
// before it is still on its way.

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace varnel {

class LatestJobRunner {
public:
    using Job = std::function<QCoro::Task<void>()>;
    explicit LatestJobRunner(QString label) : m_label(std::move(label)) {}
    ~LatestJobRunner() { *m_alive = false; }
    void request(Job job);
    bool idle() const { return !m_running && !m_pending; }

private:
    QCoro::Task<void> drain();

    QString m_label;
    Job m_pending;
    bool m_running = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnel
