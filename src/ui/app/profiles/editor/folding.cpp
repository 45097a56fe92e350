/*
 * Finds which lines can fold and where each fold ends, and keeps the set of folded regions with
 * the line and row arithmetic that goes with it. Detection works on the buffer alone: foldEnd()
 * first asks isFoldStart(), then walks down by indentation or by bracket depth, using the
 * highlighter's spans to skip brackets inside text and comments. FoldSet stores first and last
 * lines in a sorted map and derives merged hidden intervals from it. Every change to a non-empty
 * map has to be followed by rebuild(), since the queries about hidden lines and rows read only the
 * intervals.
 */
#include "ui/app/profiles/editor/folding.h"

#include <algorithm>

namespace varnel::ui::editor {

namespace {

// Leading spaces and tabs; -1 for a blank line.
int indentOf(QStringView line) {
    int i = 0;
    while (i < line.size() && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t'))) {
        ++i;
    }
    return i == line.size() ? -1 : i;
}

// The view is cut to lineLength(), so detection sees no characters beyond that length. It does not
// own its text.
QStringView shown(const TextBuffer& buffer, int line) {
    return QStringView(buffer.line(line)).left(buffer.lineLength(line));
}

// Testing indent first keeps a blank line's -1 from being used as an index. The dash needs a space
// or the line's end after it, so "- a" is an item while "---" and "-5" are not.
bool isSequenceItem(QStringView line, int indent) {
    return indent >= 0 && line[indent] == QLatin1Char('-') &&
           (indent + 1 == line.size() || line[indent + 1] == QLatin1Char(' '));
}

bool endsWithColon(QStringView line) {
    QStringView t = line.trimmed();
    return t.endsWith(QLatin1Char(':'));
}

int nextNonBlank(const TextBuffer& buffer, int line) {
    for (int i = line + 1; i < buffer.lineCount(); ++i) {
        if (indentOf(shown(buffer, i)) >= 0) {
            return i;
        }
    }
    return -1;
}

bool isCommentLine(QStringView line, int indent) {
    return indent >= 0 && line[indent] == QLatin1Char('#');
}

// Whether a YAML line belongs to the region of a header at `indent`.
bool insideYamlRegion(QStringView line, int indent, bool sequenceBody) {
    const int own = indentOf(line);
    // A body of items at the header's own indentation counts only with sequenceBody: under
    // "rules:" at column 0, "- a" at column 0 is inside, but "other:" at column 0 is not.
    return own > indent || (sequenceBody && own == indent && isSequenceItem(line, own));
}

} // namespace

// A closing bracket with nothing open is ignored instead of going negative, so "} else {" gives 1,
// not 0.
int unclosedBrackets(Language language, QStringView line, int startState) {
    std::vector<Span> spans;
    highlightLine(language, line, startState, &spans);
    int open = 0;
    std::size_t next = 0;
    for (int i = 0; i < line.size(); ++i) {
        // The spans are in order and do not overlap, so one index that moves only forward serves
        // the whole line.
        while (next < spans.size() && spans[next].start + spans[next].length <= i) {
            ++next;
        }
        if (next < spans.size() && spans[next].start <= i) {
            const Token t = spans[next].token;
            if (t == Token::string || t == Token::comment || t == Token::regexp || t == Token::attr) {
                continue;
            }
        }
        const QChar c = line[i];
        if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++open;
        } else if ((c == QLatin1Char('}') || c == QLatin1Char(']')) && open > 0) {
            --open;
        }
    }
    return open;
}

bool isFoldStart(const TextBuffer& buffer, Language language, int line, const StateAt& stateAt) {
    // The last line has nothing below it to hide.
    if (line < 0 || line >= buffer.lineCount() - 1) {
        return false;
    }
    const QStringView text = shown(buffer, line);
    if (language == Language::yaml) {
        const int indent = indentOf(text);
        if (indent < 0 || isCommentLine(text, indent)) {
            return false;
        }
        const int next = nextNonBlank(buffer, line);
        if (next < 0) {
            return false;
        }
        const QStringView nextText = shown(buffer, next);
        const int nextIndent = indentOf(nextText);
        // The header must not be an item itself: "- a:" followed by "- b" at the same column are
        // siblings, and folding the first would swallow the second.
        return nextIndent > indent || (nextIndent == indent && endsWithColon(text) &&
                                       !isSequenceItem(text, indent) && isSequenceItem(nextText, nextIndent));
    }
    if (language == Language::javaScript || language == Language::json) {
        return unclosedBrackets(language, text, stateAt ? stateAt(line) : kInitialState) > 0;
    }
    return false;
}

std::optional<int> foldEnd(const TextBuffer& buffer, Language language, int line, const StateAt& stateAt) {
    if (!isFoldStart(buffer, language, line, stateAt)) {
        return std::nullopt;
    }
    if (language == Language::yaml) {
        const QStringView header = shown(buffer, line);
        const int indent = indentOf(header);
        const int first = nextNonBlank(buffer, line);
        // first cannot be -1 here, because isFoldStart() has already found a non-blank line below.
        const bool sequenceBody = indentOf(shown(buffer, first)) == indent;
        int last = line;
        for (int i = line + 1; i < buffer.lineCount(); ++i) {
            const QStringView text = shown(buffer, i);
            if (indentOf(text) < 0) {
                continue; // blank lines belong to the region only when more of it follows
            }
            if (!insideYamlRegion(text, indent, sequenceBody)) {
                break;
            }
            last = i;
        }
        return last > line ? std::optional<int>(last) : std::nullopt;
    }
    // Brackets: the line where the depth falls below the header's unclosed openings.
    const int depthAtHeader = unclosedBrackets(language, shown(buffer, line), stateAt ? stateAt(line) : 0);
    // Without a span list this runs only for the state at the end of the header, from which the
    // next line continues.
    int state = highlightLine(language, shown(buffer, line), stateAt ? stateAt(line) : 0, nullptr);
    int depth = depthAtHeader;
    for (int i = line + 1; i < buffer.lineCount(); ++i) {
        const QStringView text = shown(buffer, i);
        std::vector<Span> spans;
        const int after = highlightLine(language, text, state, &spans);
        std::size_t next = 0;
        for (int k = 0; k < text.size(); ++k) {
            while (next < spans.size() && spans[next].start + spans[next].length <= k) {
                ++next;
            }
            if (next < spans.size() && spans[next].start <= k) {
                const Token t = spans[next].token;
                if (t == Token::string || t == Token::comment || t == Token::regexp || t == Token::attr) {
                    continue;
                }
            }
            const QChar c = text[k];
            if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
                ++depth;
            } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
                // With the header "a: {" the depth starts at 1; "b: [1]" takes it to 2 and back to
                // 1, and "}" takes it to 0, which ends the fold on the line before. A closer
                // directly under the header therefore leaves nothing to hide.
                if (--depth < depthAtHeader) {
                    const int last = i - 1;
                    return last > line ? std::optional<int>(last) : std::nullopt;
                }
            }
        }
        state = after;
    }
    // Never closed: everything below.
    const int last = buffer.lineCount() - 1;
    return last > line ? std::optional<int>(last) : std::nullopt;
}

// ---------------------------------------------------------------- FoldSet

void FoldSet::clear() {
    m_folds.clear();
    m_hidden.clear();
}

void FoldSet::fold(int line, int last) {
    if (last <= line) {
        return;
    }
    m_folds[line] = last;
    rebuild();
}

void FoldSet::unfold(int line) {
    if (m_folds.erase(line) > 0) {
        rebuild();
    }
}

// A region's first line stays visible, so it does not match its own region. Nested regions around
// the line are all removed, as any one left would still hide it.
bool FoldSet::reveal(int line) {
    bool changed = false;
    for (auto it = m_folds.begin(); it != m_folds.end();) {
        if (it->first < line && line <= it->second) {
            it = m_folds.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed) {
        rebuild();
    }
    return changed;
}

void FoldSet::applyChange(const LineChange& change) {
    if (m_folds.empty()) {
        return;
    }
    const int lastEdited = change.first + change.removed - 1;
    const int shift = change.added - change.removed;
    const bool inPlace = change.removed == 1 && change.added == 1;
    std::map<int, int> next;
    for (const auto& [first, last] : m_folds) {
        if (last < change.first) {
            next.emplace(first, last);
        } else if (first > lastEdited) {
            next.emplace(first + shift, last + shift);
        } else if (inPlace && first == change.first) {
            next.emplace(first, last);
        }
    }
    m_folds = std::move(next);
    rebuild();
}

// The map is sorted by first line, so comparing with the last interval is enough. Folds 2 to 5 and
// 4 to 9 hide 3 to 5 and 5 to 9, merged into 3 to 9; touching intervals are merged as well.
void FoldSet::rebuild() {
    m_hidden.clear();
    for (const auto& [first, last] : m_folds) {
        const int from = first + 1;
        if (!m_hidden.empty() && from <= m_hidden.back().second + 1) {
            m_hidden.back().second = std::max(m_hidden.back().second, last);
        } else {
            m_hidden.emplace_back(from, last);
        }
    }
}

bool FoldSet::isHidden(int line) const {
    // Finds the first interval starting after the line; only the one before it can contain the
    // line.
    auto it = std::upper_bound(m_hidden.begin(), m_hidden.end(), line,
                               [](int l, const std::pair<int, int>& r) { return l < r.first; });
    if (it == m_hidden.begin()) {
        return false;
    }
    --it;
    return line <= it->second;
}

int FoldSet::hiddenCount() const {
    int n = 0;
    for (const auto& [from, to] : m_hidden) {
        n += to - from + 1;
    }
    return n;
}

int FoldSet::rowOfLine(int line) const {
    int hiddenBefore = 0;
    for (const auto& [from, to] : m_hidden) {
        if (from > line) {
            break;
        }
        if (line <= to) {
            // A hidden line shows as its fold's first line.
            return from - 1 - hiddenBefore;
        }
        hiddenBefore += to - from + 1;
    }
    return line - hiddenBefore;
}

int FoldSet::lineOfRow(int row) const {
    int line = row;
    for (const auto& [from, to] : m_hidden) {
        if (from > line) {
            break;
        }
        line += to - from + 1;
    }
    return line;
}

// One ascending pass is enough, because merged intervals never touch and a jump past one lands on
// a shown line.
int FoldSet::nextShownLine(int line, int lineCount) const {
    int next = line + 1;
    for (const auto& [from, to] : m_hidden) {
        if (next >= from && next <= to) {
            next = to + 1;
        }
    }
    return next < lineCount ? next : -1;
}

int FoldSet::previousShownLine(int line) const {
    int prev = line - 1;
    for (auto it = m_hidden.rbegin(); it != m_hidden.rend(); ++it) {
        if (prev >= it->first && prev <= it->second) {
            prev = it->first - 1;
        }
    }
    return prev;
}

} // namespace varnel::ui::editor
