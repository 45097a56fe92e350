#pragma once
// Records and model readers shared by the connection, request and log list tests.

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QSemaphore>
#include <QStringList>
#include <QThreadPool>

#include <memory>

#include "models/reported.h"

namespace varnel::test {

inline TrackerInfo tracker(const QString& id, const QString& host = QString(), const QStringList& chains = {},
                           const QString& process = QString(), const QString& rule = QString(),
                           const QString& payload = QString()) {
    TrackerInfo t;
    t.id = id;
    t.start = QDateTime::currentDateTime();
    t.metadata.network = QStringLiteral("tcp");
    t.metadata.host = host;
    t.metadata.destinationIP = QStringLiteral("10.0.0.1");
    t.metadata.destinationPort = QStringLiteral("443");
    t.metadata.process = process;
    t.chains = chains;
    t.rule = rule;
    t.rulePayload = payload;
    return t;
}

inline Log logEntry(LogLevel level, const QString& payload,
                    const QString& time = QStringLiteral("2026-12-14 10:00:00")) {
    return Log{.logLevel = level, .payload = payload, .dateTime = time};
}

// One role of every row, top to bottom.
inline QStringList column(const QAbstractItemModel& model, const QByteArray& role) {
    const int r = model.roleNames().key(role, -1);
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        out << model.data(model.index(i, 0), r).toString();
    }
    return out;
}

// Keeps every worker of the global pool busy until it goes (or release()): what is handed to a worker
// meanwhile waits, so a test sees what the calling thread did itself.
class PoolHold {
public:
    PoolHold() : m_workers(QThreadPool::globalInstance()->maxThreadCount()) {
        for (int i = 0; i < m_workers; ++i) {
            QThreadPool::globalInstance()->start([this] {
                m_started.release();
                m_gate.acquire();
            });
        }
        m_started.acquire(m_workers);
    }
    ~PoolHold() { release(); }
    // Lets the workers go and waits until everything handed to them meanwhile is done.
    void release() {
        if (m_held) {
            m_held = false;
            m_gate.release(m_workers);
            QThreadPool::globalInstance()->waitForDone();
        }
    }

private:
    int m_workers;
    bool m_held = true;
    QSemaphore m_started, m_gate;
};

// Watches a model: the tester checks every signal against the data, and a reset or a layout change
// (which would throw away the views' rows) is counted.
struct ModelWatch {
    std::unique_ptr<QAbstractItemModelTester> tester;
    int resets = 0;
    int layouts = 0;
    int inserted = 0;
    int removed = 0;
    int changed = 0;

    explicit ModelWatch(QAbstractItemModel* model)
        : tester(std::make_unique<QAbstractItemModelTester>(
              model, QAbstractItemModelTester::FailureReportingMode::Fatal)) {
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, [this] { ++resets; });
        QObject::connect(model, &QAbstractItemModel::layoutAboutToBeChanged, [this] { ++layouts; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int last) { removed += last - first + 1; });
        QObject::connect(model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& a, const QModelIndex& b, const QList<int>& roles) {
                             if (roles.isEmpty()) {
                                 changed += b.row() - a.row() + 1;
                             }
                         });
    }
};

} // namespace varnel::test
