#include "common/print.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QThread>

#include "common/datetime.h"
#include "common/redaction.h"
#include "common/text.h"

namespace varnel {

void CommonPrint::log(const QString& text, LogLevel level) {
    // Whoever logs it, a line never carries a URL's path, query or user information, nor a token;
    // and a text from outside (a panel's message, the core's output) never a control character that
    // a console would act on.
    const QString line = QStringLiteral("[APP] ") + escapedControls(redactUrls(text));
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
