// The code editor's model without a view: the line buffer and its undo history, the highlighter of
// each language (spans and the state carried to the next line), fold detection and the fold set, and
// the find model's search.

#include <gtest/gtest.h>

#include "ui/app/profiles/editor/folding.h"
#include "ui/app/profiles/editor/syntax.h"
#include "ui/app/profiles/editor/text_buffer.h"
#include "ui/app/profiles/editor/text_search.h"

using namespace varnel::ui::editor;

namespace {

TextBuffer bufferOf(const QString& text) {
    TextBuffer b;
    b.setText(text);
    return b;
}

// The token under each column of a line, as one letter per column ('.' for plain text).
QString tokensOf(Language language, const QString& line, int state = kInitialState,
                 int* stateAfter = nullptr) {
    std::vector<Span> spans;
    const int after = highlightLine(language, line, state, &spans);
    if (stateAfter) {
        *stateAfter = after;
    }
    QString out(line.size(), QLatin1Char('.'));
    static const char letters[] = "cksnlabmtBTvr"; // in the order of Token
    for (const Span& s : spans) {
        for (int i = s.start; i < s.start + s.length && i < out.size(); ++i) {
            out[i] = QLatin1Char(letters[int(s.token)]);
        }
    }
    return out;
}

} // namespace

TEST(TextBuffer, KeepsTheTextExactlyAndEditsLines) {
    for (const QString& text :
         {QString(), QStringLiteral("a"), QStringLiteral("a\n"), QStringLiteral("a\r\nb\r\n"),
          QStringLiteral("x\n\ny"), QStringLiteral("mixed\r\nline\nends")}) {
        const TextBuffer b = bufferOf(text);
        EXPECT_EQ(b.text(), text);
        EXPECT_EQ(b.length(), text.size());
        EXPECT_TRUE(b.equals(text));
    }
    TextBuffer b = bufferOf(QStringLiteral("ab\r\ncd\r\n"));
    // The carriage return is no column of its own and line breaks follow the text's style.
    EXPECT_EQ(b.lineLength(0), 2);
    EXPECT_EQ(b.clamp(TextPos{0, 9}), (TextPos{0, 2}));
    EXPECT_EQ(b.normalizeBreaks(QStringLiteral("1\n2\r3")), QStringLiteral("1\r\n2\r\n3"));
    b.replace(TextPos{0, 1}, TextPos{0, 1}, b.newline());
    EXPECT_EQ(b.text(), QStringLiteral("a\r\nb\r\ncd\r\n"));
    // Joining two lines removes the break with its carriage return.
    b.replace(TextPos{0, 1}, TextPos{1, 0}, QString());
    EXPECT_EQ(b.text(), QStringLiteral("ab\r\ncd\r\n"));
    EXPECT_EQ(b.textIn(TextPos{0, 1}, TextPos{1, 1}), QStringLiteral("b\r\nc"));
    EXPECT_EQ(b.lastChange().first, 0);
    EXPECT_EQ(b.lastChange().removed, 2);
    EXPECT_EQ(b.lastChange().added, 1);
    EXPECT_FALSE(b.equals(QStringLiteral("ab\r\ncd\r")));
    EXPECT_FALSE(b.equals(QStringLiteral("ab\r\ncX\r\n")));
}

TEST(TextBuffer, UndoMergesTypingAndReplacingAllIsOneStep) {
    TextBuffer b = bufferOf(QStringLiteral("key: value"));
    const QString original = b.text();
    // Typing "abc" is one step; a cursor move in between would start a new one.
    b.replace(TextPos{0, 10}, TextPos{0, 10}, QStringLiteral("a"), EditKind::typing);
    b.replace(TextPos{0, 11}, TextPos{0, 11}, QStringLiteral("b"), EditKind::typing);
    b.replace(TextPos{0, 12}, TextPos{0, 12}, QStringLiteral("c"), EditKind::typing);
    b.breakMerge();
    b.replace(TextPos{0, 13}, TextPos{0, 13}, QStringLiteral("d"), EditKind::typing);
    // Backspaces merge too.
    b.replace(TextPos{0, 13}, TextPos{0, 14}, QString(), EditKind::backspace);
    b.replace(TextPos{0, 12}, TextPos{0, 13}, QString(), EditKind::backspace);
    EXPECT_EQ(b.text(), QStringLiteral("key: valueab"));
    TextBuffer::Restore r;
    ASSERT_TRUE(b.undo(&r));
    EXPECT_EQ(b.text(), QStringLiteral("key: valueabcd"));
    ASSERT_TRUE(b.undo(&r));
    EXPECT_EQ(b.text(), QStringLiteral("key: valueabc"));
    ASSERT_TRUE(b.undo(&r));
    EXPECT_EQ(b.text(), original);
    EXPECT_FALSE(b.canUndo());
    ASSERT_TRUE(b.redo(&r));
    EXPECT_EQ(b.text(), QStringLiteral("key: valueabc"));

    // A whole new text is a single step, and undo gives the old text back exactly.
    const QString big = QStringLiteral("line\n").repeated(5000);
    b.replace(TextPos{}, b.endPos(), big);
    EXPECT_EQ(b.lineCount(), 5001);
    EXPECT_FALSE(b.canRedo());
    ASSERT_TRUE(b.undo(&r));
    EXPECT_EQ(b.text(), QStringLiteral("key: valueabc"));
    EXPECT_EQ(r.change.removed, 5001);
    EXPECT_EQ(r.change.added, 1);
    // A new edit drops the steps that were undone.
    b.replace(TextPos{0, 0}, TextPos{0, 0}, QStringLiteral("#"));
    EXPECT_FALSE(b.canRedo());
}

TEST(TextBuffer, HistoryDropsItsOldestStepsBeyondItsBudget) {
    TextBuffer b = bufferOf(QStringLiteral("start"));
    const QString big(8 * 1024 * 1024, QLatin1Char('x'));
    for (int i = 0; i < 12; ++i) {
        b.replace(TextPos{}, b.endPos(), big + QString::number(i));
    }
    int undone = 0;
    TextBuffer::Restore r;
    while (b.undo(&r)) {
        ++undone;
    }
    // 12 replacements of 8 M characters each keep about 64 M: the first steps are gone.
    EXPECT_GT(undone, 0);
    EXPECT_LT(undone, 12);
    EXPECT_NE(b.text(), QStringLiteral("start"));
}

TEST(TextBuffer, LongestLineFollowsEdits) {
    TextBuffer b = bufferOf(QStringLiteral("abc\nabcdef\r\nab"));
    EXPECT_EQ(b.maxLineLength(), 6);
    b.replace(TextPos{1, 0}, TextPos{1, 6}, QStringLiteral("x"));
    EXPECT_EQ(b.maxLineLength(), 3);
    b.replace(TextPos{2, 2}, TextPos{2, 2}, QStringLiteral("0123456789"));
    EXPECT_EQ(b.maxLineLength(), 12);
}

TEST(Highlighting, YamlKeysValuesCommentsAndBlockScalars) {
    // One letter per column: a attr, s string, n number, l literal, c comment, b bullet, m meta, t type.
    struct Case {
        const char* line;
        const char* tokens;
    } cases[] = {
        {"mixed-port: 7890", "aaaaaaaaaaa.nnnn"},
        {"  - name: \"HK | 01\"", "..b.aaaaa.sssssssss"},
        {"allow-lan: false # off", "aaaaaaaaaa.lllll.ccccc"},
        {"url: http://a.b/c#frag", "aaaa.sssssssssssssssss"},
        {"# all comment", "ccccccccccccc"},
        {"---", "mmm"},
        {"base: &anchor", "aaaaa.mmmmmmm"},
        {"tag: !!str 12", "aaaa.ttttt.nn"},
        {"  - {name: a, port: 443}", "..b..aaaaa.s..aaaaa.nnn."},
        {"'quoted key': 'it''s'", "aaaaaaaaaaaaa.sssssss"},
        {"plain scalar line", "sssssssssssssssss"},
        {"ratio: -1.5e3", "aaaaaa.nnnnnn"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokensOf(Language::yaml, QString::fromUtf8(c.line)), QString::fromUtf8(c.tokens)) << c.line;
    }
    // A block scalar colours its deeper lines as text until one is not deeper; blank lines keep it.
    int state = kInitialState;
    EXPECT_EQ(tokensOf(Language::yaml, QStringLiteral("  script: |-"), state, &state),
              QStringLiteral("..aaaaaaa.ss"));
    EXPECT_NE(state, kInitialState);
    EXPECT_EQ(tokensOf(Language::yaml, QStringLiteral("    a: # not a key"), state, &state),
              QStringLiteral("....ssssssssssssss"));
    EXPECT_EQ(tokensOf(Language::yaml, QString(), state, &state), QString());
    EXPECT_NE(state, kInitialState);
    EXPECT_EQ(tokensOf(Language::yaml, QStringLiteral("  next: 1"), state, &state),
              QStringLiteral("..aaaaa.n"));
    EXPECT_EQ(state, kInitialState);
    // Without spans the same state comes out (the cheap pass over lines that are not shown).
    EXPECT_EQ(highlightLine(Language::yaml, QStringLiteral("k: >"), kInitialState, nullptr),
              highlightLine(Language::yaml, QStringLiteral("k: >"), kInitialState, nullptr));
    EXPECT_NE(highlightLine(Language::yaml, QStringLiteral("k: >"), kInitialState, nullptr), kInitialState);
}

TEST(Highlighting, JavaScriptAndJsonCarryCommentsAndTemplatesAcrossLines) {
    struct Case {
        Language language;
        const char* line;
        const char* tokens;
    } cases[] = {
        {Language::javaScript, "const main = (config) => {", "kkkkk....................."},
        {Language::javaScript, "function main(x) { return x; }", "kkkkkkkk.TTTT......kkkkkk....."},
        {Language::javaScript, "let s = 'a\\'b' // note", "kkk.....ssssss.ccccccc"},
        {Language::javaScript, "x = /ab+c/gi.test(y)", "....rrrrrrrr.TTTT..."},
        {Language::javaScript, "a = b / c / d", "............."},
        {Language::javaScript, "console.log(JSON.stringify(null, 1.5e3))",
         "vvvvvvv.TTT.BBBB.TTTTTTTTT.llll..nnnnn.."},
        {Language::json, "{\"name\": \"x\", \"port\": -443, \"on\": true}",
         ".aaaaaa..sss..aaaaaa..nnnn..aaaa..llll."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokensOf(c.language, QString::fromUtf8(c.line)), QString::fromUtf8(c.tokens)) << c.line;
    }
    int state = kInitialState;
    EXPECT_EQ(tokensOf(Language::javaScript, QStringLiteral("a /* one"), state, &state),
              QStringLiteral("..cccccc"));
    EXPECT_EQ(tokensOf(Language::javaScript, QStringLiteral("two */ b"), state, &state),
              QStringLiteral("cccccc.."));
    EXPECT_EQ(state, kInitialState);
    EXPECT_EQ(tokensOf(Language::javaScript, QStringLiteral("t = `x"), state, &state),
              QStringLiteral("....ss"));
    EXPECT_EQ(tokensOf(Language::javaScript, QStringLiteral("y` + 1"), state, &state),
              QStringLiteral("ss...n"));
    EXPECT_EQ(state, kInitialState);
    EXPECT_EQ(tokensOf(Language::json, QStringLiteral("/* c"), state, &state), QStringLiteral("cccc"));
    EXPECT_NE(state, kInitialState);
    EXPECT_EQ(languageFromName(QStringLiteral("javaScript")), Language::javaScript);
    EXPECT_EQ(languageFromName(QStringLiteral("YAML")), Language::yaml);
    EXPECT_EQ(languageFromName(QStringLiteral("toml")), Language::none);
}

TEST(Folding, YamlByIndentationAndBracketsForJsonAndScripts) {
    const TextBuffer yaml = bufferOf(QStringLiteral("proxies:\n"     // 0
                                                    "- name: a\n"    // 1
                                                    "  port: 1\n"    // 2
                                                    "\n"             // 3
                                                    "- name: b\n"    // 4
                                                    "groups:\n"      // 5
                                                    "  - name: g\n"  // 6
                                                    "    proxies:\n" // 7
                                                    "      - a\n"    // 8
                                                    "\n"             // 9
                                                    "rules: []\n")); // 10
    const StateAt none;
    std::vector<int> starts;
    for (int l = 0; l < yaml.lineCount(); ++l) {
        if (isFoldStart(yaml, Language::yaml, l, none)) {
            starts.push_back(l);
        }
    }
    EXPECT_EQ(starts, (std::vector<int>{0, 1, 5, 6, 7}));
    // A key's sequence at its own indentation belongs to it; trailing blank lines do not.
    EXPECT_EQ(foldEnd(yaml, Language::yaml, 0, none), std::optional<int>(4));
    EXPECT_EQ(foldEnd(yaml, Language::yaml, 1, none), std::optional<int>(2));
    EXPECT_EQ(foldEnd(yaml, Language::yaml, 5, none), std::optional<int>(8));
    EXPECT_EQ(foldEnd(yaml, Language::yaml, 10, none), std::nullopt);

    const TextBuffer json = bufferOf(QStringLiteral("{\n  \"a\": [1,\n    2],\n  \"b\": \"{\"\n}\n"));
    EXPECT_TRUE(isFoldStart(json, Language::json, 0, none));
    EXPECT_TRUE(isFoldStart(json, Language::json, 1, none));
    EXPECT_FALSE(isFoldStart(json, Language::json, 3, none)); // a brace inside a string
    EXPECT_EQ(foldEnd(json, Language::json, 0, none), std::optional<int>(3));
    EXPECT_EQ(foldEnd(json, Language::json, 1, none), std::nullopt); // it closes on the next line
    EXPECT_EQ(unclosedBrackets(Language::javaScript, QStringLiteral("f({ // {"), kInitialState), 1);
}

TEST(Folding, FoldSetMapsRowsAndFollowsEdits) {
    FoldSet folds;
    folds.fold(2, 5);   // hides 3..5
    folds.fold(10, 12); // hides 11..12
    EXPECT_EQ(folds.hiddenCount(), 5);
    EXPECT_TRUE(folds.isHidden(4));
    EXPECT_FALSE(folds.isHidden(2));
    EXPECT_EQ(folds.rowOfLine(6), 3);
    EXPECT_EQ(folds.lineOfRow(3), 6);
    EXPECT_EQ(folds.lineOfRow(8), 13);
    EXPECT_EQ(folds.rowOfLine(4), 2); // a hidden line shows as its fold's first line
    EXPECT_EQ(folds.nextShownLine(2, 20), 6);
    EXPECT_EQ(folds.previousShownLine(11), 10);
    EXPECT_EQ(folds.previousShownLine(6), 2);
    // A fold inside a folded region stays folded and hidden.
    folds.fold(3, 4);
    EXPECT_EQ(folds.hiddenCount(), 5);

    // Lines added above move the folds; an edit inside a region unfolds it; typing in a first line keeps it.
    folds.applyChange(LineChange{0, 1, 3});
    EXPECT_TRUE(folds.isFolded(4));
    EXPECT_TRUE(folds.isFolded(12));
    folds.applyChange(LineChange{13, 1, 1});
    EXPECT_FALSE(folds.isFolded(12));
    folds.applyChange(LineChange{4, 1, 1});
    EXPECT_TRUE(folds.isFolded(4));
    EXPECT_TRUE(folds.reveal(6));
    EXPECT_FALSE(folds.isFolded(4));
}

TEST(Search, PlainCaseRegexAndWrapping) {
    const TextBuffer b = bufferOf(QStringLiteral("Proxy proxy\r\nPROXY\nnone\n"));
    auto at = [](const SearchResult& r) {
        std::vector<std::pair<int, int>> out;
        for (const Match& m : r.matches) {
            out.emplace_back(m.line, m.column);
        }
        return out;
    };
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(at(findAll(b, QStringLiteral("proxy"), false, false)), (P{{0, 0}, {0, 6}, {1, 0}}));
    EXPECT_EQ(at(findAll(b, QStringLiteral("proxy"), true, false)), (P{{0, 6}}));
    EXPECT_EQ(at(findAll(b, QStringLiteral("^p\\w+"), false, true)), (P{{0, 0}, {1, 0}}));
    // The carriage return is never part of a line's text.
    EXPECT_EQ(at(findAll(b, QStringLiteral("y$"), false, true)), (P{{0, 10}, {1, 4}}));
    // Empty matches are skipped; a broken pattern finds nothing and says so.
    EXPECT_TRUE(findAll(b, QStringLiteral("z*"), false, true).matches.empty());
    const SearchResult broken = findAll(b, QStringLiteral("(unclosed"), false, true);
    EXPECT_TRUE(broken.invalidPattern);
    EXPECT_TRUE(broken.matches.empty());
    EXPECT_TRUE(findAll(b, QString(), false, false).matches.empty());
    // A pattern that backtracks without end gives up (the engine's match limit) instead of hanging.
    const TextBuffer hostile = bufferOf(QString(30000, QLatin1Char('a')) + QStringLiteral("!\nab"));
    const SearchResult gaveUp = findAll(hostile, QStringLiteral("(a|aa)+$"), false, true);
    EXPECT_LE(gaveUp.matches.size(), 1u);

    const auto matches = findAll(b, QStringLiteral("proxy"), false, false).matches;
    EXPECT_EQ(matchAtOrAfter(matches, TextPos{0, 0}), 0);
    EXPECT_EQ(matchAtOrAfter(matches, TextPos{0, 1}), 1);
    EXPECT_EQ(matchAtOrAfter(matches, TextPos{2, 0}), 0); // wraps to the first
    EXPECT_EQ(matchAtOrAfter({}, TextPos{}), -1);
}
