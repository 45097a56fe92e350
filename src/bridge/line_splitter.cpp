#include "bridge/line_splitter.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

#include "common/huge_pages.h"

namespace varnel::bridge {

void LineSplitter::take(const char* data, qsizetype size) {
    if (m_discarding || size == 0) {
        return;
    }
    if (m_partial.size() + size > m_max) {
        m_discarding = true;
        m_partial = QByteArray(); // the memory goes too
        return;
    }
    // Grown geometrically by hand: appending to a line of megabytes must not copy it every time. A
    // long line takes the length of the previous long line (and an eighth more) in one go.
    const qsizetype needed = m_partial.size() + size;
    if (m_partial.capacity() < needed) {
        qsizetype room = std::max(needed, 2 * m_partial.capacity());
        if (needed > kSizeHintFrom && m_sizeHint > needed) {
            room = std::max(room, m_sizeHint + m_sizeHint / 8);
        }
        m_partial.reserve(std::min(room, std::max(needed, m_max)));
        adviseHugePages(m_partial.constData(), static_cast<std::size_t>(m_partial.capacity()));
    }
    m_partial.append(data, size);
}

std::optional<QByteArray> LineSplitter::endLine() {
    if (m_discarding) {
        m_discarding = false;
        ++m_dropped;
        return std::nullopt;
    }
    if (m_partial.size() > kSizeHintFrom) {
        m_sizeHint = m_partial.size();
    }
    return std::exchange(m_partial, QByteArray());
}

QList<QByteArray> LineSplitter::feed(QByteArrayView chunk) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = chunk.size();
    const char* const data = chunk.constData();
    for (qsizetype i = 0; i < n; ++i) {
        // Long lines (megabytes of connections) are crossed with memchr, not byte by byte.
        const void* nl = std::memchr(data + i, '\n', static_cast<std::size_t>(n - i));
        const qsizetype lineEnd = nl ? static_cast<const char*>(nl) - data : n;
        const void* cr = std::memchr(data + i, '\r', static_cast<std::size_t>(lineEnd - i));
        const qsizetype next = cr ? static_cast<const char*>(cr) - data : lineEnd;
        if (next > i) {
            m_lastWasCr = false;
        }
        i = next;
        if (i == n) {
            break;
        }
        const char c = data[i];
        if (c == '\n') {
            if (m_lastWasCr && i == start && m_partial.isEmpty() && !m_discarding) {
                // The line feed of a CR LF pair whose CR ended the previous line.
                m_lastWasCr = false;
                start = i + 1;
                continue;
            }
            take(chunk.constData() + start, i - start);
            if (auto line = endLine()) {
                lines.append(std::move(*line));
            }
            start = i + 1;
            m_lastWasCr = false;
        } else if (c == '\r') {
            take(chunk.constData() + start, i - start);
            if (auto line = endLine()) {
                lines.append(std::move(*line));
            }
            start = i + 1;
            m_lastWasCr = true;
        }
    }
    if (start < n) {
        take(chunk.constData() + start, n - start);
    }
    return lines;
}

std::optional<QByteArray> LineSplitter::finish() {
    if (m_discarding) {
        return endLine();
    }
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
