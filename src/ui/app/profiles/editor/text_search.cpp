/*
 * Searches the buffer line by line, either for a plain substring or with one compiled regular
 * expression, and collects the matches ordered by line, then column. matchAtOrAfter() needs that
 * order for its binary search.
 */
#include "ui/app/profiles/editor/text_search.h"

#include <QRegularExpression>

#include <algorithm>

namespace varnel::ui::editor {

SearchResult findAll(const TextBuffer& buffer, const QString& term, bool caseSensitive, bool regex) {
    SearchResult result;
    if (term.isEmpty()) {
        return result;
    }
    const int lines = buffer.lineCount();
    if (!regex) {
        const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        for (int i = 0; i < lines; ++i) {
            // Without the "\r" cut off, a pattern such as "b$" would miss the end of a CRLF line.
            const QStringView line = QStringView(buffer.line(i)).left(buffer.lineLength(i));
            qsizetype from = 0;
            while ((from = line.indexOf(term, from, cs)) >= 0) {
                result.matches.push_back(Match{i, int(from), int(term.size())});
                // Steps past the whole match, so matches never overlap: "aa" in "aaaa" is found at
                // columns 0 and 2.
                from += term.size();
            }
        }
        return result;
    }
    QRegularExpression pattern(term, caseSensitive ? QRegularExpression::NoPatternOption
                                                   : QRegularExpression::CaseInsensitiveOption);
    if (!pattern.isValid()) {
        result.invalidPattern = true;
        return result;
    }
    pattern.optimize();
    for (int i = 0; i < lines; ++i) {
        const QStringView line = QStringView(buffer.line(i)).left(buffer.lineLength(i));
        auto it = pattern.globalMatch(line);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedLength() > 0) {
                result.matches.push_back(Match{i, int(m.capturedStart()), int(m.capturedLength())});
            }
        }
    }
    return result;
}

int matchAtOrAfter(const std::vector<Match>& matches, TextPos pos) {
    if (matches.empty()) {
        return -1;
    }
    // Compares where matches start: with matches at {0, 4} and {2, 1}, position {0, 5} gives index
    // 1 even if the first match reaches over it, and {2, 2} wraps to 0.
    auto it = std::lower_bound(matches.begin(), matches.end(), pos, [](const Match& m, TextPos p) {
        return TextPos{m.line, m.column} < p;
    });
    return it == matches.end() ? 0 : int(it - matches.begin());
}

} // namespace varnel::ui::editor
