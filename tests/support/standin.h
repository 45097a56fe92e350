#pragma once
// What tests that start the stand-in core share: where it is built, environment switches for the
// cores a test starts, and a helper service whose status the test chooses (the real one is Windows-only).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/service/helper_service.h"
#include "test_paths.h"

namespace varnel::test {

inline QString standinCorePath() {
    return QStringLiteral(VARNEL_BIN_DIR "/OrvaneCore");
}
// Tests that start a core skip when it was not built (a partial build of one test target).
inline bool standinCoreBuilt() {
    return QFile::exists(standinCorePath());
}

// The child processes of this process (the stand-in cores it started).
inline std::vector<int> childProcesses() {
    std::vector<int> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(tid + QStringLiteral("/children")));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& part : file.readAll().split(' ')) {
                bool ok = false;
                const int pid = part.trimmed().toInt(&ok);
                if (ok) {
                    out.push_back(pid);
                }
            }
        }
    }
    return out;
}

// Sets environment variables for the cores started during the test and restores them after.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(std::initializer_list<std::pair<const char*, QByteArray>> vars) {
        for (const auto& [name, value] : vars) {
            set(name, value);
        }
    }
    void set(const char* name, const QByteArray& value) {
        if (!m_saved.count(name)) {
            m_saved[name] =
                qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
        }
        qputenv(name, value);
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                qputenv(name.c_str(), *value);
            } else {
                qunsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<QByteArray>> m_saved;
};

// A helper service whose status the test chooses (the real one exists only on Windows).
class FakeHelperService : public HelperService {
public:
    WindowsHelperServiceStatus status = WindowsHelperServiceStatus::none;
    QCoro::Task<WindowsHelperServiceStatus> checkService() override { co_return status; }
    QCoro::Task<bool> registerService() override { co_return false; }
    bool runas(const QString&, const QString&) override { return false; }
};

} // namespace varnel::test
