/*
 * Turns one line of YAML, JavaScript or JSON into coloured spans and answers the state in which
 * the next line starts. highlightLine() picks the scanner for the language; each scanner moves a
 * position from left to right, reports tokens to an Out collector and returns early when a block
 * is still open at the line's end. That state is all that passes between lines, so lines have to
 * be scanned in order or from a remembered state. Text without a colour of its own gets no span.
 * The palettes at the end map each token to its text format.
 */
#include "ui/app/profiles/editor/syntax.h"

#include <QSet>

#include <climits>

namespace varnel::ui::editor {

// Upper and lower case and outer blanks do not matter. An unknown name gives none, for which
// highlightLine() reports no spans.
Language languageFromName(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("yaml") || n == QLatin1String("yml")) {
        return Language::yaml;
    }
    if (n == QLatin1String("javascript") || n == QLatin1String("js")) {
        return Language::javaScript;
    }
    if (n == QLatin1String("json")) {
        return Language::json;
    }
    return Language::none;
}

namespace {

// Collects the spans that overlap a window of columns. With a null list it drops everything, so a
// scanner can run for its end state alone.
class Out {
public:
    explicit Out(std::vector<Span>* spans, int from = 0, int to = INT_MAX)
        : m_spans(spans), m_from(from), m_to(to) {}
    void add(int start, int length, Token token) {
        // The window is half open and spans are kept whole, not clipped. For 10 to 20, a span at 5
        // of length 5 ends at 10 and is dropped, while one at 18 of length 6 is kept in full.
        if (m_spans && length > 0 && start < m_to && start + length > m_from) {
            m_spans->push_back(Span{start, length, token});
        }
    }

private:
    std::vector<Span>* m_spans;
    int m_from;
    int m_to;
};

bool isSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// isLetter() accepts letters of every script, not just Latin ones.
bool isIdentStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

bool isIdentPart(QChar c) {
    return isIdentStart(c) || isDigit(c);
}

// Answers the line's size when only blanks follow, so callers compare the result with the size
// before they index.
int skipSpaces(QStringView s, int pos) {
    while (pos < s.size() && isSpace(s[pos])) {
        ++pos;
    }
    return pos;
}

// The end of a quoted text opened at pos (after the closing quote, or the line's end).
int scanQuoted(QStringView s, int pos, bool backslashEscapes) {
    const QChar quote = s[pos];
    int i = pos + 1;
    while (i < s.size()) {
        const QChar c = s[i];
        if (backslashEscapes && c == QLatin1Char('\\')) {
            // Skips the escaped character, so an escaped quote does not close the text. This can
            // step one past the end, which is why the unclosed case returns the size and not i.
            i += 2;
            continue;
        }
        if (c == quote) {
            // YAML's single quotes escape themselves by doubling.
            if (!backslashEscapes && i + 1 < s.size() && s[i + 1] == quote) {
                // In 'it''s' the doubled quote is stepped over, so the whole text stays one span.
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // An unclosed quote takes the rest of the line. No state records it, so the next line starts
    // outside the quote.
    return int(s.size());
}

// ---------------------------------------------------------------- YAML

bool isYamlLiteral(QStringView w) {
    // The whole word has to match, in either case, so "True" is a literal and "trueish" is not.
    static const QStringList words{QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("yes"),
                                   QStringLiteral("no"),   QStringLiteral("null"),  QStringLiteral("~")};
    for (const QString& word : words) {
        if (w.compare(word, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// The whole word has to be a number, after an optional sign; anything left over makes it plain
// text.
bool isYamlNumber(QStringView w) {
    int i = 0;
    if (i < w.size() && (w[i] == QLatin1Char('-') || w[i] == QLatin1Char('+'))) {
        ++i;
    }
    const QStringView rest = w.mid(i);
    // i is 0 only when there was no sign, so "-.inf" is a number but "-.nan" is not.
    if (rest.compare(QLatin1String(".inf"), Qt::CaseInsensitive) == 0 ||
        (i == 0 && rest.compare(QLatin1String(".nan"), Qt::CaseInsensitive) == 0)) {
        return true;
    }
    // At least one digit has to follow the prefix. A bare "0x" goes on to the decimal loop below,
    // which refuses the "x".
    if (rest.size() > 2 && rest[0] == QLatin1Char('0') &&
        (rest[1] == QLatin1Char('x') || rest[1] == QLatin1Char('o'))) {
        const bool hex = rest[1] == QLatin1Char('x');
        for (int k = 2; k < rest.size(); ++k) {
            const QChar c = rest[k];
            const bool ok =
                hex ? (isDigit(c) || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
                    : (c >= QLatin1Char('0') && c <= QLatin1Char('7'));
            if (!ok) {
                return false;
            }
        }
        return true;
    }
    bool digits = false, dot = false, exp = false;
    for (int k = 0; k < rest.size(); ++k) {
        const QChar c = rest[k];
        // An underscore counts only after a digit, so "1_000" is a number and "_1" is not.
        if (isDigit(c) || (c == QLatin1Char('_') && digits)) {
            digits = true;
        } else if (c == QLatin1Char('.') && !dot && !exp) {
            dot = true;
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && digits && !exp) {
            exp = true;
            digits = false;
            if (k + 1 < rest.size() && (rest[k + 1] == QLatin1Char('+') || rest[k + 1] == QLatin1Char('-'))) {
                ++k;
            }
        } else {
            return false;
        }
    }
    return digits;
}

// The ':' that ends a mapping key starting at pos, or -1. In a flow collection a key also ends at
// ", ] }" (then it is no key).
int yamlKeyEnd(QStringView s, int pos, bool flow) {
    const int n = int(s.size());
    if (pos >= n) {
        return -1;
    }
    auto colonAt = [&](int i) {
        return i < n && s[i] == QLatin1Char(':') &&
               (i + 1 == n || isSpace(s[i + 1]) || (flow && s[i + 1] == QLatin1Char(',')));
    };
    const QChar first = s[pos];
    if (first == QLatin1Char('"') || first == QLatin1Char('\'')) {
        // Blanks may stand between the closing quote and the colon. An unclosed quote runs to the
        // line's end, where colonAt() is false.
        const int end = scanQuoted(s, pos, first == QLatin1Char('"'));
        const int i = skipSpaces(s, end);
        return colonAt(i) ? i : -1;
    }
    // A plain key cannot begin with one of these characters, so yamlValue() gets to treat them as
    // brackets, anchors, tags or block scalars.
    static const QString notPlainStart = QStringLiteral("[]{}&*!|>%@`#,");
    if (notPlainStart.contains(first)) {
        return -1;
    }
    for (int i = pos; i < n; ++i) {
        const QChar c = s[i];
        // A "#" begins a comment only after a blank, and a colon inside the comment must not make
        // a key. "a#b: 1" still has the key "a#b".
        if (c == QLatin1Char('#') && i > pos && isSpace(s[i - 1])) {
            return -1;
        }
        if (flow && (c == QLatin1Char(',') || c == QLatin1Char(']') || c == QLatin1Char('}'))) {
            return -1;
        }
        if (colonAt(i)) {
            return i;
        }
    }
    return -1;
}

// The values after a key or dash; answers the state for the next line (a block scalar opened here).
int yamlValue(QStringView s, int pos, int parentIndent, Out& out) {
    const int n = int(s.size());
    // Counts the flow collections opened on this line; the returned state carries no flow depth to
    // the next.
    int flow = 0;
    bool expectKey = false; // right after '{' or ',' inside a flow collection
    while (pos < n) {
        const QChar c = s[pos];
        if (isSpace(c)) {
            ++pos;
            continue;
        }
        if (c == QLatin1Char('#') && (pos == 0 || isSpace(s[pos - 1]))) {
            out.add(pos, n - pos, Token::comment);
            break;
        }
        // The flag is used up by the first token after the bracket or comma, whether or not it is
        // a key. In "{a: 1, b}" the "a:" becomes an attr, while "b" finds no colon and goes on as
        // a plain value.
        if (flow > 0 && expectKey) {
            expectKey = false;
            const int k = yamlKeyEnd(s, pos, true);
            if (k >= 0) {
                out.add(pos, k - pos + 1, Token::attr);
                pos = k + 1;
                continue;
            }
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = scanQuoted(s, pos, c == QLatin1Char('"'));
            out.add(pos, end - pos, Token::string);
            pos = end;
            continue;
        }
        if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++flow;
            expectKey = c == QLatin1Char('{');
            ++pos;
            continue;
        }
        if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            // A closer without an opener leaves the depth at 0, so the tests for flow > 0 stay
            // correct for the rest of the line.
            flow = std::max(0, flow - 1);
            ++pos;
            continue;
        }
        if (c == QLatin1Char(',') && flow > 0) {
            expectKey = true;
            ++pos;
            continue;
        }
        if (c == QLatin1Char('&') || c == QLatin1Char('*') || c == QLatin1Char('!')) {
            int end = pos + 1;
            // Inside a flow collection the name also stops at an indicator, so "[*a, *b]" gives
            // two spans without the comma.
            while (end < n && !isSpace(s[end]) && !(flow > 0 && QStringLiteral(",]}").contains(s[end]))) {
                ++end;
            }
            out.add(pos, end - pos, c == QLatin1Char('!') ? Token::type : Token::meta);
            pos = end;
            continue;
        }
        if (flow == 0 && (c == QLatin1Char('|') || c == QLatin1Char('>'))) {
            int end = pos + 1;
            while (end < n && (isDigit(s[end]) || s[end] == QLatin1Char('+') || s[end] == QLatin1Char('-'))) {
                ++end;
            }
            const int after = skipSpaces(s, end);
            // A block scalar's header holds nothing but the indicator, digits or signs, and a
            // comment. Anything else, as in "> 5 apples", falls through to the plain scalar below.
            if (after == n || s[after] == QLatin1Char('#')) {
                out.add(pos, end - pos, Token::string);
                if (after < n) {
                    out.add(after, n - after, Token::comment);
                }
                // Adding 1 keeps a parent at column 0 above zero, which is what yamlLine() tests
                // for. "a: |" at column 0 gives 1, and yamlLine() subtracts the 1 again.
                return parentIndent + 1;
            }
        }
        // A plain scalar: to the line's end, a comment, or (in a flow collection) the next indicator.
        int end = pos;
        // At least one character is taken here, because the comment, bracket and comma cases were
        // handled above; otherwise the outer loop would not advance.
        while (end < n) {
            const QChar e = s[end];
            if (e == QLatin1Char('#') && end > pos && isSpace(s[end - 1])) {
                break;
            }
            if (flow > 0 && (e == QLatin1Char(',') || e == QLatin1Char(']') || e == QLatin1Char('}'))) {
                break;
            }
            ++end;
        }
        int trimmed = end;
        // Trailing blanks are cut off before the word is classified, or "true " ahead of a comment
        // would not match the literal.
        while (trimmed > pos && isSpace(s[trimmed - 1])) {
            --trimmed;
        }
        const QStringView word = s.mid(pos, trimmed - pos);
        out.add(pos, trimmed - pos,
                isYamlLiteral(word)  ? Token::literal
                : isYamlNumber(word) ? Token::number
                                     : Token::string);
        pos = end;
    }
    return kInitialState;
}

// Takes the parts of a line in their fixed order: the rest of a block scalar, a comment, a
// document marker, dashes, a key, then the value. pos moves past each part found.
int yamlLine(QStringView s, int state, Out& out) {
    const int n = int(s.size());
    const int indent = skipSpaces(s, 0);
    const bool blank = indent == n;
    if (state > 0) {
        // Inside a block scalar: its lines are those indented deeper than its parent.
        if (blank) {
            // An empty line does not end a block scalar, whatever its indentation.
            return state;
        }
        // state - 1 is the parent's column. After "a: |" the state is 1, so a line indented by 2
        // is scalar text and one at column 0 is not; that line falls through and is scanned as
        // ordinary YAML.
        if (indent > state - 1) {
            out.add(indent, n - indent, Token::string);
            return state;
        }
    }
    if (blank) {
        return kInitialState;
    }
    int pos = indent;
    if (s[pos] == QLatin1Char('#')) {
        out.add(pos, n - pos, Token::comment);
        return kInitialState;
    }
    // A marker stands at column 0 with a blank or the line's end after it, so "----" is not one.
    if (indent == 0 && n >= 3 && (s.startsWith(QLatin1String("---")) || s.startsWith(QLatin1String("..."))) &&
        (n == 3 || isSpace(s[3]))) {
        out.add(0, 3, Token::meta);
        pos = skipSpaces(s, 3);
    }
    int parent = indent;
    // Dashes can be nested, as in "- - a"; each becomes a bullet and the last one sets the parent
    // column.
    while (pos < n && s[pos] == QLatin1Char('-') && (pos + 1 == n || isSpace(s[pos + 1]))) {
        out.add(pos, 1, Token::bullet);
        parent = pos;
        pos = skipSpaces(s, pos + 1);
    }
    // After a lone dash pos equals n, for which yamlKeyEnd() answers -1 and yamlValue() does
    // nothing.
    const int key = yamlKeyEnd(s, pos, false);
    if (key >= 0) {
        out.add(pos, key - pos + 1, Token::attr);
        // The key's column replaces the dash's. In "  - text: |" the dash is at 2 and the key at
        // 4, so the state is 5 and the scalar's lines need an indentation of at least 5.
        parent = pos;
        pos = key + 1;
    }
    return yamlValue(s, pos, parent, out);
}

// ---------------------------------------------------------------- JSON and JavaScript

constexpr int kBlockComment = 1;
// These values are shared by the JSON and JavaScript scanners, while YAML reads the same numbers
// as a parent column plus one. A state is therefore meaningful only to the language that produced
// it.
constexpr int kTemplate = 2;

// Finds where a number stops without checking its form, so "1.2.3" is taken as one span. Callers
// start it at a digit or at a dot followed by a digit, so it always moves forward.
int scanNumber(QStringView s, int pos) {
    const int n = int(s.size());
    int i = pos;
    // After a base prefix all letters and digits are taken, including a closing "n".
    if (i + 1 < n && s[i] == QLatin1Char('0') && QStringLiteral("xXbBoO").contains(s[i + 1])) {
        i += 2;
        while (i < n && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('_'))) {
            ++i;
        }
        return i;
    }
    while (i < n) {
        const QChar c = s[i];
        if (isDigit(c) || c == QLatin1Char('_') || c == QLatin1Char('.')) {
            ++i;
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && i + 1 < n &&
                   (isDigit(s[i + 1]) || ((s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-')) &&
                                          i + 2 < n && isDigit(s[i + 2])))) {
            // Steps over the "e" and the digit or sign behind it; the loop takes the remaining
            // digits. In "2em" no digit follows the "e", so the number ends after the 2.
            i += 2;
        } else if (c == QLatin1Char('n')) {
            return i + 1; // BigInt
        } else {
            break;
        }
    }
    return i;
}

// The end of a block comment starting its scan at pos ("*/" included), or -1 when the line ends first.
int blockCommentEnd(QStringView s, int pos) {
    const qsizetype end = s.indexOf(QLatin1String("*/"), pos);
    return end < 0 ? -1 : int(end + 2);
}

// The end of a template text (after its closing backquote), or -1 when it goes on past the line.
int templateEnd(QStringView s, int pos) {
    // The backslash case skips the next character, so an escaped backquote does not close the
    // text. Everything up to the closing one, "${" included, is a single string.
    for (int i = pos; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\')) {
            ++i;
        } else if (s[i] == QLatin1Char('`')) {
            return i + 1;
        }
    }
    return -1;
}

// Accepts line and block comments in JSON, and a block comment can run over several lines through
// the returned state.
int jsonLine(QStringView s, int state, Out& out) {
    const int n = int(s.size());
    int pos = 0;
    if (state == kBlockComment) {
        const int end = blockCommentEnd(s, 0);
        if (end < 0) {
            out.add(0, n, Token::comment);
            return kBlockComment;
        }
        out.add(0, end, Token::comment);
        pos = end;
    }
    while (pos < n) {
        const QChar c = s[pos];
        if (c == QLatin1Char('"')) {
            const int end = scanQuoted(s, pos, true);
            // Only what follows tells a key from a value: in "{"a": "b"}" a colon comes after the
            // first text and not after the second. The colon has to be on the same line.
            const int after = skipSpaces(s, end);
            out.add(pos, end - pos, after < n && s[after] == QLatin1Char(':') ? Token::attr : Token::string);
            pos = end;
        } else if (isDigit(c) || (c == QLatin1Char('-') && pos + 1 < n && isDigit(s[pos + 1]))) {
            // The scan begins behind the minus sign because scanNumber() would stop at it; the
            // span still starts at the sign.
            const int end = scanNumber(s, c == QLatin1Char('-') ? pos + 1 : pos);
            out.add(pos, end - pos, Token::number);
            pos = end;
        } else if (c.isLetter()) {
            int end = pos;
            while (end < n && s[end].isLetter()) {
                ++end;
            }
            // The complete run of letters is compared, so "nullable" is not coloured in part.
            // Other words get no span but are passed over whole.
            const QStringView w = s.mid(pos, end - pos);
            if (w == QLatin1String("true") || w == QLatin1String("false") || w == QLatin1String("null")) {
                out.add(pos, end - pos, Token::literal);
            }
            pos = end;
        } else if (c == QLatin1Char('/') && pos + 1 < n && s[pos + 1] == QLatin1Char('/')) {
            out.add(pos, n - pos, Token::comment);
            break;
        } else if (c == QLatin1Char('/') && pos + 1 < n && s[pos + 1] == QLatin1Char('*')) {
            const int end = blockCommentEnd(s, pos + 2);
            if (end < 0) {
                out.add(pos, n - pos, Token::comment);
                return kBlockComment;
            }
            out.add(pos, end - pos, Token::comment);
            pos = end;
        } else {
            ++pos;
        }
    }
    return kInitialState;
}

// The set is built on the first call and returned by reference, so looking up a word copies
// nothing. The same holds for the three sets below. A word found here also makes a following "/"
// start a regular expression.
const QSet<QString>& jsKeywords() {
    static const QSet<QString> words{
        QStringLiteral("as"),       QStringLiteral("in"),         QStringLiteral("of"),
        QStringLiteral("if"),       QStringLiteral("for"),        QStringLiteral("while"),
        QStringLiteral("finally"),  QStringLiteral("var"),        QStringLiteral("new"),
        QStringLiteral("function"), QStringLiteral("do"),         QStringLiteral("return"),
        QStringLiteral("void"),     QStringLiteral("else"),       QStringLiteral("break"),
        QStringLiteral("catch"),    QStringLiteral("instanceof"), QStringLiteral("with"),
        QStringLiteral("throw"),    QStringLiteral("case"),       QStringLiteral("default"),
        QStringLiteral("try"),      QStringLiteral("switch"),     QStringLiteral("continue"),
        QStringLiteral("typeof"),   QStringLiteral("delete"),     QStringLiteral("let"),
        QStringLiteral("yield"),    QStringLiteral("const"),      QStringLiteral("class"),
        QStringLiteral("debugger"), QStringLiteral("async"),      QStringLiteral("await"),
        QStringLiteral("static"),   QStringLiteral("import"),     QStringLiteral("from"),
        QStringLiteral("export"),   QStringLiteral("extends")};
    return words;
}

const QSet<QString>& jsLiterals() {
    static const QSet<QString> words{QStringLiteral("true"), QStringLiteral("false"),
                                     QStringLiteral("null"), QStringLiteral("undefined"),
                                     QStringLiteral("NaN"),  QStringLiteral("Infinity")};
    return words;
}

// "this" and "super" are listed here and not with the keywords, which leaves valueExpected false
// after them, so the slash in "this / 2" is a division.
const QSet<QString>& jsVariables() {
    static const QSet<QString> words{
        QStringLiteral("arguments"),    QStringLiteral("this"),           QStringLiteral("super"),
        QStringLiteral("console"),      QStringLiteral("window"),         QStringLiteral("document"),
        QStringLiteral("localStorage"), QStringLiteral("sessionStorage"), QStringLiteral("module"),
        QStringLiteral("global"),       QStringLiteral("globalThis")};
    return words;
}

// These names are looked up before the test for a call, so "parseInt(" is coloured as a built-in
// and not as a title.
const QSet<QString>& jsBuiltIns() {
    static const QSet<QString> words{QStringLiteral("Object"),        QStringLiteral("Function"),
                                     QStringLiteral("Boolean"),       QStringLiteral("Symbol"),
                                     QStringLiteral("Math"),          QStringLiteral("Date"),
                                     QStringLiteral("Number"),        QStringLiteral("BigInt"),
                                     QStringLiteral("String"),        QStringLiteral("RegExp"),
                                     QStringLiteral("Array"),         QStringLiteral("Float32Array"),
                                     QStringLiteral("Float64Array"),  QStringLiteral("Int8Array"),
                                     QStringLiteral("Uint8Array"),    QStringLiteral("Uint8ClampedArray"),
                                     QStringLiteral("Int16Array"),    QStringLiteral("Int32Array"),
                                     QStringLiteral("Uint16Array"),   QStringLiteral("Uint32Array"),
                                     QStringLiteral("BigInt64Array"), QStringLiteral("BigUint64Array"),
                                     QStringLiteral("Set"),           QStringLiteral("Map"),
                                     QStringLiteral("WeakSet"),       QStringLiteral("WeakMap"),
                                     QStringLiteral("ArrayBuffer"),   QStringLiteral("SharedArrayBuffer"),
                                     QStringLiteral("Atomics"),       QStringLiteral("DataView"),
                                     QStringLiteral("JSON"),          QStringLiteral("Promise"),
                                     QStringLiteral("Generator"),     QStringLiteral("GeneratorFunction"),
                                     QStringLiteral("AsyncFunction"), QStringLiteral("Reflect"),
                                     QStringLiteral("Proxy"),         QStringLiteral("Intl"),
                                     QStringLiteral("WebAssembly"),   QStringLiteral("Error"),
                                     QStringLiteral("EvalError"),     QStringLiteral("InternalError"),
                                     QStringLiteral("RangeError"),    QStringLiteral("ReferenceError"),
                                     QStringLiteral("SyntaxError"),   QStringLiteral("TypeError"),
                                     QStringLiteral("URIError"),      QStringLiteral("setInterval"),
                                     QStringLiteral("setTimeout"),    QStringLiteral("clearInterval"),
                                     QStringLiteral("clearTimeout"),  QStringLiteral("require"),
                                     QStringLiteral("exports"),       QStringLiteral("eval"),
                                     QStringLiteral("isFinite"),      QStringLiteral("isNaN"),
                                     QStringLiteral("parseFloat"),    QStringLiteral("parseInt"),
                                     QStringLiteral("decodeURI"),     QStringLiteral("decodeURIComponent"),
                                     QStringLiteral("encodeURI"),     QStringLiteral("encodeURIComponent"),
                                     QStringLiteral("escape"),        QStringLiteral("unescape")};
    return words;
}

// The end of a regular expression literal opened at pos, or -1 when it is no literal on this line.
int regexEnd(QStringView s, int pos) {
    // A slash inside a character class does not close the literal, so "/[/]/g" is taken whole,
    // with the letters after it as flags.
    const int n = int(s.size());
    bool inClass = false;
    for (int i = pos + 1; i < n; ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            inClass = true;
        } else if (c == QLatin1Char(']')) {
            inClass = false;
        } else if (c == QLatin1Char('/') && !inClass) {
            int end = i + 1;
            while (end < n && s[end].isLetter()) {
                ++end;
            }
            return end;
        }
    }
    return -1;
}

// Finishes a comment or template carried over from the line before, then reads token by token. Two
// flags remember just enough of what came before: whether a value may come next, and whether the
// next word is a name being declared.
int javaScriptLine(QStringView s, int state, Out& out) {
    const int n = int(s.size());
    int pos = 0;
    if (state == kBlockComment) {
        const int end = blockCommentEnd(s, 0);
        if (end < 0) {
            out.add(0, n, Token::comment);
            return kBlockComment;
        }
        out.add(0, end, Token::comment);
        pos = end;
    } else if (state == kTemplate) {
        const int end = templateEnd(s, 0);
        if (end < 0) {
            out.add(0, n, Token::string);
            return kTemplate;
        }
        out.add(0, end, Token::string);
        // Moving pos past 0 also makes valueExpected start as false, so after a template that
        // closes on this line, as in "` / 2", the slash is a division.
        pos = end;
    }
    // A "/" starts a regular expression where a value is expected (after an operator or a keyword).
    bool valueExpected = pos == 0;
    bool afterDeclarator = false; // the word after "function" or "class" names it
    while (pos < n) {
        const QChar c = s[pos];
        if (isSpace(c)) {
            ++pos;
            continue;
        }
        // Both comment tests have to come before the regular expression test, which would
        // otherwise take "//" as an empty literal.
        if (c == QLatin1Char('/') && pos + 1 < n && s[pos + 1] == QLatin1Char('/')) {
            out.add(pos, n - pos, Token::comment);
            break;
        }
        if (c == QLatin1Char('/') && pos + 1 < n && s[pos + 1] == QLatin1Char('*')) {
            const int end = blockCommentEnd(s, pos + 2);
            if (end < 0) {
                out.add(pos, n - pos, Token::comment);
                return kBlockComment;
            }
            out.add(pos, end - pos, Token::comment);
            // valueExpected is left as it was, since a comment between two tokens does not change
            // what may follow.
            pos = end;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = scanQuoted(s, pos, true);
            out.add(pos, end - pos, Token::string);
            pos = end;
            valueExpected = false;
            continue;
        }
        if (c == QLatin1Char('`')) {
            const int end = templateEnd(s, pos + 1);
            if (end < 0) {
                out.add(pos, n - pos, Token::string);
                return kTemplate;
            }
            out.add(pos, end - pos, Token::string);
            pos = end;
            valueExpected = false;
            continue;
        }
        if (isDigit(c) || (c == QLatin1Char('.') && pos + 1 < n && isDigit(s[pos + 1]))) {
            const int end = scanNumber(s, pos);
            out.add(pos, end - pos, Token::number);
            pos = end;
            valueExpected = false;
            continue;
        }
        if (isIdentStart(c)) {
            int end = pos + 1;
            while (end < n && isIdentPart(s[end])) {
                ++end;
            }
            const QString word = s.mid(pos, end - pos).toString();
            // After a dot even a reserved word is a property name, so "default" in "a.default" is
            // not coloured as a keyword.
            const bool member = pos > 0 && s[pos - 1] == QLatin1Char('.');
            const int next = skipSpaces(s, end);
            if (!member && jsKeywords().contains(word)) {
                out.add(pos, end - pos, Token::keyword);
                // In "function load(" the next word becomes a title. Any other keyword or a
                // punctuation character in between clears the flag.
                afterDeclarator = word == QLatin1String("function") || word == QLatin1String("class");
                // An expression can follow a keyword, so the slash in "return /a/" opens a regular
                // expression.
                valueExpected = true;
            } else {
                if (afterDeclarator) {
                    out.add(pos, end - pos, Token::title);
                } else if (!member && jsLiterals().contains(word)) {
                    out.add(pos, end - pos, Token::literal);
                } else if (!member && jsVariables().contains(word)) {
                    out.add(pos, end - pos, Token::variable);
                } else if (!member && jsBuiltIns().contains(word)) {
                    out.add(pos, end - pos, Token::builtIn);
                } else if (next < n && s[next] == QLatin1Char('(')) {
                    out.add(pos, end - pos, Token::title);
                }
                afterDeclarator = false;
                valueExpected = false;
            }
            pos = end;
            continue;
        }
        // After "x =" the flag is true and "/a/" is a literal; after the name in "a / b" it is
        // false and the slash is an operator.
        if (c == QLatin1Char('/') && valueExpected) {
            const int end = regexEnd(s, pos);
            // With no closing slash on the line the character is handled below as an operator, so
            // the rest of the line is still scanned.
            if (end > 0) {
                out.add(pos, end - pos, Token::regexp);
                pos = end;
                valueExpected = false;
                continue;
            }
        }
        // A closing bracket ends a value, so the slash in "(a) / 2" divides. After any other
        // character a value may follow.
        valueExpected = !(c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}'));
        afterDeclarator = false;
        ++pos;
    }
    return kInitialState;
}

Palette makePalette(QColor background, QColor foreground,
                    const std::array<const char*, std::size_t(Token::count_)>& colors) {
    Palette p;
    p.background = background;
    p.foreground = foreground;
    // The index is the token's enum value, so the colour lists of both palettes have to follow the
    // enum's order and grow together with it.
    for (std::size_t i = 0; i < colors.size(); ++i) {
        QTextCharFormat f;
        f.setForeground(QColor(QLatin1String(colors[i])));
        p.formats[i] = f;
    }
    // This comes after the loop because the loop replaces each format as a whole and would undo
    // the italics.
    p.formats[std::size_t(Token::comment)].setFontItalic(true);
    return p;
}

} // namespace

int highlightLine(Language language, QStringView line, int state, std::vector<Span>* spans) {
    // The widest window keeps every span.
    return highlightLine(language, line, state, spans, 0, INT_MAX);
}

int highlightLine(Language language, QStringView line, int state, std::vector<Span>* spans, int from,
                  int to) {
    // The window only filters what is reported. The line is still scanned from its start, because
    // the token at a column and the returned state depend on everything before it.
    Out out(spans, from, to);
    switch (language) {
    case Language::yaml:
        return yamlLine(line, state, out);
    case Language::javaScript:
        return javaScriptLine(line, state, out);
    case Language::json:
        return jsonLine(line, state, out);
    case Language::none:
        break;
    }
    return kInitialState;
}

// Order of Token: comment, keyword, string, number, literal, attr, bullet, meta, type, builtIn, title,
// variable, regexp.
const Palette& lightPalette() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const Palette p =
        makePalette(QColor(0xFA, 0xFA, 0xFA), QColor(0x38, 0x3A, 0x42),
                    {"#A0A1A7", "#A626A4", "#50A14F", "#986801", "#0184BB", "#986801", "#4078F2", "#4078F2",
                     "#986801", "#C18401", "#4078F2", "#986801", "#50A14F"});
    return p;
}

const Palette& darkPalette() {
    // The grouping is the same as in the light palette: number and attr share a colour, as do
    // string and regexp, and bullet, meta and title.
    static const Palette p =
        makePalette(QColor(0x28, 0x2C, 0x34), QColor(0xAB, 0xB2, 0xBF),
                    {"#5C6370", "#C678DD", "#98C379", "#D19A66", "#56B6C2", "#D19A66", "#61AEEF", "#61AEEF",
                     "#D19A66", "#E6C07B", "#61AEEF", "#D19A66", "#98C379"});
    return p;
}

} // namespace varnel::ui::editor
