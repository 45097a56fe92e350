#pragma once
// The single-instance lock: an exclusive lock on the lock file, held until the process ends.
// The holder also receives the links of later instances (IncomingLinks).

#include <QString>

#include <QCoro/QCoroTask>

namespace varnel::platform {

class IncomingLinks;

// The platform's exclusive file lock. tryLock never throws: any failure answers false.
class InstanceLockBackend {
public:
    virtual ~InstanceLockBackend() = default;
    virtual bool tryLock(const QString& path) = 0;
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

private:
    int m_fd = -1;
};

class SingleInstanceLock {
public:
    // links may be null (no hand-over of links, as in tests of the lock alone).
    SingleInstanceLock(InstanceLockBackend& backend, QString lockFilePath, IncomingLinks* links);

    // True when this process now holds the lock (and listens for the links of later instances).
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
