#include "common/print.h"

#include <QDebug>

namespace varnel {

void CommonPrint::log(const QString& text, LogLevel level) {
    const QString line = QStringLiteral("[APP] ") + text;
    qInfo().noquote() << line;
    if (m_sink) {
        m_sink(level, line);
    }
}

void CommonPrint::setSink(Sink sink) { m_sink = std::move(sink); }

CommonPrint& commonPrint() {
    static CommonPrint instance;
    return instance;
}

} // namespace varnel
