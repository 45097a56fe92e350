#include "common/print.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QThread>

#include "common/datetime.h"
#include "common/redaction.h"

namespace varnel {

void CommonPrint::log(const QString& text, LogLevel level) {
    // Whoever logs it, a line never carries a URL's path, query or user information, nor a token.
    const QString line = QStringLiteral("[APP] ") + redactUrls(text);
    qInfo().noquote() << line;
    const QString stamp = showFull(QDateTime::currentDateTime());
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The log list lives on the UI thread: a line logged by a worker is handed over there.
        QMetaObject::invokeMethod(
            app,
            [this, level, line, stamp] {
                if (m_sink) {
                    m_sink(level, line, stamp);
                }
            },
            Qt::QueuedConnection);
        return;
    }
    if (m_sink) {
        m_sink(level, line, stamp);
    }
}

void CommonPrint::setSink(Sink sink) {
    if (!sink) {
        m_sink = nullptr;
        return;
    }
    m_sink = [plain = std::move(sink)](LogLevel level, const QString& line, const QString&) {
        plain(level, line);
    };
}

void CommonPrint::setSink(StampedSink sink) {
    m_sink = std::move(sink);
}

void CommonPrint::clearSink() {
    m_sink = nullptr;
}

CommonPrint& commonPrint() {
    static CommonPrint instance;
    return instance;
}

} // namespace varnel
