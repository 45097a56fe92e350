#pragma once
// The built client as a process of the test's: its output gathered as it comes, waits for what it
// prints, and its end. Every limit here is one only a hang reaches; a test waits for the line it needs.

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

#include "test_paths.h"
#include "test_support.h"

namespace varnel::test {

inline QString clientPath() {
    return QStringLiteral(VARNEL_BIN_DIR "/varnel");
}

class ClientProcess {
public:
    explicit ClientProcess(const QProcessEnvironment& environment, const QStringList& arguments = {}) {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, &m_process,
                         [this] { m_output += QString::fromUtf8(m_process.readAll()); });
        m_process.start(clientPath(), arguments);
    }
    ~ClientProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(static_cast<int>(scaledWait(std::chrono::seconds(10)).count()));
        }
    }
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    qsizetype count(const QString& text) {
        m_output += QString::fromUtf8(m_process.readAll());
        return m_output.count(text);
    }
    // Until the output holds `text` at least `times` times; false when the client ended first.
    bool waitForCount(const QString& text, qsizetype times, std::chrono::milliseconds limit) {
        return waitUntil([&] { return count(text) >= times || m_process.state() == QProcess::NotRunning; },
                         limit) &&
               count(text) >= times;
    }
    bool waitForOutput(const QString& text, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        return waitForCount(text, 1, limit);
    }
    // The exit code, or -1 when it did not end in time or crashed.
    int waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, limit);
        m_output += QString::fromUtf8(m_process.readAll());
        if (m_process.state() != QProcess::NotRunning || m_process.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return m_process.exitCode();
    }
    void terminate() { m_process.terminate(); }
    qint64 processId() const { return m_process.processId(); }
    const QString& output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
};

} // namespace varnel::test
