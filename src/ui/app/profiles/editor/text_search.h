#pragma once
// The find model's search: every match of a term in the editor's text, line by line (a match never
// spans lines), as plain text or as a regular expression, with or without case.

#include <QString>

#include <vector>

#include "ui/app/profiles/editor/text_buffer.h"

namespace varnel::ui::editor {

struct Match {
    int line = 0;
    int column = 0;
    int length = 0;

    bool operator==(const Match&) const = default;
};

struct SearchResult {
    std::vector<Match> matches;
    bool invalidPattern = false; // a regular expression that does not compile finds nothing
};

// Empty matches (a pattern like "^" or "a*" between letters) are skipped: they could not be shown.
SearchResult findAll(const TextBuffer& buffer, const QString& term, bool caseSensitive, bool regex);

// The index of the first match at or after the position, wrapping to 0; -1 when there is none.
int matchAtOrAfter(const std::vector<Match>& matches, TextPos pos);

} // namespace varnel::ui::editor
