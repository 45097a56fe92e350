#pragma once
// Stand-ins for the platform services: they record what the facades ask of them.

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <map>
#include <utility>

#include "platform/single_instance_lock.h"
#include "platform/url_scheme.h"
#include "platform/win_registry_logic.h"
#include "platform/window.h"

namespace varnel::platform::test {

class FakeWindowService : public WindowService {
public:
    QStringList calls;
    bool fullScreen = false;
    bool maximized = false;
    bool minimized = false;
    bool visible = false;

    void ensureInitialized() override { calls << QStringLiteral("ensureInitialized"); }
    void setTitleBarHidden(bool buttons) override {
        calls << QStringLiteral("setTitleBarHidden(%1)").arg(buttons ? "buttons" : "nobuttons");
    }
    void setMaximizable(bool m) override { calls << QStringLiteral("setMaximizable(%1)").arg(m); }
    void center(QSize s) override { calls << QStringLiteral("center(%1x%2)").arg(s.width()).arg(s.height()); }
    void setPosition(QPoint p) override {
        calls << QStringLiteral("setPosition(%1,%2)").arg(p.x()).arg(p.y());
    }
    QCoro::Task<void> waitUntilReadyToShow(QSize s, QSize m) override {
        calls << QStringLiteral("waitUntilReadyToShow(%1x%2,%3x%4)")
                     .arg(s.width())
                     .arg(s.height())
                     .arg(m.width())
                     .arg(m.height());
        co_return;
    }
    bool isFullScreen() override { return fullScreen; }
    void setFullScreen(bool f) override {
        calls << QStringLiteral("setFullScreen(%1)").arg(f);
        fullScreen = f;
    }
    bool isMaximized() override { return maximized; }
    void unmaximize() override {
        calls << QStringLiteral("unmaximize");
        maximized = false;
    }
    bool isMinimized() override { return minimized; }
    void restore() override {
        calls << QStringLiteral("restore");
        minimized = false;
    }
    void setSize(QSize s) override {
        calls << QStringLiteral("setSize(%1x%2)").arg(s.width()).arg(s.height());
    }
    void setMinimumSize(QSize s) override {
        calls << QStringLiteral("setMinimumSize(%1x%2)").arg(s.width()).arg(s.height());
    }
    void setPreventClose(bool p) override { calls << QStringLiteral("setPreventClose(%1)").arg(p); }
    void show() override {
        calls << QStringLiteral("show");
        visible = true;
    }
    void hide() override {
        calls << QStringLiteral("hide");
        visible = false;
    }
    void focus() override { calls << QStringLiteral("focus"); }
    void setSkipTaskbar(bool s) override { calls << QStringLiteral("setSkipTaskbar(%1)").arg(s); }
    void close() override { calls << QStringLiteral("close"); }
    bool isVisible() override { return visible; }
    void minimize() override {
        calls << QStringLiteral("minimize");
        minimized = true;
    }
    void maximize() override {
        calls << QStringLiteral("maximize");
        maximized = true;
    }
    void startDragging() override { calls << QStringLiteral("startDragging"); }
    QSize size() override { return windowSize; }
    QPoint position() override { return windowPosition; }

    QSize windowSize{650, 570};
    QPoint windowPosition;
};

class FakeScreens : public ScreenService {
public:
    QList<QRect> areas;
    int reads = 0;
    QList<QRect> displays() override {
        ++reads;
        return areas;
    }
};

class FakeLockBackend : public InstanceLockBackend {
public:
    bool available = true;
    QStringList paths;
    QStringList* journal = nullptr;
    bool tryLock(const QString& path) override {
        paths << path;
        if (journal) {
            *journal << QStringLiteral("lock");
        }
        return available;
    }
};

// Records the schemes it is asked to register, on the worker that asks; while held, a registration
// waits until it is let go.
class RecordingRegistrar : public UrlSchemeRegistrar {
public:
    void registerSchemes(const QStringList& schemes) override {
        QMutexLocker lock(&m_mutex);
        m_calls << schemes;
        while (m_held) {
            m_letGo.wait(&m_mutex);
        }
    }
    QList<QStringList> calls() const {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    void hold() {
        QMutexLocker lock(&m_mutex);
        m_held = true;
    }
    void letGo() {
        QMutexLocker lock(&m_mutex);
        m_held = false;
        m_letGo.wakeAll();
    }

private:
    mutable QMutex m_mutex;
    QWaitCondition m_letGo;
    bool m_held = false;
    QList<QStringList> m_calls;
};

// HKEY_CURRENT_USER in memory: (key, value name) -> typed data.
class MemoryRegistry : public winreg::RegistryStore {
public:
    struct Value {
        enum class Type { string, binary, dword } type;
        std::wstring text;
        std::vector<std::uint8_t> bytes;
        std::uint32_t number = 0;
    };
    std::map<std::pair<std::wstring, std::wstring>, Value> values;
    int writes = 0; // values written or deleted

    std::optional<std::wstring> readString(const std::wstring& key, const std::wstring& name) const override {
        const auto it = values.find({key, name});
        if (it == values.end() || it->second.type != Value::Type::string) {
            return std::nullopt;
        }
        return it->second.text;
    }
    std::optional<std::vector<std::uint8_t>> readBinary(const std::wstring& key,
                                                        const std::wstring& name) const override {
        const auto it = values.find({key, name});
        if (it == values.end() || it->second.type != Value::Type::binary) {
            return std::nullopt;
        }
        return it->second.bytes;
    }
    void writeString(const std::wstring& key, const std::wstring& name, const std::wstring& value) override {
        ++writes;
        values[{key, name}] = Value{Value::Type::string, value, {}, 0};
    }
    void writeBinary(const std::wstring& key, const std::wstring& name,
                     const std::vector<std::uint8_t>& value) override {
        ++writes;
        values[{key, name}] = Value{Value::Type::binary, {}, value, 0};
    }
    void writeDword(const std::wstring& key, const std::wstring& name, std::uint32_t value) override {
        ++writes;
        values[{key, name}] = Value{Value::Type::dword, {}, {}, value};
    }
    void deleteValue(const std::wstring& key, const std::wstring& name) override {
        writes += int(values.erase({key, name}));
    }
};

} // namespace varnel::platform::test
