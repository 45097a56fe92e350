#pragma once
// Splits the core's byte stream into lines at a line feed, a carriage return, or a carriage return
// followed by a line feed (also when the pair arrives in two chunks). Lines are split on bytes first:
// 0x0A and 0x0D never occur inside a multi-byte UTF-8 sequence, so a malformed sequence spoils only
// its own line, which is then decoded (strictly) and dropped alone.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace varnel::bridge {

class LineSplitter {
public:
    // The complete lines in this chunk (without their terminators); a partial line is kept.
    QList<QByteArray> feed(const QByteArray& chunk);
    // The unterminated rest at the end of input, if any.
    std::optional<QByteArray> finish();

private:
    QByteArray m_partial;
    bool m_lastWasCr = false;
};

// Strict UTF-8: none for a malformed sequence (never replaced).
std::optional<QString> decodeUtf8Strict(const QByteArray& bytes);

} // namespace varnel::bridge
