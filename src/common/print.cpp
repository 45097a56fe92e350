#include "common/print.h"

#include <QDateTime>
#include <QDebug>

#include "common/datetime.h"

namespace varnel {

void CommonPrint::log(const QString& text, LogLevel level) {
    const QString line = QStringLiteral("[APP] ") + text;
    qInfo().noquote() << line;
    if (m_sink) {
        m_sink(level, line, showFull(QDateTime::currentDateTime()));
    }
}

void CommonPrint::setSink(Sink sink) {
    if (!sink) {
        m_sink = nullptr;
        return;
    }
    m_sink = [plain = std::move(sink)](LogLevel level, const QString& line, const QString&) { plain(level, line); };
}

void CommonPrint::setSink(StampedSink sink) { m_sink = std::move(sink); }

void CommonPrint::clearSink() { m_sink = nullptr; }

CommonPrint& commonPrint() {
    static CommonPrint instance;
    return instance;
}

} // namespace varnel
