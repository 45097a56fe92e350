#pragma once
// `CodeEditorItem`: the code editor control (QML, import Varnel.App). It paints only the rows in view:
// the line numbers and fold markers of the gutter, then each shown line laid out with its syntax
// colours, the selection, find matches and the cursor. Text, undo history, highlight states, folds and
// matches live in C++ and follow edits line by line, so a profile of 100,000 lines opens and takes
// typing at the cost of the rows on screen.
//
// Text and history
//   text            the whole text; setting it starts over (no undo step, not modified). Reading it
//                   joins the lines: call it when the text is needed, do not bind to it.
//   modified        the text differs from the one last set
//   canUndo, canRedo, undo(), redo()
//   replaceAllText(t)  the whole text replaced as one undoable step (imports)
//   insertText(t)   as if typed or pasted at the cursor (replacing the selection)
//   textEdited()    after every change the user or a call made (not after setting `text`)
// Looks
//   language ("yaml", "javascript", "json"; else plain), dark (Atom One Dark instead of One Light),
//   font (monospace), selectionColor, cursorColor, rightPadding (16), foldColumnWidth (20)
// Behaviour
//   readOnly: no edits, no caret, no input method; moving, selecting, copying and finding still work
//   contentX/contentY (scroll position, writable), contentWidth/contentHeight, gutterWidth, lineCount
//   cursorLine/cursorColumn, hasSelection, allSelected, selectedText, setCursorPosition(), select(),
//   selectAll(), copy(), cut(), paste(), toggleFold(line), isFolded(line), isFoldStart(line)
// Find (the find bar binds to these)
//   findOpen, findTerm, findCaseSensitive, findRegex, matchCount, matchIndex (-1 for none),
//   findResultText ("2/3", or noneText), findNext(), findPrevious(); findRequested() on Ctrl+F
// Selection menu
//   menuVisible, menuItems ("copy", "paste", "cut", "selectAll" as they apply), menuAnchor;
//   showMenu(x, y) (also on a right click), hideMenu(), runMenuItem(name)

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QStringList>
#include <QTextLayout>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "ui/app/profiles/editor/folding.h"
#include "ui/app/profiles/editor/syntax.h"
#include "ui/app/profiles/editor/text_buffer.h"
#include "ui/app/profiles/editor/text_search.h"

namespace varnel::ui {

class CodeEditorItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textReset)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY readOnlyChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY lookChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY lookChanged)
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor NOTIFY lookChanged)
    Q_PROPERTY(QColor cursorColor READ cursorColor WRITE setCursorColor NOTIFY lookChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY lookChanged)
    Q_PROPERTY(qreal rightPadding READ rightPadding WRITE setRightPadding NOTIFY lookChanged)
    Q_PROPERTY(qreal foldColumnWidth READ foldColumnWidth WRITE setFoldColumnWidth NOTIFY lookChanged)
    Q_PROPERTY(qreal gutterWidth READ gutterWidth NOTIFY contentSizeChanged)
    Q_PROPERTY(qreal lineHeight READ lineHeight NOTIFY lookChanged)
    Q_PROPERTY(qreal contentX READ contentX WRITE setContentX NOTIFY scrolled)
    Q_PROPERTY(qreal contentY READ contentY WRITE setContentY NOTIFY scrolled)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY contentSizeChanged)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY contentSizeChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY contentSizeChanged)
    Q_PROPERTY(bool modified READ modified NOTIFY modifiedChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY historyChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY historyChanged)
    Q_PROPERTY(int cursorLine READ cursorLine NOTIFY cursorChanged)
    Q_PROPERTY(int cursorColumn READ cursorColumn NOTIFY cursorChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged)
    Q_PROPERTY(bool findOpen READ findOpen WRITE setFindOpen NOTIFY findOpenChanged)
    Q_PROPERTY(QString findTerm READ findTerm WRITE setFindTerm NOTIFY findOptionsChanged)
    Q_PROPERTY(
        bool findCaseSensitive READ findCaseSensitive WRITE setFindCaseSensitive NOTIFY findOptionsChanged)
    Q_PROPERTY(bool findRegex READ findRegex WRITE setFindRegex NOTIFY findOptionsChanged)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY findResultChanged)
    Q_PROPERTY(int matchIndex READ matchIndex NOTIFY findResultChanged)
    Q_PROPERTY(QString noneText READ noneText WRITE setNoneText NOTIFY findResultChanged)
    Q_PROPERTY(QString findResultText READ findResultText NOTIFY findResultChanged)
    Q_PROPERTY(bool menuVisible READ menuVisible NOTIFY menuChanged)
    Q_PROPERTY(QStringList menuItems READ menuItems NOTIFY menuChanged)
    Q_PROPERTY(QPointF menuAnchor READ menuAnchor NOTIFY menuChanged)

public:
    explicit CodeEditorItem(QQuickItem* parent = nullptr);
    ~CodeEditorItem() override;

    QString text() const;
    void setText(const QString& text);
    QString language() const { return m_languageName; }
    void setLanguage(const QString& name);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const QColor& c);
    QColor cursorColor() const { return m_cursorColor; }
    void setCursorColor(const QColor& c);
    QColor backgroundColor() const { return palette().background; }
    qreal rightPadding() const { return m_rightPadding; }
    void setRightPadding(qreal v);
    qreal foldColumnWidth() const { return m_foldColumnWidth; }
    void setFoldColumnWidth(qreal v);
    qreal gutterWidth() const;
    qreal lineHeight() const { return m_lineHeight; }
    qreal contentX() const { return m_contentX; }
    void setContentX(qreal x);
    qreal contentY() const { return m_contentY; }
    void setContentY(qreal y);
    qreal contentWidth() const;
    qreal contentHeight() const;
    int lineCount() const { return m_buffer.lineCount(); }
    bool modified() const { return m_modified; }
    bool canUndo() const { return !m_readOnly && m_buffer.canUndo(); }
    bool canRedo() const { return !m_readOnly && m_buffer.canRedo(); }
    int cursorLine() const { return m_cursor.line; }
    int cursorColumn() const { return m_cursor.column; }
    bool hasSelection() const { return m_cursor != m_anchor; }
    bool allSelected() const;
    QString selectedText() const;

    bool findOpen() const { return m_findOpen; }
    void setFindOpen(bool open);
    QString findTerm() const { return m_findTerm; }
    void setFindTerm(const QString& term);
    bool findCaseSensitive() const { return m_findCase; }
    void setFindCaseSensitive(bool on);
    bool findRegex() const { return m_findRegex; }
    void setFindRegex(bool on);
    int matchCount() const { return int(m_matches.size()); }
    int matchIndex() const { return m_matchIndex; }
    QString noneText() const { return m_noneText; }
    void setNoneText(const QString& text);
    QString findResultText() const;

    bool menuVisible() const { return m_menuVisible; }
    QStringList menuItems() const;
    QPointF menuAnchor() const { return m_menuAnchor; }

    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void cut();
    Q_INVOKABLE void paste();
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void replaceAllText(const QString& text);
    Q_INVOKABLE void insertText(const QString& text);
    Q_INVOKABLE void setCursorPosition(int line, int column, bool keepAnchor = false);
    Q_INVOKABLE void select(int fromLine, int fromColumn, int toLine, int toColumn);
    Q_INVOKABLE void findNext();
    Q_INVOKABLE void findPrevious();
    // Searches again at once (the text and term otherwise settle for a moment first).
    Q_INVOKABLE void refreshFind();
    Q_INVOKABLE void showMenu(qreal x, qreal y);
    Q_INVOKABLE void hideMenu();
    Q_INVOKABLE void runMenuItem(const QString& name);
    Q_INVOKABLE void toggleFold(int line);
    Q_INVOKABLE bool isFolded(int line) const { return m_folds.isFolded(line); }
    Q_INVOKABLE bool isFoldStart(int line) const;
    // The top-left corner of a position in item coordinates (tests click there).
    Q_INVOKABLE QPointF positionToPoint(int line, int column);
    // The lines in view, first and last (-1 when nothing is laid out yet).
    Q_INVOKABLE int firstVisibleLine() const;
    Q_INVOKABLE int lastVisibleLine() const;
    // The syntax colour drawn at a position (tests); invalid for plain text.
    Q_INVOKABLE QColor colorAt(int line, int column);

    void paint(QPainter* painter) override;

signals:
    void textReset();
    void textEdited();
    void languageChanged();
    void readOnlyChanged();
    void lookChanged();
    void scrolled();
    void contentSizeChanged();
    void modifiedChanged();
    void historyChanged();
    void cursorChanged();
    void selectionChanged();
    void findOpenChanged();
    void findOptionsChanged();
    void findResultChanged();
    void findRequested();
    void menuChanged();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // A shown line laid out with its colours. A very long line (minified JSON on one line) is laid
    // out only in a slice around the columns in view, from `sliceStart` on.
    struct LaidOutLine {
        QString text;
        int state = 0;
        bool dark = false;
        int sliceStart = 0;
        int sliceLength = 0;
        QString preedit; // the input method's composition shown in the line, if any
        int preeditColumn = -1;
        std::unique_ptr<QTextLayout> layout;
    };

    const editor::Palette& palette() const;
    editor::Language lang() const { return m_language; }
    QStringView lineView(int line) const;
    int stateBefore(int line);
    LaidOutLine& layoutFor(int line);
    // x of a column within its line (0 at the line's start), and the column nearest to such an x.
    qreal columnX(int line, int column);
    int columnAt(int line, qreal x);
    // The first column of the slice a long line is laid out from, for the current scroll position.
    int sliceStartFor(int line) const;
    void invalidateLook();
    void updateMetrics();

    // Edits go through here: history, caches, signals.
    void edit(editor::TextPos from, editor::TextPos to, const QString& text, editor::EditKind kind);
    void afterChange(const editor::LineChange& change, bool structural);
    void updateModified();
    void setCursorInternal(editor::TextPos cursor, editor::TextPos anchor, bool keepPreferredX = false);
    void ensureVisible(editor::TextPos pos);
    void clampScroll();
    editor::TextPos hitTest(QPointF point);
    qreal xOfPosition(editor::TextPos pos);
    qreal textOriginX() const;
    editor::TextPos wordStart(editor::TextPos pos) const;
    editor::TextPos wordEnd(editor::TextPos pos) const;
    editor::TextPos moveVertically(editor::TextPos pos, int rows);
    void deleteBackward(bool word);
    void deleteForward(bool word);
    void insertNewline();
    void indentSelection(bool outdent);
    void runSearch();
    void scheduleSearch();
    void goToMatch(int index);
    void rebuildMenu();
    void restartBlink();
    void autoScrollStep();
    int visibleRows() const;

    editor::TextBuffer m_buffer;
    QString m_original;
    bool m_modified = false;
    QString m_languageName;
    editor::Language m_language = editor::Language::none;
    bool m_readOnly = false;
    bool m_dark = false;
    QFont m_font;
    QColor m_selectionColor{0x40, 0x78, 0xF2, 70};
    QColor m_cursorColor{0x52, 0x6F, 0xFF};
    qreal m_rightPadding = 16;
    qreal m_foldColumnWidth = 20;
    qreal m_lineHeight = 18;
    qreal m_ascent = 14;
    qreal m_charWidth = 8;
    qreal m_contentX = 0;
    qreal m_contentY = 0;
    mutable qreal m_widestSeen = 0;

    // Highlight states: m_stateAfter[i] is the state after line i, known for i < m_validStates.
    std::vector<int> m_stateAfter;
    int m_validStates = 0;
    std::unordered_map<int, LaidOutLine> m_layouts;

    editor::FoldSet m_folds;

    editor::TextPos m_cursor;
    editor::TextPos m_anchor;
    qreal m_preferredX = -1;
    QString m_preedit;
    bool m_cursorOn = true;
    QTimer m_blink;

    bool m_dragging = false;
    QPointF m_dragPoint;
    QTimer m_autoScroll;
    int m_clickCount = 0;
    QPointF m_lastClickPoint;
    qint64 m_lastClickTime = 0;

    bool m_findOpen = false;
    QString m_findTerm;
    bool m_findCase = false;
    bool m_findRegex = false;
    std::vector<editor::Match> m_matches;
    int m_matchIndex = -1;
    QString m_noneText = QStringLiteral("none");
    QTimer m_searchTimer;

    bool m_menuVisible = false;
    QPointF m_menuAnchor;
};

} // namespace varnel::ui
