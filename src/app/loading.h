#pragma once
// The busy flags per page tag: true from start until at least one second after the latest start.

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <map>
#include <optional>

#include "common/enums.h"

namespace varnel {

class Loading : public QObject {
    Q_OBJECT
public:
    explicit Loading(QObject* parent = nullptr) : QObject(parent) {}

    bool value() const { return m_value; }
    void start();
    void stop();

signals:
    void valueChanged(bool value);

private:
    void set(bool value);

    bool m_value = false;
    std::optional<QDateTime> m_startTime;
    QTimer* m_clearTimer = nullptr;
};

// One flag per tag, kept for the life of the owner.
class LoadingFlags {
public:
    Loading& operator[](LoadingTag tag);

private:
    std::map<LoadingTag, std::unique_ptr<Loading>> m_flags;
};

} // namespace varnel
