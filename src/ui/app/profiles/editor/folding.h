#pragma once
// Fold detection and the set of folded regions of the code editor.
//
// YAML folds by indentation: a line folds when the next non-blank line is indented deeper (or, after a
// key ending in ":", is a "- " item at the same indentation), down to the last line before one that is
// not. JavaScript and JSON fold by brackets: a line with an opening "{" or "[" left unclosed (outside
// strings and comments) folds down to the line before the one that closes it. Only the lines asked for
// are examined, so detection stays cheap on long texts.

#include <QStringView>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "ui/app/profiles/editor/syntax.h"
#include "ui/app/profiles/editor/text_buffer.h"

namespace varnel::ui::editor {

// The state at the start of a line (the highlighter's), for bracket folding.
using StateAt = std::function<int(int line)>;

// Opening brackets left unclosed at the end of the line, outside strings, comments and regular
// expressions (closing ones first cancel earlier openings on the line).
int unclosedBrackets(Language language, QStringView line, int startState);

// Whether the line starts a fold (cheap: looks at the line and, for YAML, the next non-blank one).
bool isFoldStart(const TextBuffer& buffer, Language language, int line, const StateAt& stateAt);

// The last line hidden when the line is folded; none when folding it would hide nothing.
std::optional<int> foldEnd(const TextBuffer& buffer, Language language, int line, const StateAt& stateAt);

// The folded regions: each hides the lines after its first line up to its last line.
class FoldSet {
public:
    void clear();
    bool empty() const { return m_folds.empty(); }
    bool isFolded(int line) const { return m_folds.count(line) > 0; }
    void fold(int line, int last);
    void unfold(int line);
    // Unfolds every region that hides the line; true when something changed.
    bool reveal(int line);
    // Follows an edit: regions after it move, regions it touched go (a region whose first line alone
    // was edited in place stays).
    void applyChange(const LineChange& change);

    bool isHidden(int line) const;
    int hiddenCount() const;
    // Shown rows and lines: rows count only lines that are not hidden.
    int rowOfLine(int line) const;
    int lineOfRow(int row) const;
    // The first shown line after line, or -1.
    int nextShownLine(int line, int lineCount) const;
    int previousShownLine(int line) const;
    const std::map<int, int>& folds() const { return m_folds; }

private:
    void rebuild();

    std::map<int, int> m_folds;                // first line -> last hidden line
    std::vector<std::pair<int, int>> m_hidden; // merged hidden intervals, first and last line
};

} // namespace varnel::ui::editor
