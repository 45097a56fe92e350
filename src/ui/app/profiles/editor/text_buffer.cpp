/*
 * Keeps the text as a list of lines and puts each range edit through apply(), which updates the
 * length, the longest-line cache, the last change and the revision together. replace() clamps its
 * range, records a step or extends the last one, then calls apply(); undo() and redo() call it
 * with a step's stored texts and move only m_undoIndex. Steps below that index are in the text,
 * those from it on can be redone. A step stores no end position: endOf() derives it, which works
 * because steps are replayed in strict order.
 */
#include "ui/app/profiles/editor/text_buffer.h"

#include <algorithm>

namespace varnel::ui::editor {

namespace {

// Enough to undo a long session; the oldest steps go first, also once the texts the history keeps
// (a replaced profile is kept whole) pass the budget.
constexpr std::size_t kMaxSteps = 5000;
constexpr qsizetype kHistoryBudget = 64 * 1024 * 1024; // characters

bool endsWithCr(const QString& line) {
    return !line.isEmpty() && line.back() == QLatin1Char('\r');
}

} // namespace

TextBuffer::TextBuffer() {
    m_lines.append(QString());
}

void TextBuffer::setText(const QString& text) {
    // An empty text still gives one empty line, so first() has something to read and lineCount()
    // stays at least 1.
    m_lines = text.split(QLatin1Char('\n'));
    m_length = text.size();
    m_crlf = endsWithCr(m_lines.first());
    m_steps.clear();
    m_undoIndex = 0;
    m_mergeOpen = false;
    m_maxLength = -1;
    m_lastChange = LineChange{0, 0, int(m_lines.size())};
    ++m_revision;
}

QString TextBuffer::text() const {
    QString out;
    out.reserve(m_length);
    for (int i = 0; i < m_lines.size(); ++i) {
        if (i > 0) {
            out += QLatin1Char('\n');
        }
        out += m_lines.at(i);
    }
    return out;
}

bool TextBuffer::equals(const QString& text) const {
    if (text.size() != m_length) {
        return false;
    }
    qsizetype offset = 0;
    for (int i = 0; i < m_lines.size(); ++i) {
        if (i > 0) {
            // In range because the total lengths are equal: with the earlier lines matched, at
            // least this break is left.
            if (text.at(offset) != QLatin1Char('\n')) {
                return false;
            }
            ++offset;
        }
        const QString& line = m_lines.at(i);
        if (QStringView(text).mid(offset, line.size()) != QStringView(line)) {
            return false;
        }
        offset += line.size();
    }
    return true;
}

int TextBuffer::lineLength(int index) const {
    const QString& line = m_lines.at(index);
    return int(endsWithCr(line) ? line.size() - 1 : line.size());
}

int TextBuffer::maxLineLength() const {
    if (m_maxLength < 0) {
        int longest = 0;
        for (int i = 0; i < m_lines.size(); ++i) {
            longest = std::max(longest, lineLength(i));
        }
        m_maxLength = longest;
    }
    return m_maxLength;
}

TextPos TextBuffer::endPos() const {
    const int last = lineCount() - 1;
    return TextPos{last, lineLength(last)};
}

TextPos TextBuffer::clamp(TextPos pos) const {
    if (pos.line < 0) {
        return TextPos{0, 0};
    }
    if (pos.line >= lineCount()) {
        return endPos();
    }
    return TextPos{pos.line, std::clamp(pos.column, 0, lineLength(pos.line))};
}

QString TextBuffer::textIn(TextPos from, TextPos to) const {
    from = clamp(from);
    to = clamp(to);
    if (to < from) {
        std::swap(from, to);
    }
    if (from.line == to.line) {
        return m_lines.at(from.line).mid(from.column, to.column - from.column);
    }
    QString out = m_lines.at(from.line).mid(from.column);
    for (int i = from.line + 1; i < to.line; ++i) {
        out += QLatin1Char('\n');
        out += m_lines.at(i);
    }
    out += QLatin1Char('\n');
    out += QStringView(m_lines.at(to.line)).left(to.column);
    return out;
}

QString TextBuffer::normalizeBreaks(const QString& text) const {
    QString out = text;
    // Pairs go first: replacing a lone "\r" before them would turn "\r\n" into two breaks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (m_crlf) {
        out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    }
    return out;
}

// From {2, 5}, "ab\ncd" ends at {3, 2}: one break further down, two characters after it. An empty
// text ends where it starts.
TextPos TextBuffer::endOf(TextPos at, const QString& text) {
    const qsizetype lastBreak = text.lastIndexOf(QLatin1Char('\n'));
    if (lastBreak < 0) {
        return TextPos{at.line, at.column + int(text.size())};
    }
    return TextPos{at.line + int(text.count(QLatin1Char('\n'))), int(text.size() - lastBreak - 1)};
}

TextPos TextBuffer::apply(TextPos from, TextPos to, const QString& text) {
    const QString& firstLine = m_lines.at(from.line);
    const QString& lastLine = m_lines.at(to.line);
    const qsizetype removedLength = [&] {
        if (from.line == to.line) {
            return qsizetype(to.column - from.column);
        }
        // The 1 stands for the "\n" of each line crossed: from {0, 2} to {1, 1} in "abc", "def"
        // removes "c\nd", so 3 - 2 + 1 + 1 = 3.
        qsizetype n = firstLine.size() - from.column + 1;
        for (int i = from.line + 1; i < to.line; ++i) {
            n += m_lines.at(i).size() + 1;
        }
        return n + to.column;
    }();
    const int removedLines = to.line - from.line + 1;
    const bool singleLine = !text.contains(QLatin1Char('\n'));
    int addedLines = 1;
    if (singleLine && from.line == to.line) {
        // The common case (typing): the line is changed in place.
        QString& line = m_lines[from.line];
        const int before = int(line.size());
        line.replace(from.column, to.column - from.column, text);
        // A cached maximum of 10 becomes 12 when this line grows to 12. If this line had the 10
        // and shrinks to 8, the cache is dropped, since only a full scan can tell whether another
        // line has 10.
        if (m_maxLength >= 0) {
            if (lineLength(from.line) >= m_maxLength) {
                m_maxLength = lineLength(from.line);
            } else if (before - (endsWithCr(line) ? 1 : 0) >= m_maxLength) {
                m_maxLength = -1;
            }
        }
    } else {
        QStringList pieces = text.split(QLatin1Char('\n'));
        // The kept ends are copied into the pieces before m_lines changes, because firstLine and
        // lastLine refer into it. Replacing {0, 1} to {1, 2} of "abc", "def" by "x\ny" gives "ax"
        // and "yf".
        pieces.first().prepend(QStringView(firstLine).left(from.column));
        pieces.last().append(QStringView(lastLine).mid(to.column));
        addedLines = int(pieces.size());
        m_lines.remove(from.line, removedLines);
        m_lines.insert(from.line, addedLines, QString());
        for (int i = 0; i < addedLines; ++i) {
            m_lines[from.line + i] = std::move(pieces[i]);
        }
        m_maxLength = -1;
    }
    m_length += text.size() - removedLength;
    m_lastChange = LineChange{from.line, removedLines, addedLines};
    ++m_revision;
    return endOf(from, text);
}

TextPos TextBuffer::replace(TextPos from, TextPos to, const QString& text, EditKind kind,
                            TextPos cursorBefore, TextPos anchorBefore) {
    from = clamp(from);
    to = clamp(to);
    if (to < from) {
        std::swap(from, to);
    }
    QString removed = textIn(from, to);
    // An edit that changes nothing returns before the history is cut, so redo stays possible.
    if (removed.isEmpty() && text.isEmpty()) {
        return from;
    }
    // Steps undone before this edit can no longer be redone.
    m_steps.resize(std::size_t(m_undoIndex));
    // Only the new edit is checked for line breaks: a typed break starts its own step, yet
    // characters typed right after it can still join that step.
    const bool mergeable = m_mergeOpen && !m_steps.empty() && m_steps.back().kind == kind &&
                           kind != EditKind::other && !text.contains(QLatin1Char('\n')) &&
                           !removed.contains(QLatin1Char('\n'));
    bool merged = false;
    if (mergeable) {
        Step& last = m_steps.back();
        // Typing joins only where the last insertion ends: "ab" at {0, 3} ends at {0, 5}, so "c"
        // typed there makes the step "abc". The step keeps its first cursor positions.
        if (kind == EditKind::typing && removed.isEmpty() && last.removed.isEmpty() &&
            endOf(last.at, last.inserted) == from) {
            last.inserted += text;
            merged = true;
        } else if (kind == EditKind::backspace && text.isEmpty() && last.inserted.isEmpty() &&
                   to == last.at) {
            // Backspacing runs leftwards, so after "c" the removed "b" goes in front, giving "bc",
            // and the step's start moves back with it.
            last.removed.prepend(removed);
            last.at = from;
            merged = true;
        }
    }
    if (!merged) {
        m_steps.push_back(Step{from, std::move(removed), text, cursorBefore, anchorBefore, kind});
        // Summed afresh for each new step, as merging lengthens a step without coming through
        // here.
        qsizetype kept = 0;
        for (const Step& step : m_steps) {
            kept += step.removed.size() + step.inserted.size();
        }
        // The newest step stays even when it alone exceeds the budget, so the last edit can be
        // undone.
        while (m_steps.size() > 1 && (m_steps.size() > kMaxSteps || kept > kHistoryBudget)) {
            kept -= m_steps.front().removed.size() + m_steps.front().inserted.size();
            m_steps.erase(m_steps.begin());
        }
    }
    m_undoIndex = int(m_steps.size());
    m_mergeOpen = kind != EditKind::other;
    return apply(from, to, text);
}

bool TextBuffer::undo(Restore* out) {
    if (!canUndo()) {
        return false;
    }
    // The reference stays valid through apply(), which never touches m_steps.
    const Step& step = m_steps.at(std::size_t(--m_undoIndex));
    apply(step.at, endOf(step.at, step.inserted), step.removed);
    m_mergeOpen = false;
    if (out) {
        *out = Restore{step.cursorBefore, step.anchorBefore, m_lastChange};
    }
    return true;
}

bool TextBuffer::redo(Restore* out) {
    if (!canRedo()) {
        return false;
    }
    const Step& step = m_steps.at(std::size_t(m_undoIndex++));
    // Redo leaves the cursor after the inserted text with nothing selected, whereas undo brings
    // back the recorded cursor and anchor.
    const TextPos end = apply(step.at, endOf(step.at, step.removed), step.inserted);
    m_mergeOpen = false;
    if (out) {
        *out = Restore{end, end, m_lastChange};
    }
    return true;
}

} // namespace varnel::ui::editor
