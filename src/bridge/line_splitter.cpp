#include "bridge/line_splitter.h"

#include <QStringDecoder>

namespace varnel::bridge {

QList<QByteArray> LineSplitter::feed(const QByteArray& chunk) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = chunk.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = chunk.at(i);
        if (c == '\n') {
            if (m_lastWasCr && i == start && m_partial.isEmpty()) {
                // The line feed of a CR LF pair whose CR ended the previous line.
                m_lastWasCr = false;
                start = i + 1;
                continue;
            }
            m_partial.append(chunk.constData() + start, i - start);
            lines.append(std::exchange(m_partial, QByteArray()));
            start = i + 1;
            m_lastWasCr = false;
        } else if (c == '\r') {
            m_partial.append(chunk.constData() + start, i - start);
            lines.append(std::exchange(m_partial, QByteArray()));
            start = i + 1;
            m_lastWasCr = true;
        } else {
            m_lastWasCr = false;
        }
    }
    if (start < n) {
        m_partial.append(chunk.constData() + start, n - start);
    }
    return lines;
}

std::optional<QByteArray> LineSplitter::finish() {
    if (m_partial.isEmpty()) {
        return std::nullopt;
    }
    return std::exchange(m_partial, QByteArray());
}

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace varnel::bridge
