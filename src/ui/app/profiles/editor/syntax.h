#pragma once
// Syntax highlighting of the code editor: one hand-written scanner per language (YAML, JavaScript,
// JSON) that reads a single line, given the state the line before left, and answers its coloured spans
// and the state it leaves. Lines are highlighted only when shown; the state of the lines above is
// carried forward cheaply (SpanSink::none skips the spans), so a 100,000-line profile is never
// coloured as a whole.
//
// The palettes are the published Atom One Light colours (plain #383A42 on #FAFAFA) and, for the dark
// theme, its Atom One Dark counterpart.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTextCharFormat>

#include <array>
#include <vector>

namespace varnel::ui::editor {

enum class Language { none, yaml, javaScript, json };

// "yaml", "javascript" / "javaScript" / "js", "json"; anything else is none.
Language languageFromName(const QString& name);

enum class Token : quint8 {
    comment,
    keyword,
    string,
    number,
    literal,  // true, false, null, ...
    attr,     // mapping keys
    bullet,   // YAML sequence dashes
    meta,     // YAML document markers, anchors and aliases
    type,     // YAML tags
    builtIn,  // JavaScript's global objects
    title,    // function names
    variable, // this, super
    regexp,
    count_
};

struct Span {
    int start = 0;
    int length = 0;
    Token token = Token::comment;

    bool operator==(const Span&) const = default;
};

// The state at the start of the first line.
constexpr int kInitialState = 0;

// Scans one line (without its line break); `spans` may be null when only the state is wanted.
// Answers the state at the end of the line.
int highlightLine(Language language, QStringView line, int state, std::vector<Span>* spans);
// The same, keeping only the spans that reach into the columns [from, to) (a slice of a long line).
int highlightLine(Language language, QStringView line, int state, std::vector<Span>* spans, int from, int to);

struct Palette {
    QColor background;
    QColor foreground;
    std::array<QTextCharFormat, std::size_t(Token::count_)> formats;

    const QTextCharFormat& format(Token t) const { return formats[std::size_t(t)]; }
};

const Palette& lightPalette();
const Palette& darkPalette();

} // namespace varnel::ui::editor
