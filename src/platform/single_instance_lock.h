#pragma once
// The single-instance lock: an exclusive lock on the lock file, held until the process ends.
// The holder also receives the links of later instances (IncomingLinks).

#include <QString>

#include <QCoro/QCoroTask>

#include <stdexcept>

namespace varnel::platform {

class IncomingLinks;

// The platform's exclusive file lock. tryLock never throws: any failure answers false.
class InstanceLockBackend {
public:
    virtual ~InstanceLockBackend() = default;
    virtual bool tryLock(const QString& path) = 0;
    // After a tryLock that answered false: why the lock could not be made or taken, in English for
    // the log; empty when another process holds it (or the backend cannot tell).
    virtual QString whyNotTaken() const { return {}; }
};

// The lock could not be made or taken, and no other process holds it: nothing tells whether another
// instance runs, so the start-up cannot go on. what() is the English detail for the log.
class InstanceLockFailed : public std::runtime_error {
public:
    InstanceLockFailed(QString path, const QString& why);
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// Linux: flock(LOCK_EX | LOCK_NB) on a descriptor kept open (and not inherited by child processes,
// so a running core cannot keep the lock after the client is gone).
class FlockInstanceLock : public InstanceLockBackend {
public:
    FlockInstanceLock() = default;
    ~FlockInstanceLock() override;
    FlockInstanceLock(const FlockInstanceLock&) = delete;
    FlockInstanceLock& operator=(const FlockInstanceLock&) = delete;

    bool tryLock(const QString& path) override;
    QString whyNotTaken() const override { return m_why; }

private:
    int m_fd = -1;
    QString m_why;
};

class SingleInstanceLock {
public:
    // links may be null (no hand-over of links, as in tests of the lock alone).
    SingleInstanceLock(InstanceLockBackend& backend, QString lockFilePath, IncomingLinks* links);

    // True when this process now holds the lock (and listens for the links of later instances), false
    // when another process holds it. Raises InstanceLockFailed when it could not be made or taken
    // for any other reason (what is at its path could not be moved aside, no permission): leaving
    // then, as a second instance leaves, would end the launch without a word.
    QCoro::Task<bool> acquire();
    bool isHeld() const { return m_held; }

    // Called by a second instance before it leaves: its launch links go to the running instance.
    bool handOverLinks();

    const QString& lockFilePath() const { return m_path; }

private:
    InstanceLockBackend& m_backend;
    QString m_path;
    IncomingLinks* m_links;
    bool m_held = false;
};

} // namespace varnel::platform
