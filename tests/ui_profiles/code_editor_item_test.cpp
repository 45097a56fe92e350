// The code editor control in a window: what the save button and the menus read (modified, undo and
// redo), typing and deleting through key events, read-only mode, the selection menu's items and when
// it goes, the find model, folding from the gutter, and a large text opening with only its shown lines
// highlighted.

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "common/timings.h"
#include "test_support.h"
#include "ui/app/profiles/editor/code_editor_item.h"

using namespace varnel;
using namespace varnel::ui;

namespace {

struct EditorWindow {
    QQuickWindow window;
    CodeEditorItem* editor = nullptr;

    explicit EditorWindow(const QString& text, const QString& language = QStringLiteral("yaml")) {
        window.resize(640, 480);
        editor = new CodeEditorItem(window.contentItem());
        editor->setSize(QSizeF(640, 480));
        editor->setLanguage(language);
        editor->setText(text);
        window.show();
        editor->forceActiveFocus();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QCoreApplication::sendEvent(editor, &press);
    }
    void type(const QString& text) {
        for (const QChar c : text) {
            key(Qt::Key_unknown, Qt::NoModifier, QString(c));
        }
    }
    // Mouse input goes to the window, which hands it to the item under the point. Not through QTest's
    // mouse helpers: they turn the event loop through qApp, which in a binary built with the widgets
    // module is a cast to QApplication, and these tests run on a QGuiApplication.
    void mouse(QEvent::Type type, Qt::MouseButton button, QPoint at) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, at, window.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, button, at);
        mouse(QEvent::MouseButtonRelease, button, at);
    }
    // The sequence the application makes of two quick clicks.
    void doubleClick(QPoint at) {
        click(at);
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, at);
        mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, at);
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, at);
    }
};

} // namespace

TEST(CodeEditor, ModifiedFollowsTheTextAndUndoRestoresIt) {
    EditorWindow w(QStringLiteral("mode: rule\nport: 7890\n"));
    CodeEditorItem& e = *w.editor;
    EXPECT_FALSE(e.modified());
    EXPECT_FALSE(e.canUndo());
    e.setCursorPosition(0, 10);
    w.type(QStringLiteral("x"));
    EXPECT_TRUE(e.modified());
    EXPECT_EQ(e.text(), QStringLiteral("mode: rulex\nport: 7890\n"));
    // Typing a character and deleting it again is the text the page was given.
    w.key(Qt::Key_Backspace);
    EXPECT_FALSE(e.modified());
    EXPECT_TRUE(e.canUndo());
    // Enter keeps the indentation and indents once more after a key that opens a block.
    e.setCursorPosition(1, 10);
    w.key(Qt::Key_Return);
    w.type(QStringLiteral("a"));
    e.setText(QStringLiteral("proxies:\n  - name: a"));
    e.setCursorPosition(0, 8);
    w.key(Qt::Key_Return);
    w.type(QStringLiteral("b"));
    EXPECT_EQ(e.text(), QStringLiteral("proxies:\n  b\n  - name: a"));
    // Imports replace everything as one step.
    e.replaceAllText(QStringLiteral("imported: true\n"));
    EXPECT_EQ(e.text(), QStringLiteral("imported: true\n"));
    e.undo();
    EXPECT_EQ(e.text(), QStringLiteral("proxies:\n  b\n  - name: a"));
    e.redo();
    EXPECT_EQ(e.text(), QStringLiteral("imported: true\n"));
    // Ctrl+Z through the keyboard too.
    w.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.text(), QStringLiteral("proxies:\n  b\n  - name: a"));
}

TEST(CodeEditor, ReadOnlyTakesNoEditsButMovesSelectsAndCopies) {
    EditorWindow w(QStringLiteral("alpha beta\ngamma\n"));
    CodeEditorItem& e = *w.editor;
    e.setReadOnly(true);
    w.type(QStringLiteral("zz"));
    w.key(Qt::Key_Backspace);
    e.insertText(QStringLiteral("x"));
    e.replaceAllText(QStringLiteral("other"));
    e.paste();
    EXPECT_EQ(e.text(), QStringLiteral("alpha beta\ngamma\n"));
    EXPECT_FALSE(e.modified());
    EXPECT_FALSE(e.canUndo());
    // Words and lines by keyboard, then copy.
    e.setCursorPosition(0, 0);
    w.key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.selectedText(), QStringLiteral("alpha"));
    w.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha"));
    // A partial selection offers Copy and Select all only.
    e.showMenu(10, 10);
    EXPECT_TRUE(e.menuVisible());
    EXPECT_EQ(e.menuItems(), (QStringList{QStringLiteral("copy"), QStringLiteral("selectAll")}));
    e.runMenuItem(QStringLiteral("selectAll"));
    EXPECT_TRUE(e.allSelected());
    EXPECT_FALSE(e.menuVisible());
    // Nothing to offer: no menu at all.
    e.setCursorPosition(1, 0);
    e.showMenu(10, 10);
    EXPECT_FALSE(e.menuVisible());
}

TEST(CodeEditor, SelectionMenuItemsAndItsEnd) {
    EditorWindow w(QStringLiteral("one two\n"));
    CodeEditorItem& e = *w.editor;
    struct Case {
        bool select;
        bool all;
        QStringList items;
    } cases[] = {
        {false, false, {QStringLiteral("paste")}},
        {true,
         false,
         {QStringLiteral("copy"), QStringLiteral("paste"), QStringLiteral("cut"),
          QStringLiteral("selectAll")}},
        {true, true, {QStringLiteral("copy"), QStringLiteral("paste"), QStringLiteral("cut")}},
    };
    for (const Case& c : cases) {
        if (c.all) {
            e.selectAll();
        } else if (c.select) {
            e.select(0, 0, 0, 3);
        } else {
            e.setCursorPosition(0, 1);
        }
        EXPECT_EQ(e.menuItems(), c.items);
    }
    // Shown with a selection, the menu closes as soon as the selection is cleared.
    e.select(0, 0, 0, 3);
    e.showMenu(5, 5);
    ASSERT_TRUE(e.menuVisible());
    e.select(0, 0, 0, 4);
    EXPECT_TRUE(e.menuVisible());
    e.setCursorPosition(0, 2);
    EXPECT_FALSE(e.menuVisible());
    // Cut through the menu.
    e.select(0, 0, 0, 4);
    e.showMenu(5, 5);
    e.runMenuItem(QStringLiteral("cut"));
    EXPECT_EQ(e.text(), QStringLiteral("two\n"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("one "));
    e.setCursorPosition(0, 3);
    e.runMenuItem(QStringLiteral("paste")); // not shown: nothing happens
    EXPECT_EQ(e.text(), QStringLiteral("two\n"));
    e.showMenu(5, 5);
    e.runMenuItem(QStringLiteral("paste"));
    EXPECT_EQ(e.text(), QStringLiteral("twoone \n"));
}

TEST(CodeEditor, FindCountsMatchesMovesBetweenThemAndFollowsEdits) {
    test::ScopedTimings fast(timings().scaled(0.05));
    EditorWindow w(QStringLiteral("name: a\nname: b\nName: c\n"));
    CodeEditorItem& e = *w.editor;
    e.setNoneText(QStringLiteral("none"));
    e.setFindOpen(true);
    EXPECT_EQ(e.findResultText(), QStringLiteral("none"));
    e.setFindTerm(QStringLiteral("name"));
    e.refreshFind();
    EXPECT_EQ(e.matchCount(), 3);
    EXPECT_EQ(e.findResultText(), QStringLiteral("1/3"));
    e.findNext(); // the first press already moves on from the match the counter shows
    EXPECT_EQ(e.findResultText(), QStringLiteral("2/3"));
    EXPECT_EQ(e.selectedText(), QStringLiteral("name"));
    EXPECT_EQ(e.cursorLine(), 1);
    e.findPrevious();
    e.findPrevious();
    EXPECT_EQ(e.findResultText(), QStringLiteral("3/3")); // wraps
    e.setFindCaseSensitive(true);
    e.refreshFind();
    EXPECT_EQ(e.matchCount(), 2);
    e.setFindRegex(true);
    e.setFindTerm(QStringLiteral("^[nN]ame: [ab]"));
    e.refreshFind();
    EXPECT_EQ(e.matchCount(), 2);
    e.setFindTerm(QStringLiteral("zzz"));
    e.refreshFind();
    EXPECT_EQ(e.findResultText(), QStringLiteral("none"));
    // After an edit the matches are searched again once the text rests.
    e.setFindRegex(false);
    e.setFindCaseSensitive(false);
    e.setFindTerm(QStringLiteral("name"));
    e.refreshFind();
    e.setCursorPosition(3, 0);
    e.insertText(QStringLiteral("name: d\n"));
    EXPECT_TRUE(test::waitUntil([&] { return e.matchCount() == 4; }));
    e.setFindOpen(false);
    EXPECT_EQ(e.matchCount(), 0);
    // Ctrl+F asks the page to open the find bar.
    QSignalSpy requested(&e, &CodeEditorItem::findRequested);
    w.key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(requested.count(), 1);
}

TEST(CodeEditor, FoldsHideLinesFromTheGutterAndRevealOnDemand) {
    EditorWindow w(QStringLiteral("proxies:\n  - a\n  - b\nrules:\n  - MATCH,DIRECT\n"));
    CodeEditorItem& e = *w.editor;
    EXPECT_TRUE(e.isFoldStart(0));
    EXPECT_FALSE(e.isFoldStart(1));
    const qreal rows = e.contentHeight();
    // A click on the fold column of the first line folds it.
    const QPointF p = e.positionToPoint(0, 0);
    w.click(QPoint(int(e.gutterWidth() - e.foldColumnWidth() / 2), int(p.y() + e.lineHeight() / 2)));
    EXPECT_TRUE(e.isFolded(0));
    EXPECT_NEAR(e.contentHeight(), rows - 2 * e.lineHeight(), 0.5);
    // Going down from the folded line skips the hidden ones.
    e.setCursorPosition(0, 3);
    w.key(Qt::Key_Down);
    EXPECT_EQ(e.cursorLine(), 3);
    // Moving the cursor into the region opens it.
    e.setCursorPosition(1, 0);
    EXPECT_FALSE(e.isFolded(0));
    EXPECT_NEAR(e.contentHeight(), rows, 0.5);
}

TEST(CodeEditor, ClickPlacesTheCursorAndDoubleClickSelectsAWord) {
    EditorWindow w(QStringLiteral("server: example.net\n"));
    CodeEditorItem& e = *w.editor;
    const QPointF p = e.positionToPoint(0, 9);
    const QPoint at(int(p.x() + 2), int(p.y() + e.lineHeight() / 2));
    w.click(at);
    EXPECT_EQ(e.cursorLine(), 0);
    EXPECT_EQ(e.cursorColumn(), 9);
    w.doubleClick(at);
    EXPECT_EQ(e.selectedText(), QStringLiteral("example"));
    // A right click inside the selection keeps it and shows the menu there.
    w.click(at, Qt::RightButton);
    EXPECT_EQ(e.selectedText(), QStringLiteral("example"));
    EXPECT_TRUE(e.menuVisible());
}

TEST(CodeEditor, ALargeTextHighlightsOnlyWhatIsShown) {
    QString text;
    for (int i = 0; i < 100000; ++i) {
        text += QStringLiteral("  - {name: n%1, port: %1}\n").arg(i);
    }
    EditorWindow w(text);
    CodeEditorItem& e = *w.editor;
    EXPECT_EQ(e.lineCount(), 100001);
    (void)w.window.grabWindow();
    EXPECT_EQ(e.firstVisibleLine(), 0);
    EXPECT_LT(e.lastVisibleLine(), 40);
    // Colours come from the palette of the language.
    EXPECT_EQ(e.colorAt(5, 5), QColor(0x98, 0x68, 0x01)); // a key
    // Jumping to the end shows the last lines; typing there changes that line only.
    e.setCursorPosition(99999, 0);
    EXPECT_GT(e.firstVisibleLine(), 99950);
    e.insertText(QStringLiteral("#"));
    EXPECT_EQ(e.colorAt(99999, 0), QColor(0xA0, 0xA1, 0xA7)); // now a comment
    EXPECT_TRUE(e.modified());
    e.setDark(true);
    EXPECT_EQ(e.colorAt(99999, 0), QColor(0x5C, 0x63, 0x70));
}

TEST(CodeEditor, AMegabyteOnOneLineIsLaidOutAroundTheColumnsInView) {
    QString line = QStringLiteral("{\"proxies\": [");
    for (int i = 0; line.size() < 1000000; ++i) {
        line += QStringLiteral("{\"name\": \"n%1\", \"port\": %1}, ").arg(i);
    }
    line += QStringLiteral("{}]}");
    EditorWindow w(line, QStringLiteral("json"));
    CodeEditorItem& e = *w.editor;
    (void)w.window.grabWindow();
    // The end of the line: the cursor shows there and typing lands there.
    e.setCursorPosition(0, int(line.size()));
    EXPECT_GT(e.contentX(), 1000000.0);
    const QPointF end = e.positionToPoint(0, int(line.size()));
    EXPECT_GT(end.x(), e.gutterWidth());
    EXPECT_LT(end.x(), e.width());
    (void)w.window.grabWindow();
    w.type(QStringLiteral(" "));
    EXPECT_EQ(e.text().size(), line.size() + 1);
    EXPECT_TRUE(e.text().endsWith(QLatin1String("{}]} ")));
    // A click in the middle of the view lands on the column under it.
    const QPointF before = e.positionToPoint(0, int(line.size()) - 6);
    w.click(QPoint(int(before.x() + 1), int(before.y() + 4)));
    EXPECT_EQ(e.cursorColumn(), int(line.size()) - 6);
    // Colours hold far into the line.
    EXPECT_EQ(e.colorAt(0, 2), QColor(0x98, 0x68, 0x01)); // "proxies" is a key
    const int port = int(line.lastIndexOf(QLatin1String("\"port\": ")) + 9);
    EXPECT_EQ(e.colorAt(0, port), QColor(0x98, 0x68, 0x01)); // a number
}

namespace {

QVariant imQuery(QQuickItem& item, Qt::InputMethodQuery query) {
    QInputMethodQueryEvent event(query);
    QCoreApplication::sendEvent(&item, &event);
    return event.value(query);
}

} // namespace

TEST(CodeEditor, InputMethodCompositionAndIndentation) {
    EditorWindow w(QStringLiteral("name: \n  - a\n  - b\n"));
    CodeEditorItem& e = *w.editor;
    e.setCursorPosition(0, 6);
    // A composition shows without changing the text; the commit types it.
    {
        QInputMethodEvent compose(QStringLiteral("nihao"), {});
        QCoreApplication::sendEvent(&e, &compose);
    }
    EXPECT_EQ(e.text(), QStringLiteral("name: \n  - a\n  - b\n"));
    (void)w.window.grabWindow();
    {
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("你好"));
        QCoreApplication::sendEvent(&e, &commit);
    }
    EXPECT_EQ(e.text(), QStringLiteral("name: 你好\n  - a\n  - b\n"));
    EXPECT_EQ(imQuery(e, Qt::ImSurroundingText).toString(), QStringLiteral("name: 你好"));
    EXPECT_EQ(imQuery(e, Qt::ImCursorPosition).toInt(), 8);
    // Tab on a selection of lines indents them by two; Shift+Tab takes it back; each is one step.
    e.select(1, 0, 2, 5);
    w.key(Qt::Key_Tab);
    EXPECT_EQ(e.text(), QStringLiteral("name: 你好\n    - a\n    - b\n"));
    w.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(e.text(), QStringLiteral("name: 你好\n  - a\n  - b\n"));
    e.undo();
    EXPECT_EQ(e.text(), QStringLiteral("name: 你好\n    - a\n    - b\n"));
    // Home goes to the first non-blank column, then to the line's start.
    e.setCursorPosition(1, 7);
    w.key(Qt::Key_Home);
    EXPECT_EQ(e.cursorColumn(), 4);
    w.key(Qt::Key_Home);
    EXPECT_EQ(e.cursorColumn(), 0);
    // A read-only editor takes no composition.
    e.setReadOnly(true);
    EXPECT_FALSE(imQuery(e, Qt::ImEnabled).toBool());
}
