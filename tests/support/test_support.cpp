#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace varnel::test {

namespace {
QByteArray swapEnv(const char* name, const QByteArray& value) {
    QByteArray old = qgetenv(name);
    qputenv(name, value);
    return old;
}
void restoreEnv(const char* name, const QByteArray& value) {
    if (value.isNull()) {
        qunsetenv(name);
    } else {
        qputenv(name, value);
    }
}
} // namespace

TempHome::TempHome() {
    const QString base = m_dir.path();
    for (const char* sub : {"config", "data", "cache", "runtime"}) {
        QDir(base).mkpath(QString::fromLatin1(sub));
    }
    QFile::setPermissions(base + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_oldHome = swapEnv("HOME", base.toUtf8());
    m_oldConfig = swapEnv("XDG_CONFIG_HOME", (base + "/config").toUtf8());
    m_oldData = swapEnv("XDG_DATA_HOME", (base + "/data").toUtf8());
    m_oldCache = swapEnv("XDG_CACHE_HOME", (base + "/cache").toUtf8());
    m_oldRuntime = swapEnv("XDG_RUNTIME_DIR", (base + "/runtime").toUtf8());
}

TempHome::~TempHome() {
    restoreEnv("HOME", m_oldHome);
    restoreEnv("XDG_CONFIG_HOME", m_oldConfig);
    restoreEnv("XDG_DATA_HOME", m_oldData);
    restoreEnv("XDG_CACHE_HOME", m_oldCache);
    restoreEnv("XDG_RUNTIME_DIR", m_oldRuntime);
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() >= timeout.count()) {
            return pred();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void spin(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

ScopedTimings::ScopedTimings(double factor) : m_saved(varnel::timings()) {
    varnel::timings() = m_saved.scaled(factor);
}

ScopedTimings::ScopedTimings(const Timings& replacement) : m_saved(varnel::timings()) {
    varnel::timings() = replacement;
}

ScopedTimings::~ScopedTimings() {
    varnel::timings() = m_saved;
}

QString fixturePath(const QString& relative) {
    return QStringLiteral(VARNEL_FIXTURES_DIR "/") + relative;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray readFixture(const QString& relative) {
    QFile f(fixturePath(relative));
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << relative.toStdString();
        return {};
    }
    return f.readAll();
}

} // namespace varnel::test
