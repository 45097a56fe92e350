#pragma once
// Splits the core's byte stream into lines at a line feed, a carriage return, or a carriage return
// followed by a line feed (also when the pair arrives in two chunks). Lines are split on bytes first:
// 0x0A and 0x0D never occur inside a multi-byte UTF-8 sequence, so a malformed sequence spoils only
// its own line, which is then decoded (strictly) and dropped alone.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace varnel::bridge {

// A line longer than the limit is dropped whole: its bytes are discarded as they arrive, up to its
// terminator, so a peer that never ends a line cannot make the reader hold more than the limit; the
// line after it is read as usual.
class LineSplitter {
public:
    static constexpr qsizetype kMaxLineBytes = 64 * 1024 * 1024;

    explicit LineSplitter(qsizetype maxLineBytes = kMaxLineBytes) : m_max(maxLineBytes) {}

    // The complete lines in this chunk (without their terminators); a partial line is kept.
    QList<QByteArray> feed(QByteArrayView chunk);
    // The unterminated rest at the end of input, if any.
    std::optional<QByteArray> finish();
    // The number of lines dropped for their length since the last call.
    int takeDropped() { return std::exchange(m_dropped, 0); }
    // Bytes held for the line not yet ended.
    qsizetype buffered() const { return m_partial.size(); }
    qsizetype maxLineBytes() const { return m_max; }

private:
    // Adds bytes of the current line, or starts discarding it once it is too long.
    void take(const char* data, qsizetype size);
    // The current line ended: answers it, none when it was dropped.
    std::optional<QByteArray> endLine();

    // A line that passes this size gets the room of the last such line at once: the connections
    // reply (tens of megabytes, every second) then grows without a chain of copies into new pages.
    static constexpr qsizetype kSizeHintFrom = 1024 * 1024;

    qsizetype m_max;
    QByteArray m_partial;
    qsizetype m_sizeHint = 0; // the length of the last line longer than kSizeHintFrom
    bool m_lastWasCr = false;
    bool m_discarding = false;
    int m_dropped = 0;
};

// Strict UTF-8: none for a malformed sequence (never replaced).
std::optional<QString> decodeUtf8Strict(const QByteArray& bytes);

} // namespace varnel::bridge
