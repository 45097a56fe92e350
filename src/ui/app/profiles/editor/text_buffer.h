#pragma once
// The text of the code editor: one string per line and an undo history of edits.
//
// Lines are kept apart (not as one document) because profiles reach megabytes: splitting 5 MB into
// lines takes milliseconds, an edit touches only its own lines, and every cache of the editor
// (highlight states, folds, laid-out lines) follows lines. Lines end at "\n"; a "\r" before it stays
// part of the line (so text() gives back exactly what setText() took) and is never shown or stepped
// over. New line breaks follow the text's own style (CRLF when its first line ends with "\r").

#include <QList>
#include <QString>
#include <QStringList>

#include <compare>
#include <vector>

namespace varnel::ui::editor {

struct TextPos {
    int line = 0;
    int column = 0; // UTF-16 units

    auto operator<=>(const TextPos&) const = default;
};

// The lines an edit changed: `removed` lines from `first` on were replaced by `added` lines.
struct LineChange {
    int first = 0;
    int removed = 0;
    int added = 0;
};

// How an edit may merge with the one before into one undo step.
enum class EditKind {
    other,     // its own step
    typing,    // characters typed one after the other
    backspace, // characters removed backwards one after the other
};

class TextBuffer {
public:
    TextBuffer();

    // Replaces everything and forgets the undo history.
    void setText(const QString& text);
    QString text() const;
    // Characters of text().
    qsizetype length() const { return m_length; }

    int lineCount() const { return int(m_lines.size()); }
    const QString& line(int index) const { return m_lines.at(index); }
    // The line's length without its trailing carriage return.
    int lineLength(int index) const;
    // The longest line's length (without carriage returns).
    int maxLineLength() const;

    TextPos endPos() const;
    // A position inside the text (line and column clamped, never inside a line's "\r").
    TextPos clamp(TextPos pos) const;
    QString textIn(TextPos from, TextPos to) const;
    // The text's line break: "\r\n" or "\n".
    QString newline() const { return m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"); }
    // Line breaks of a typed or pasted text in this text's style.
    QString normalizeBreaks(const QString& text) const;

    // Replaces [from, to) by text as one undo step (or merged into the last, see EditKind); the
    // cursor positions are what undo and redo restore. Answers the end of the inserted text.
    TextPos replace(TextPos from, TextPos to, const QString& text, EditKind kind = EditKind::other,
                    TextPos cursorBefore = {}, TextPos anchorBefore = {});
    // Ends merging: the next edit starts a step of its own (after a cursor move, for instance).
    void breakMerge() { m_mergeOpen = false; }

    bool canUndo() const { return m_undoIndex > 0; }
    bool canRedo() const { return m_undoIndex < int(m_steps.size()); }
    struct Restore {
        TextPos cursor;
        TextPos anchor;
        LineChange change;
    };
    // Where the cursor goes and what changed; nothing when there is no step.
    bool undo(Restore* out);
    bool redo(Restore* out);

    // What the last replace, undo or redo changed.
    const LineChange& lastChange() const { return m_lastChange; }
    // Counts every change of the text (also undo and redo).
    quint64 revision() const { return m_revision; }

    // Whether the text equals the given one, cheaply when the lengths differ.
    bool equals(const QString& text) const;

private:
    struct Step {
        TextPos at;
        QString removed;
        QString inserted;
        TextPos cursorBefore;
        TextPos anchorBefore;
        EditKind kind = EditKind::other;
    };
    // The raw replacement, no history.
    TextPos apply(TextPos from, TextPos to, const QString& text);
    static TextPos endOf(TextPos at, const QString& text);

    QList<QString> m_lines;
    qsizetype m_length = 0;
    bool m_crlf = false;
    std::vector<Step> m_steps;
    int m_undoIndex = 0;
    bool m_mergeOpen = false;
    LineChange m_lastChange;
    quint64 m_revision = 0;
    mutable int m_maxLength = -1; // -1: to be computed
};

} // namespace varnel::ui::editor
