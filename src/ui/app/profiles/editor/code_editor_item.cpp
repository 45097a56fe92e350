/*
 * Shows and edits multi-line code in a Qt Quick painted item: m_buffer holds the text, and scroll
 * offsets, folds, highlight states, line layouts and find matches are kept beside it. Input
 * handlers turn key, mouse and input-method events into buffer positions and edits. After a
 * replace, undo or redo in the buffer, afterChange must repair the derived state before the cursor
 * is moved, because cursor placement and scrolling read it. Painting goes from row to line through
 * m_folds, then to layoutFor, which takes its starting highlight state from stateBefore. setText
 * bypasses this path and resets everything.
 */
#include "ui/app/profiles/editor/code_editor_item.h"

#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QTextOption>

#include <algorithm>
#include <climits>
#include <cmath>

#include "common/timings.h"

namespace varnel::ui {

using editor::EditKind;
using editor::TextPos;

namespace {

// Edits over more lines than this leave the highlight states of the lines below to be worked out
// again when they are shown, instead of at once.
constexpr int kEagerStateLines = 2000;
// Laid-out lines kept for scrolling back; the cache starts over beyond this.
constexpr std::size_t kLayoutCacheLimit = 4000;
constexpr qreal kTextGap = 6; // between the fold column and the text
// Lines longer than this are laid out in slices: shaping a whole megabyte-long line for every frame
// would stall the window. Such lines are measured as if every character had the width of "0".
constexpr int kLongLine = 4000;
// Slices begin at multiples of this column, so scrolling sideways a little keeps the same slice
// and its cached layout.
constexpr int kSliceStep = 1000;

// Splits characters into word characters (1), blanks (0) and the rest (2) for word movement and
// double clicks. Callers compare the numbers for equality only, apart from 0, which wordStart and
// wordEnd skip first. Both halves of a surrogate pair land in class 2, so a run does not end
// between them.
int charClass(QChar c) {
    if (c.isLetterOrNumber() || c == QLatin1Char('_')) {
        return 1;
    }
    if (c.isSpace()) {
        return 0;
    }
    return 2;
}

// Replaces the alpha instead of multiplying it, so a colour that was already translucent ends up
// with exactly this value.
QColor faded(const QColor& c, qreal alpha) {
    QColor out = c;
    out.setAlphaF(alpha);
    return out;
}

} // namespace

CodeEditorItem::CodeEditorItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setFlag(ItemHasContents, true);
    setFlag(ItemAcceptsInputMethod, true);
    setFlag(ItemIsFocusScope, false);
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptHoverEvents(true);
    setCursor(Qt::IBeamCursor);
    // Obliges paint to cover the whole item, which it does by filling the background before
    // anything else.
    setOpaquePainting(true);
    m_font.setFamily(QStringLiteral("JetBrainsMono"));
    m_font.setStyleHint(QFont::Monospace);
    m_font.setFixedPitch(true);
    m_font.setPixelSize(16);
    // Must follow the font setup above, since it measures m_font.
    updateMetrics();
    // m_stateAfter holds one entry per buffer line; setText and afterChange keep its size in step
    // with the line count.
    m_stateAfter.assign(1, editor::kInitialState);

    m_blink.setInterval(530);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_cursorOn = !m_cursorOn;
        update();
    });
    // Every start of a single-shot timer begins the wait anew, so a burst of typing ends in one
    // search instead of one per key.
    m_searchTimer.setSingleShot(true);
    connect(&m_searchTimer, &QTimer::timeout, this, [this] { runSearch(); });
    m_autoScroll.setInterval(30);
    connect(&m_autoScroll, &QTimer::timeout, this, [this] { autoScrollStep(); });
}

CodeEditorItem::~CodeEditorItem() = default;

// ---------------------------------------------------------------- properties

QString CodeEditorItem::text() const {
    return m_buffer.text();
}

// Replaces the document and makes the new text the baseline for the modified flag. All members are
// reset before the first signal goes out, so a slot that reads the item back sees a consistent
// empty view state.
void CodeEditorItem::setText(const QString& text) {
    m_buffer.setText(text);
    m_original = text;
    m_stateAfter.assign(std::size_t(m_buffer.lineCount()), editor::kInitialState);
    // With no valid entries, the filler written above is not read before stateBefore has computed
    // it.
    m_validStates = 0;
    m_layouts.clear();
    m_widestSeen = 0;
    m_folds.clear();
    m_cursor = m_anchor = TextPos{};
    // A negative value means that no horizontal target is remembered; moveVertically then takes it
    // from the cursor.
    m_preferredX = -1;
    m_contentX = m_contentY = 0;
    m_matches.clear();
    m_matchIndex = -1;
    const bool wasModified = m_modified;
    m_modified = false;
    emit textReset();
    emit contentSizeChanged();
    emit scrolled();
    emit cursorChanged();
    emit selectionChanged();
    emit historyChanged();
    if (wasModified) {
        emit modifiedChanged();
    }
    // The matches were dropped above, so an open find bar searches the new text at once instead of
    // waiting for the timer.
    if (m_findOpen) {
        runSearch();
    }
    hideMenu();
    update();
}

// Highlight states, cached colours and fold regions all depend on the language, so all three are
// thrown away. Dropping the folds can bring hidden lines back, hence the content size signal.
void CodeEditorItem::setLanguage(const QString& name) {
    if (name == m_languageName) {
        return;
    }
    m_languageName = name;
    m_language = editor::languageFromName(name);
    m_validStates = 0;
    m_layouts.clear();
    m_folds.clear();
    emit languageChanged();
    emit contentSizeChanged();
    update();
}

void CodeEditorItem::setReadOnly(bool readOnly) {
    if (readOnly == m_readOnly) {
        return;
    }
    m_readOnly = readOnly;
    setFlag(ItemAcceptsInputMethod, !readOnly);
    emit readOnlyChanged();
    // undo() and redo() refuse to work while read-only, so what the history can be used for
    // changes together with this flag.
    emit historyChanged();
    // An open menu offers paste and cut only for editable text.
    rebuildMenu();
    update();
}

void CodeEditorItem::setDark(bool dark) {
    if (dark == m_dark) {
        return;
    }
    m_dark = dark;
    invalidateLook();
}

void CodeEditorItem::setFont(const QFont& font) {
    if (font == m_font) {
        return;
    }
    m_font = font;
    updateMetrics();
    // Cached layouts were shaped with the old font, and layoutFor does not compare fonts when it
    // looks for a hit, so the cache has to be emptied here.
    invalidateLook();
    emit contentSizeChanged();
}

void CodeEditorItem::setSelectionColor(const QColor& c) {
    if (c != m_selectionColor) {
        m_selectionColor = c;
        invalidateLook();
    }
}

void CodeEditorItem::setCursorColor(const QColor& c) {
    if (c != m_cursorColor) {
        m_cursorColor = c;
        invalidateLook();
    }
}

void CodeEditorItem::setRightPadding(qreal v) {
    if (v != m_rightPadding) {
        m_rightPadding = v;
        invalidateLook();
        emit contentSizeChanged();
    }
}

void CodeEditorItem::setFoldColumnWidth(qreal v) {
    if (v != m_foldColumnWidth) {
        m_foldColumnWidth = v;
        invalidateLook();
        emit contentSizeChanged();
    }
}

void CodeEditorItem::invalidateLook() {
    m_layouts.clear();
    emit lookChanged();
    update();
}

// Rows are 1.3 times the font height, rounded up to whole pixels, and the extra space is split
// evenly above and below the text. With a font height of 20 a row is 26 high and the baseline
// moves down by 3. The widest measured line is forgotten because it was measured in the old font.
void CodeEditorItem::updateMetrics() {
    const QFontMetricsF fm(m_font);
    m_lineHeight = std::ceil(fm.height() * 1.3);
    m_ascent = fm.ascent() + (m_lineHeight - fm.height()) / 2;
    m_charWidth = fm.horizontalAdvance(QLatin1Char('0'));
    m_widestSeen = 0;
}

const editor::Palette& CodeEditorItem::palette() const {
    return m_dark ? editor::darkPalette() : editor::lightPalette();
}

// Counts the digits of the line count by repeated division: 1234 goes through 123 and 12 to 1,
// giving 4. At least two digits are reserved, so the text does not jump sideways when a tenth line
// appears.
qreal CodeEditorItem::gutterWidth() const {
    int digits = 1;
    for (int n = m_buffer.lineCount(); n >= 10; n /= 10) {
        ++digits;
    }
    digits = std::max(digits, 2);
    return std::ceil(12 + digits * m_charWidth + 8 + m_foldColumnWidth);
}

// Estimates the width from the longest line at the width of "0", and raises it to the widest line
// laid out so far, because tabs and wide glyphs can take more room than the estimate.
qreal CodeEditorItem::contentWidth() const {
    const qreal text = std::max(m_buffer.maxLineLength() * m_charWidth, m_widestSeen);
    return gutterWidth() + kTextGap + text + m_rightPadding;
}

// Counts shown rows only, so folding shrinks the content; 8 pixels of room follow the last row.
qreal CodeEditorItem::contentHeight() const {
    return (m_buffer.lineCount() - m_folds.hiddenCount()) * m_lineHeight + 8;
}

// The inner max keeps the upper bound at zero or more when the content is narrower than the item,
// as std::clamp needs a range that is not reversed. The signal is sent only on a real change, so
// callers may pass the present offset again.
void CodeEditorItem::setContentX(qreal x) {
    x = std::clamp(x, 0.0, std::max(0.0, contentWidth() - width()));
    if (x != m_contentX) {
        m_contentX = x;
        emit scrolled();
        update();
    }
}

void CodeEditorItem::setContentY(qreal y) {
    y = std::clamp(y, 0.0, std::max(0.0, contentHeight() - height()));
    if (y != m_contentY) {
        m_contentY = y;
        emit scrolled();
        update();
    }
}

// Passing the present offsets through the setters pulls them back into range after the content has
// shrunk or the item has grown.
void CodeEditorItem::clampScroll() {
    setContentX(m_contentX);
    setContentY(m_contentY);
}

// Item x of text column 0. Values from columnX are relative to this point; it moves left, possibly
// below zero, as the view scrolls right.
qreal CodeEditorItem::textOriginX() const {
    return gutterWidth() + kTextGap - m_contentX;
}

// The extra row covers a view that starts in the middle of one: with a height of 100 and rows of
// 26, ceil gives 4 and the result is 5.
int CodeEditorItem::visibleRows() const {
    return int(std::ceil(height() / m_lineHeight)) + 1;
}

// Returns -1 for an item without height, where no line is in view.
int CodeEditorItem::firstVisibleLine() const {
    if (height() <= 0) {
        return -1;
    }
    return m_folds.lineOfRow(int(m_contentY / m_lineHeight));
}

int CodeEditorItem::lastVisibleLine() const {
    if (height() <= 0) {
        return -1;
    }
    const int totalRows = m_buffer.lineCount() - m_folds.hiddenCount();
    // The minus one keeps a row that only touches the bottom edge out: at offset 0 with a height
    // of 52 and rows of 26, 51 / 26 gives row 1, not 2. The min covers content that ends above the
    // bottom edge.
    const int lastRow = std::min(totalRows - 1, int((m_contentY + height() - 1) / m_lineHeight));
    return m_folds.lineOfRow(lastRow);
}

// Two empty positions in an empty document do not count as a selection, so the result is false
// there.
bool CodeEditorItem::allSelected() const {
    const TextPos from = std::min(m_cursor, m_anchor);
    const TextPos to = std::max(m_cursor, m_anchor);
    return from != to && from == TextPos{} && to == m_buffer.endPos();
}

QString CodeEditorItem::selectedText() const {
    return hasSelection() ? m_buffer.textIn(m_cursor, m_anchor) : QString();
}

// ---------------------------------------------------------------- highlight states and layout

QStringView CodeEditorItem::lineView(int line) const {
    // A stored line can still carry its carriage return, which lineLength leaves out, so layout,
    // highlighting and word movement do not see it. The view points into the buffer's own text and
    // must not be used after an edit.
    return QStringView(m_buffer.line(line)).left(m_buffer.lineLength(line));
}

int CodeEditorItem::stateBefore(int line) {
    if (line <= 0 || m_language == editor::Language::none) {
        return editor::kInitialState;
    }
    for (int k = m_validStates; k < line; ++k) {
        const int before = k == 0 ? editor::kInitialState : m_stateAfter[std::size_t(k - 1)];
        m_stateAfter[std::size_t(k)] = editor::highlightLine(m_language, lineView(k), before, nullptr);
    }
    // Asking for an earlier line must not lower the count, or states already worked out would be
    // computed again.
    m_validStates = std::max(m_validStates, line);
    return m_stateAfter[std::size_t(line - 1)];
}

int CodeEditorItem::sliceStartFor(int line) const {
    if (m_buffer.lineLength(line) <= kLongLine) {
        return 0;
    }
    const int firstColumn = int(m_contentX / m_charWidth);
    // Leaves one to two steps of text to the left of the view: first column 3500 gives (3500 -
    // 1000) / 1000 * 1000 = 2000. Below column 2000 the result is 0.
    return std::max(0, (firstColumn - kSliceStep) / kSliceStep * kSliceStep);
}

// Returns the shaped and coloured layout of a line, from the cache when everything it was built
// from still matches. Painting, hit testing and cursor placement all go through here, so they
// agree on glyph positions. The reference points into m_layouts and is good only until the cache
// is cleared or this line is laid out anew.
CodeEditorItem::LaidOutLine& CodeEditorItem::layoutFor(int line) {
    const QStringView full = lineView(line);
    const int state = stateBefore(line);
    const bool preeditHere = !m_preedit.isEmpty() && line == m_cursor.line;
    int sliceStart = sliceStartFor(line);
    int sliceLength = int(full.size()) - sliceStart;
    if (full.size() > kLongLine) {
        const int visibleColumns = int(width() / m_charWidth) + 1;
        // Three steps beyond the view leave at least one full step to the right of it. With 100
        // visible columns and first column 3500 the slice runs from 2000 to 5100 while 3500 to
        // 3600 is shown.
        sliceLength = std::min(sliceLength, visibleColumns + 3 * kSliceStep);
        // Never cut a surrogate pair.
        if (sliceStart > 0 && full[sliceStart].isLowSurrogate()) {
            ++sliceStart;
            --sliceLength;
        }
        if (sliceStart + sliceLength < full.size() && full[sliceStart + sliceLength].isLowSurrogate()) {
            ++sliceLength;
        }
    }
    const QString preedit = preeditHere ? m_preedit : QString();
    const int preeditColumn = preeditHere ? m_cursor.column : -1;
    auto it = m_layouts.find(line);
    // Comparing the text itself means that an edit inside a line needs no explicit invalidation.
    // Font, palette colours other than dark or light, and line numbers are not compared, so
    // changes to those must clear the cache.
    if (it != m_layouts.end() && it->second.state == state && it->second.dark == m_dark &&
        it->second.sliceStart == sliceStart && it->second.sliceLength == sliceLength &&
        it->second.preedit == preedit && it->second.preeditColumn == preeditColumn &&
        QStringView(it->second.text) == full) {
        return it->second;
    }
    if (m_layouts.size() > kLayoutCacheLimit) {
        m_layouts.clear();
    }
    LaidOutLine entry;
    entry.text = full.toString();
    entry.state = state;
    entry.dark = m_dark;
    entry.sliceStart = sliceStart;
    entry.sliceLength = sliceLength;
    entry.preedit = preedit;
    entry.preeditColumn = preeditColumn;
    const QString shown =
        sliceStart == 0 && sliceLength == full.size() ? entry.text : entry.text.mid(sliceStart, sliceLength);
    entry.layout = std::make_unique<QTextLayout>(shown, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(m_charWidth * 4);
    entry.layout->setTextOption(option);
    entry.layout->setCacheEnabled(true);
    QList<QTextLayout::FormatRange> ranges;
    if (m_language != editor::Language::none) {
        std::vector<editor::Span> spans;
        const int sliceEnd = sliceStart + sliceLength;
        // The state passed is that of the line's start, not of the slice's start, so the whole
        // line goes in along with the range for which spans are wanted.
        editor::highlightLine(m_language, full, state, &spans, sliceStart, sliceEnd);
        const editor::Palette& pal = palette();
        ranges.reserve(qsizetype(spans.size()));
        for (const editor::Span& span : spans) {
            // Spans count columns from the start of the line, formats from the start of the slice.
            // With a slice from 2000, a span at 1990 of length 30 is cut to 2000..2020 and becomes
            // offset 0, length 20.
            const int from = std::max(span.start, sliceStart);
            const int to = std::min(span.start + span.length, sliceEnd);
            if (from < to) {
                ranges.append(QTextLayout::FormatRange{from - sliceStart, to - from, pal.format(span.token)});
            }
        }
    }
    // Unfinished input-method text lives in the layout, not in the buffer, and is underlined to
    // tell it apart. A cursor outside the slice has no place in this layout, so nothing is
    // inserted then.
    if (preeditHere && m_cursor.column >= sliceStart && m_cursor.column <= sliceStart + sliceLength) {
        entry.layout->setPreeditArea(m_cursor.column - sliceStart, m_preedit);
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        ranges.append(
            QTextLayout::FormatRange{m_cursor.column - sliceStart, int(m_preedit.size()), underline});
    }
    entry.layout->setFormats(ranges);
    entry.layout->beginLayout();
    QTextLine textLine = entry.layout->createLine();
    if (textLine.isValid()) {
        textLine.setLineWidth(1e7);
        // Shifts the text down by half of the extra row height, so that its baseline lies at
        // m_ascent.
        textLine.setPosition(QPointF(0, m_ascent - QFontMetricsF(m_font).ascent()));
    }
    entry.layout->endLayout();
    // Lines over kLongLine stay out, as only a slice of them was shaped and their width is counted
    // in characters. The half pixel of slack ignores rounding differences.
    if (textLine.isValid() && full.size() <= kLongLine && textLine.naturalTextWidth() > m_widestSeen + 0.5) {
        const bool grows = textLine.naturalTextWidth() > m_buffer.maxLineLength() * m_charWidth;
        m_widestSeen = textLine.naturalTextWidth();
        if (grows) {
            // Layout can run in the middle of painting or of a geometry query, so the signal is
            // queued and reaches its slots after that work is done. It is sent only when the
            // measured width exceeds the estimate used by contentWidth.
            QMetaObject::invokeMethod(this, &CodeEditorItem::contentSizeChanged, Qt::QueuedConnection);
        }
    }
    auto& slot = m_layouts[line];
    slot = std::move(entry);
    return slot;
}

// Distance of a column from the start of the text, before scrolling. Inside the slice it is the
// slice's estimated start plus the shaped position; outside, the column times the width of "0".
// For a slice from 2000 and a width of 10, column 2005 is 20000 plus the position of the slice's
// fifth character.
qreal CodeEditorItem::columnX(int line, int column) {
    LaidOutLine& laid = layoutFor(line);
    const QTextLine tl = laid.layout->lineAt(0);
    if (!tl.isValid()) {
        return 0;
    }
    if (column < laid.sliceStart || column > laid.sliceStart + laid.sliceLength) {
        return column * m_charWidth;
    }
    return laid.sliceStart * m_charWidth + tl.cursorToX(column - laid.sliceStart);
}

// The inverse of columnX, with the same estimate for points left or right of the slice. The
// estimated column can lie past the end of the line, so callers clamp the result through the
// buffer.
int CodeEditorItem::columnAt(int line, qreal x) {
    LaidOutLine& laid = layoutFor(line);
    const QTextLine tl = laid.layout->lineAt(0);
    if (!tl.isValid()) {
        return 0;
    }
    const qreal sliceX = laid.sliceStart * m_charWidth;
    const qreal local = x - sliceX;
    if (laid.sliceStart > 0 && local < 0) {
        return std::max(0, int(std::lround(x / m_charWidth)));
    }
    if (laid.sliceStart + laid.sliceLength < m_buffer.lineLength(line) && local > tl.naturalTextWidth()) {
        return int(std::lround(x / m_charWidth));
    }
    return laid.sliceStart + tl.xToCursor(local);
}

qreal CodeEditorItem::xOfPosition(TextPos pos) {
    return columnX(pos.line, pos.column);
}

// Clamps the position first, then gives the top left corner of its cell in item coordinates, which
// may lie outside the visible area.
QPointF CodeEditorItem::positionToPoint(int line, int column) {
    const TextPos pos = m_buffer.clamp(TextPos{line, column});
    return QPointF(textOriginX() + xOfPosition(pos), m_folds.rowOfLine(pos.line) * m_lineHeight - m_contentY);
}

// Highlights the line afresh instead of reading a layout, so it also works for lines and columns
// that were not laid out. An invalid colour means plain text, no language or a line out of range.
QColor CodeEditorItem::colorAt(int line, int column) {
    if (line < 0 || line >= m_buffer.lineCount() || m_language == editor::Language::none) {
        return QColor();
    }
    std::vector<editor::Span> spans;
    editor::highlightLine(m_language, lineView(line), stateBefore(line), &spans);
    for (const editor::Span& span : spans) {
        if (column >= span.start && column < span.start + span.length) {
            return palette().format(span.token).foreground().color();
        }
    }
    return QColor();
}

bool CodeEditorItem::isFoldStart(int line) const {
    // Asking for the starting state may fill the cache in stateBefore, which is not const; the
    // text is not changed by it.
    auto* self = const_cast<CodeEditorItem*>(this);
    return editor::isFoldStart(m_buffer, m_language, line, [self](int l) { return self->stateBefore(l); });
}

// ---------------------------------------------------------------- painting

void CodeEditorItem::paint(QPainter* p) {
    // The drawing order matters, as each layer covers the ones before it: background, cursor row,
    // matches, selection, text, fold box, cursor, and last the gutter.
    const editor::Palette& pal = palette();
    const QRectF all(0, 0, width(), height());
    p->fillRect(all, pal.background);
    const qreal gutter = gutterWidth();
    const int totalRows = m_buffer.lineCount() - m_folds.hiddenCount();
    const int firstRow = std::max(0, int(m_contentY / m_lineHeight));
    const int lastRow = std::min(totalRows - 1, firstRow + visibleRows());
    const TextPos selFrom = std::min(m_cursor, m_anchor);
    const TextPos selTo = std::max(m_cursor, m_anchor);
    const bool focused = hasActiveFocus();
    const qreal originX = textOriginX();
    const QColor matchColor = m_dark ? QColor(0xE5, 0xC0, 0x7B, 70) : QColor(0xF2, 0xC9, 0x4C, 110);
    const QColor currentMatchColor = m_dark ? QColor(0xE5, 0xC0, 0x7B, 170) : QColor(0xF2, 0x9E, 0x1A, 170);

    p->save();
    // Keeps text that is scrolled to the left from running into the gutter.
    p->setClipRect(QRectF(gutter, 0, std::max(0.0, width() - gutter), height()));
    p->setFont(m_font);
    for (int row = firstRow; row <= lastRow; ++row) {
        const int line = m_folds.lineOfRow(row);
        if (line >= m_buffer.lineCount()) {
            break;
        }
        const qreal y = row * m_lineHeight - m_contentY;
        if (focused && !m_readOnly && !hasSelection() && line == m_cursor.line) {
            p->fillRect(QRectF(gutter, y, width() - gutter, m_lineHeight), faded(pal.foreground, 0.05));
        }
        LaidOutLine& laid = layoutFor(line);
        const QTextLine tl = laid.layout->lineAt(0);
        // Find matches behind the text.
        if (!m_matches.empty() && tl.isValid()) {
            // The binary search needs m_matches ordered by line; it finds the first match of this
            // row without walking the earlier ones.
            auto it = std::lower_bound(m_matches.begin(), m_matches.end(), line,
                                       [](const editor::Match& m, int l) { return m.line < l; });
            for (; it != m_matches.end() && it->line == line; ++it) {
                const qreal x1 = columnX(line, it->column);
                const qreal x2 = columnX(line, it->column + it->length);
                // Both sides are in text coordinates here, before originX is added. Matches wholly
                // outside the view are skipped, which matters on long lines with many hits.
                if (x2 < m_contentX || x1 > m_contentX + width()) {
                    continue;
                }
                const bool current = int(it - m_matches.begin()) == m_matchIndex;
                p->fillRect(QRectF(originX + x1, y, x2 - x1, m_lineHeight),
                            current ? currentMatchColor : matchColor);
            }
        }
        if (selFrom != selTo && line >= selFrom.line && line <= selTo.line && tl.isValid()) {
            // The first and last selected lines are bounded by the selection's ends; lines between
            // them are covered from column 0 to their end.
            const int start = line == selFrom.line ? selFrom.column : 0;
            const int end = line == selTo.line ? selTo.column : m_buffer.lineLength(line);
            const qreal x1 = columnX(line, start);
            qreal x2 = columnX(line, end);
            if (line < selTo.line) {
                x2 += m_charWidth / 2; // the line break is part of the selection
            }
            p->fillRect(QRectF(originX + x1, y, x2 - x1, m_lineHeight), m_selectionColor);
        }
        p->setPen(pal.foreground); // plain text between the coloured spans
        // The slice is drawn at the same estimated offset that columnX uses, so selection, matches
        // and cursor line up with the glyphs.
        laid.layout->draw(p, QPointF(originX + laid.sliceStart * m_charWidth, y));
        if (m_folds.isFolded(line) && tl.isValid()) {
            // The marker for hidden lines starts one character after the end of the header line.
            const qreal x = originX + columnX(line, m_buffer.lineLength(line)) + m_charWidth;
            const QRectF box(x, y + m_lineHeight * 0.2, m_charWidth * 3, m_lineHeight * 0.6);
            p->setPen(Qt::NoPen);
            p->setBrush(faded(pal.foreground, 0.12));
            p->drawRoundedRect(box, 3, 3);
            p->setPen(faded(pal.foreground, 0.7));
            p->drawText(box, Qt::AlignCenter, QStringLiteral("…"));
        }
        if (focused && !m_readOnly && m_cursorOn && line == m_cursor.line && tl.isValid()) {
            qreal x = originX + columnX(line, m_cursor.column);
            if (!m_preedit.isEmpty()) {
                // Positions in the layout count the unfinished input as well, so adding its size
                // puts the cursor behind it.
                x = originX + laid.sliceStart * m_charWidth +
                    tl.cursorToX(m_cursor.column - laid.sliceStart + int(m_preedit.size()));
            }
            // Rounding to a whole pixel keeps the two-pixel bar from being smeared over
            // neighbouring columns.
            p->fillRect(QRectF(std::round(x), y + 2, 2, m_lineHeight - 4), m_cursorColor);
        }
    }
    p->restore();

    // The gutter: line numbers, then the fold column.
    p->fillRect(QRectF(0, 0, gutter, height()), pal.background);
    p->setFont(m_font);
    const qreal numbersRight = gutter - m_foldColumnWidth - 4;
    for (int row = firstRow; row <= lastRow; ++row) {
        const int line = m_folds.lineOfRow(row);
        if (line >= m_buffer.lineCount()) {
            break;
        }
        const qreal y = row * m_lineHeight - m_contentY;
        const bool current = line == m_cursor.line;
        p->setPen(current ? pal.foreground : faded(pal.foreground, 0.45));
        p->drawText(QRectF(0, y, numbersRight, m_lineHeight), Qt::AlignRight | Qt::AlignVCenter,
                    QString::number(line + 1));
        const bool folded = m_folds.isFolded(line);
        // A folded line keeps its mark without asking isFoldStart, which may have to scan
        // highlight states.
        if (folded || isFoldStart(line)) {
            const qreal cx = gutter - m_foldColumnWidth / 2;
            const qreal cy = y + m_lineHeight / 2;
            const qreal s = std::min(m_foldColumnWidth, m_lineHeight) * 0.2;
            QPainterPath chevron;
            // The arrow points right for a folded line and down for one that can be folded.
            if (folded) {
                chevron.moveTo(cx - s * 0.5, cy - s);
                chevron.lineTo(cx + s * 0.5, cy);
                chevron.lineTo(cx - s * 0.5, cy + s);
            } else {
                chevron.moveTo(cx - s, cy - s * 0.5);
                chevron.lineTo(cx, cy + s * 0.5);
                chevron.lineTo(cx + s, cy - s * 0.5);
            }
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(faded(pal.foreground, folded ? 0.8 : 0.45), 1.4, Qt::SolidLine, Qt::RoundCap,
                           Qt::RoundJoin));
            p->setBrush(Qt::NoBrush);
            p->drawPath(chevron);
            p->restore();
        }
    }
}

// ---------------------------------------------------------------- editing

void CodeEditorItem::edit(TextPos from, TextPos to, const QString& text, EditKind kind) {
    // The common path for replacing a range of text; from and to may come in either order, as
    // callers pass cursor and anchor unsorted. The cursor and anchor handed to replace are those
    // from before the edit, so they must not be moved earlier.
    if (m_readOnly) {
        return;
    }
    const int countBefore = m_buffer.lineCount();
    const TextPos end = m_buffer.replace(from, to, text, kind, m_cursor, m_anchor);
    // Must come before the cursor is set and scrolled to: ensureVisible looks up rows in m_folds
    // and lays out the line with states from m_stateAfter, and both have to match the new lines by
    // then.
    afterChange(m_buffer.lastChange(), countBefore != m_buffer.lineCount());
    setCursorInternal(end, end);
    updateModified();
    emit historyChanged();
    emit textEdited();
    ensureVisible(m_cursor);
}

// Brings states, folds, layouts, matches and scrolling in line with a buffer that has already
// changed. The change says that the removed lines starting at first were replaced by the added
// lines at the same place. edit, undo, redo and indentSelection each call it once per change.
void CodeEditorItem::afterChange(const editor::LineChange& change, bool structural) {
    const int first = change.first;
    const int removed = change.removed;
    const int added = change.added;
    const int lastRemoved = first + removed - 1;
    const int oldValid = m_validStates;
    const bool exitKnown = lastRemoved < oldValid;
    // Taken before the entries are erased below; it is compared later to tell whether the edit
    // affects the lines that follow.
    const int oldExit = exitKnown ? m_stateAfter[std::size_t(lastRemoved)] : 0;
    // Keeps one entry per line. With equal counts the entries can stay where they are and are
    // overwritten or marked invalid further down.
    if (removed != added) {
        auto at = m_stateAfter.begin() + first;
        m_stateAfter.erase(at, at + removed);
        m_stateAfter.insert(m_stateAfter.begin() + first, std::size_t(added), editor::kInitialState);
    }
    // If the edit starts at or after the end of the valid part, no known state was touched and
    // there is nothing to repair.
    if (oldValid > first) {
        bool longLine = false;
        for (int k = first; k < first + added && !longLine; ++k) {
            longLine = m_buffer.lineLength(k) > kLongLine;
        }
        // A megabyte-long line is scanned again only when a line below it is shown.
        if (m_language != editor::Language::none && exitKnown && added <= kEagerStateLines && !longLine) {
            // Work the edited lines out again; the lines below keep their states when the edited block
            // still leaves the state it left before.
            int state = first == 0 ? editor::kInitialState : m_stateAfter[std::size_t(first - 1)];
            for (int k = first; k < first + added; ++k) {
                state = editor::highlightLine(m_language, lineView(k), state, nullptr);
                m_stateAfter[std::size_t(k)] = state;
            }
            m_validStates = state == oldExit ? oldValid + added - removed : first + added;
        } else {
            m_validStates = first;
        }
    }
    m_folds.applyChange(change);
    // Layouts are stored by line number, so a shift of the lines below makes every later entry
    // belong to another line. Without a shift layoutFor notices changed text by itself.
    if (structural || removed != added) {
        m_layouts.clear();
    }
    if (structural) {
        emit contentSizeChanged();
    }
    // When the line count stays the same, the old matches remain on screen until the scheduled
    // search replaces them.
    if (!m_matches.empty() || (m_findOpen && !m_findTerm.isEmpty())) {
        if (removed != added) {
            // Matches below the edit moved; they come back with the next search.
            m_matches.clear();
            m_matchIndex = -1;
            emit findResultChanged();
        }
        scheduleSearch();
    }
    // Deleted lines may have left the scroll offset past the new end.
    clampScroll();
    update();
}

void CodeEditorItem::updateModified() {
    // Compares with the text from setText rather than counting edits, so undoing or retyping back
    // to it clears the flag again.
    const bool now = !m_buffer.equals(m_original);
    if (now != m_modified) {
        m_modified = now;
        emit modifiedChanged();
    }
}

void CodeEditorItem::insertText(const QString& text) {
    if (m_readOnly) {
        return;
    }
    const QString normalized = m_buffer.normalizeBreaks(text);
    // Two UTF-16 units are allowed because a single character outside the basic plane is a
    // surrogate pair. A line break, longer text or a replaced selection is passed on as another
    // kind of edit.
    const bool typing = !hasSelection() && normalized.size() <= 2 && !normalized.contains(QLatin1Char('\n'));
    edit(m_cursor, m_anchor, normalized, typing ? EditKind::typing : EditKind::other);
}

// Swaps the whole text through edit, so unlike setText it sends textEdited and keeps the old
// baseline for the modified flag. The cursor goes to the start instead of the end of the inserted
// text.
void CodeEditorItem::replaceAllText(const QString& text) {
    if (m_readOnly) {
        return;
    }
    m_buffer.breakMerge();
    edit(TextPos{}, m_buffer.endPos(), text, EditKind::other);
    setCursorInternal(TextPos{}, TextPos{});
    ensureVisible(m_cursor);
    m_buffer.breakMerge();
}

// When the buffer reports success its text has already changed, so the same steps as in edit
// follow: repair first, then cursor, then signals. The cursor and anchor come from the stored step
// instead of the end of the change.
void CodeEditorItem::undo() {
    editor::TextBuffer::Restore r;
    if (m_readOnly || !m_buffer.undo(&r)) {
        return;
    }
    afterChange(r.change, r.change.removed != r.change.added);
    setCursorInternal(m_buffer.clamp(r.cursor), m_buffer.clamp(r.anchor));
    updateModified();
    emit historyChanged();
    emit textEdited();
    ensureVisible(m_cursor);
}

// Mirrors undo with the buffer's step in the other direction; keep the order of the calls the same
// in both.
void CodeEditorItem::redo() {
    editor::TextBuffer::Restore r;
    if (m_readOnly || !m_buffer.redo(&r)) {
        return;
    }
    afterChange(r.change, r.change.removed != r.change.added);
    setCursorInternal(m_buffer.clamp(r.cursor), m_buffer.clamp(r.anchor));
    updateModified();
    emit historyChanged();
    emit textEdited();
    ensureVisible(m_cursor);
}

void CodeEditorItem::copy() {
    if (hasSelection()) {
        QGuiApplication::clipboard()->setText(selectedText());
    }
}

void CodeEditorItem::cut() {
    if (m_readOnly || !hasSelection()) {
        return;
    }
    // Has to run before the edit, which removes the text it reads.
    copy();
    m_buffer.breakMerge();
    edit(m_cursor, m_anchor, QString(), EditKind::other);
}

void CodeEditorItem::paste() {
    if (m_readOnly) {
        return;
    }
    const QString text = QGuiApplication::clipboard()->text();
    // An empty clipboard, or one without text, leaves the selection alone instead of deleting it.
    if (text.isEmpty()) {
        return;
    }
    m_buffer.breakMerge();
    edit(m_cursor, m_anchor, m_buffer.normalizeBreaks(text), EditKind::other);
    m_buffer.breakMerge();
}

void CodeEditorItem::selectAll() {
    // The cursor goes to the end, but there is no ensureVisible, so the view stays where the user
    // is reading.
    setCursorInternal(m_buffer.endPos(), TextPos{});
}

void CodeEditorItem::setCursorPosition(int line, int column, bool keepAnchor) {
    const TextPos pos = m_buffer.clamp(TextPos{line, column});
    // A hidden line has no row of its own, so its fold is opened before ensureVisible asks for the
    // row.
    m_folds.reveal(pos.line);
    setCursorInternal(pos, keepAnchor ? m_anchor : pos);
    ensureVisible(pos);
}

// Both ends are revealed, and the cursor is put at the second one, so that is the end scrolled
// into view.
void CodeEditorItem::select(int fromLine, int fromColumn, int toLine, int toColumn) {
    const TextPos from = m_buffer.clamp(TextPos{fromLine, fromColumn});
    const TextPos to = m_buffer.clamp(TextPos{toLine, toColumn});
    m_folds.reveal(from.line);
    m_folds.reveal(to.line);
    setCursorInternal(to, from);
    ensureVisible(to);
}

// The one place where cursor and anchor change together with their signals, apart from the reset
// in setText. It neither clamps nor opens folds nor scrolls; callers do what they need of that.
// Unless told otherwise it forgets the horizontal target of vertical movement.
void CodeEditorItem::setCursorInternal(TextPos cursor, TextPos anchor, bool keepPreferredX) {
    const bool hadSelection = hasSelection();
    const TextPos oldCursor = m_cursor;
    const TextPos oldAnchor = m_anchor;
    m_cursor = cursor;
    m_anchor = anchor;
    if (!keepPreferredX) {
        m_preferredX = -1;
    }
    if (oldCursor != m_cursor) {
        m_buffer.breakMerge();
        emit cursorChanged();
    }
    if (oldCursor != m_cursor || oldAnchor != m_anchor) {
        // Moving a bare cursor also moves the anchor, but that is no change of selection, so only
        // cursorChanged is sent then.
        if (hadSelection || hasSelection()) {
            emit selectionChanged();
        }
        rebuildMenu();
    }
    restartBlink();
    update();
}

// Scrolls by the least amount that shows the row: a row at 260 of height 26 in a view of 200 at
// offset 0 gives 260 + 26 - 200 = 86. The position's line must not be hidden in a fold for the row
// to be its own.
void CodeEditorItem::ensureVisible(TextPos pos) {
    const qreal y = m_folds.rowOfLine(pos.line) * m_lineHeight;
    if (y < m_contentY) {
        setContentY(y);
    } else if (y + m_lineHeight > m_contentY + height()) {
        setContentY(y + m_lineHeight - height());
    }
    const qreal x = xOfPosition(pos);
    const qreal visibleText = width() - gutterWidth() - kTextGap - m_rightPadding;
    if (x < m_contentX) {
        // Leaves four characters of context when moving left; moving right leaves one.
        setContentX(std::max(0.0, x - m_charWidth * 4));
    } else if (visibleText > 0 && x > m_contentX + visibleText) {
        setContentX(x - visibleText + m_charWidth);
    }
}

TextPos CodeEditorItem::hitTest(QPointF point) {
    const int totalRows = m_buffer.lineCount() - m_folds.hiddenCount();
    // Points above or below the text fall on the first or last row, which lets a drag outside the
    // item still give a position.
    const int row = std::clamp(int(std::floor((point.y() + m_contentY) / m_lineHeight)), 0, totalRows - 1);
    const int line = m_folds.lineOfRow(row);
    return m_buffer.clamp(TextPos{line, columnAt(line, point.x() - textOriginX())});
}

// At column 0 it goes to the end of the previous shown line, or stays put on the first one.
// Otherwise it skips blanks and then one run of equal class: in "foo  bar" column 5 leads over the
// two blanks to 3 and on to 0.
TextPos CodeEditorItem::wordStart(TextPos pos) const {
    if (pos.column == 0) {
        const int prev = m_folds.previousShownLine(pos.line);
        return prev < 0 ? pos : TextPos{prev, m_buffer.lineLength(prev)};
    }
    const QStringView text = lineView(pos.line);
    int i = pos.column;
    while (i > 0 && charClass(text[i - 1]) == 0) {
        --i;
    }
    if (i > 0) {
        const int cls = charClass(text[i - 1]);
        while (i > 0 && charClass(text[i - 1]) == cls) {
            --i;
        }
    }
    return TextPos{pos.line, i};
}

// At the end of a line it goes to the start of the next shown line. Otherwise blanks come first
// and then one run: in "foo  bar" column 3 leads to 5 and on to 8.
TextPos CodeEditorItem::wordEnd(TextPos pos) const {
    const QStringView text = lineView(pos.line);
    if (pos.column >= text.size()) {
        const int next = m_folds.nextShownLine(pos.line, m_buffer.lineCount());
        return next < 0 ? pos : TextPos{next, 0};
    }
    int i = pos.column;
    while (i < text.size() && charClass(text[i]) == 0) {
        ++i;
    }
    if (i < text.size()) {
        const int cls = charClass(text[i]);
        while (i < text.size() && charClass(text[i]) == cls) {
            ++i;
        }
    }
    return TextPos{pos.line, i};
}

TextPos CodeEditorItem::moveVertically(TextPos pos, int rows) {
    // The x is remembered on the first step, so passing through a short line does not lose the
    // column. It lasts only while the caller sets the cursor with keepPreferredX. Moving above the
    // first row gives the start of the text, below the last row its end.
    if (m_preferredX < 0) {
        m_preferredX = xOfPosition(pos);
    }
    const int totalRows = m_buffer.lineCount() - m_folds.hiddenCount();
    const int row = m_folds.rowOfLine(pos.line) + rows;
    if (row < 0) {
        return TextPos{};
    }
    if (row >= totalRows) {
        return m_buffer.endPos();
    }
    const int line = m_folds.lineOfRow(row);
    return m_buffer.clamp(TextPos{line, columnAt(line, m_preferredX)});
}

void CodeEditorItem::deleteBackward(bool word) {
    if (hasSelection()) {
        m_buffer.breakMerge();
        edit(m_cursor, m_anchor, QString(), EditKind::other);
        return;
    }
    TextPos from = m_cursor;
    if (word) {
        from = wordStart(m_cursor);
    } else if (m_cursor.column > 0) {
        from.column -= 1;
        const QStringView text = lineView(m_cursor.line);
        // When the unit before the cursor is the second half of a surrogate pair, the first half
        // goes with it, so no lone half is left behind.
        if (from.column > 0 && text[from.column].isLowSurrogate() &&
            text[from.column - 1].isHighSurrogate()) {
            from.column -= 1;
        }
    } else if (m_cursor.line > 0) {
        // At column 0 the range spans the line break, which joins the line to the one above.
        from = TextPos{m_cursor.line - 1, m_buffer.lineLength(m_cursor.line - 1)};
    }
    // At the very start of the text there is nothing to delete, and no edit is made.
    if (from != m_cursor) {
        edit(from, m_cursor, QString(), word ? EditKind::other : EditKind::backspace);
    }
}

void CodeEditorItem::deleteForward(bool word) {
    if (hasSelection()) {
        m_buffer.breakMerge();
        edit(m_cursor, m_anchor, QString(), EditKind::other);
        return;
    }
    TextPos to = m_cursor;
    const int length = m_buffer.lineLength(m_cursor.line);
    if (word) {
        to = wordEnd(m_cursor);
    } else if (m_cursor.column < length) {
        to.column += 1;
        const QStringView text = lineView(m_cursor.line);
        // Stepping one unit landed inside a surrogate pair, so the second half is included.
        if (to.column < length && text[to.column].isLowSurrogate()) {
            to.column += 1;
        }
    } else if (m_cursor.line + 1 < m_buffer.lineCount()) {
        to = TextPos{m_cursor.line + 1, 0};
    }
    if (to != m_cursor) {
        m_buffer.breakMerge();
        edit(m_cursor, to, QString(), EditKind::other);
    }
}

// Starts the new line with the indentation of the line where the selection begins, plus two blanks
// after an opening character. In YAML, Enter at the end of "  key:" inserts a break and four
// blanks.
void CodeEditorItem::insertNewline() {
    const TextPos from = std::min(m_cursor, m_anchor);
    const QStringView text = lineView(from.line);
    int indent = 0;
    // Counting stops at the cursor, so pressing Enter inside the indentation copies only the part
    // to its left.
    while (indent < from.column && (text[indent] == QLatin1Char(' ') || text[indent] == QLatin1Char('\t'))) {
        ++indent;
    }
    QString insert = m_buffer.newline() + text.left(indent).toString();
    // Trimming lets blanks after the colon or bracket pass unnoticed.
    const QStringView before = text.left(from.column).trimmed();
    const bool opens =
        (m_language == editor::Language::yaml && before.endsWith(QLatin1Char(':'))) ||
        ((m_language == editor::Language::javaScript || m_language == editor::Language::json) &&
         (before.endsWith(QLatin1Char('{')) || before.endsWith(QLatin1Char('[')) ||
          before.endsWith(QLatin1Char('('))));
    if (opens) {
        insert += QStringLiteral("  ");
    }
    m_buffer.breakMerge();
    edit(m_cursor, m_anchor, insert, EditKind::other);
}

void CodeEditorItem::indentSelection(bool outdent) {
    const TextPos from = std::min(m_cursor, m_anchor);
    const TextPos to = std::max(m_cursor, m_anchor);
    const int lastLine = (to.column == 0 && to.line > from.line) ? to.line - 1 : to.line;
    QStringList lines;
    for (int l = from.line; l <= lastLine; ++l) {
        QString line = m_buffer.line(l);
        if (outdent) {
            int strip = 0;
            // Removes at most two blanks and stops at a tab, so lines with less indentation lose
            // only what they have.
            while (strip < 2 && strip < line.size() && line[strip] == QLatin1Char(' ')) {
                ++strip;
            }
            line.remove(0, strip);
        } else if (m_buffer.lineLength(l) > 0) {
            line.prepend(QStringLiteral("  "));
        }
        lines.append(line);
    }
    const TextPos blockEnd{lastLine, int(m_buffer.line(lastLine).size())};
    // The carriage returns are part of the lines taken, so the block is replaced as raw text.
    m_buffer.breakMerge();
    const int countBefore = m_buffer.lineCount();
    // This path does not go through edit, which would put the cursor at the end of the insertion,
    // so it repeats edit's steps itself. It does not check m_readOnly; keyPressEvent turns
    // read-only items away before calling it.
    const TextPos cursorBefore = m_cursor;
    const TextPos anchorBefore = m_anchor;
    m_buffer.replace(TextPos{from.line, 0}, blockEnd, lines.join(QLatin1Char('\n')), EditKind::other,
                     cursorBefore, anchorBefore);
    afterChange(m_buffer.lastChange(), countBefore != m_buffer.lineCount());
    // Selects the whole block, so Tab or Shift+Tab can be pressed again on the same lines.
    setCursorInternal(TextPos{lastLine, m_buffer.lineLength(lastLine)}, TextPos{from.line, 0});
    updateModified();
    emit historyChanged();
    emit textEdited();
}

// ---------------------------------------------------------------- folds

void CodeEditorItem::toggleFold(int line) {
    if (line < 0 || line >= m_buffer.lineCount()) {
        return;
    }
    if (m_folds.isFolded(line)) {
        m_folds.unfold(line);
    } else {
        const auto last =
            editor::foldEnd(m_buffer, m_language, line, [this](int l) { return stateBefore(l); });
        // No end means that no region starts on this line, so a click in the fold column does
        // nothing.
        if (!last) {
            return;
        }
        m_folds.fold(line, *last);
        // The cursor never stays inside a hidden region.
        auto inside = [&](TextPos p) { return p.line > line && p.line <= *last; };
        // Either end inside the region drops the selection and puts the cursor at the end of the
        // header line, which stays shown.
        if (inside(m_cursor) || inside(m_anchor)) {
            const TextPos header{line, m_buffer.lineLength(line)};
            setCursorInternal(header, header);
        }
    }
    emit contentSizeChanged();
    // Folding shortens the content, so the old offset may now lie past its end.
    clampScroll();
    update();
}

// ---------------------------------------------------------------- find

void CodeEditorItem::setFindOpen(bool open) {
    if (open == m_findOpen) {
        return;
    }
    m_findOpen = open;
    emit findOpenChanged();
    if (open) {
        runSearch();
    } else {
        m_searchTimer.stop();
        // The term is kept, so opening the find bar again searches for it at once; only the
        // results and their marks go.
        m_matches.clear();
        m_matchIndex = -1;
        emit findResultChanged();
        update();
    }
}

void CodeEditorItem::setFindTerm(const QString& term) {
    if (term == m_findTerm) {
        return;
    }
    m_findTerm = term;
    emit findOptionsChanged();
    scheduleSearch();
}

void CodeEditorItem::setFindCaseSensitive(bool on) {
    if (on == m_findCase) {
        return;
    }
    m_findCase = on;
    emit findOptionsChanged();
    scheduleSearch();
}

void CodeEditorItem::setFindRegex(bool on) {
    if (on == m_findRegex) {
        return;
    }
    m_findRegex = on;
    emit findOptionsChanged();
    scheduleSearch();
}

void CodeEditorItem::setNoneText(const QString& text) {
    if (text != m_noneText) {
        m_noneText = text;
        // The text is what findResultText returns when there is no match, so the shown result may
        // change with it.
        emit findResultChanged();
    }
}

QString CodeEditorItem::findResultText() const {
    // The index counts from 0 and the shown number from 1: index 2 of 12 matches reads "3/12".
    if (m_matchIndex < 0 || m_matches.empty()) {
        return m_noneText;
    }
    return QStringLiteral("%1/%2").arg(m_matchIndex + 1).arg(m_matches.size());
}

void CodeEditorItem::scheduleSearch() {
    // With the find bar closed nothing is scheduled, though term and options are still stored by
    // their setters.
    if (m_findOpen) {
        m_searchTimer.start(int(timings().editorSearch.count()));
    }
}

void CodeEditorItem::refreshFind() {
    runSearch();
}

void CodeEditorItem::runSearch() {
    // A direct call makes a waiting search pointless, so the timer is stopped to avoid doing it
    // twice.
    m_searchTimer.stop();
    if (!m_findOpen || m_findTerm.isEmpty()) {
        m_matches.clear();
        m_matchIndex = -1;
    } else {
        m_matches = editor::findAll(m_buffer, m_findTerm, m_findCase, m_findRegex).matches;
        // Starts from the beginning of the selection, not its end, because a match selected by
        // goToMatch begins there.
        m_matchIndex = editor::matchAtOrAfter(m_matches, std::min(m_cursor, m_anchor));
    }
    emit findResultChanged();
    update();
}

// Makes a match current and selects it, which opens folds around it and scrolls to it. An index
// out of range is ignored.
void CodeEditorItem::goToMatch(int index) {
    if (index < 0 || index >= int(m_matches.size())) {
        return;
    }
    m_matchIndex = index;
    const editor::Match& m = m_matches[std::size_t(index)];
    select(m.line, m.column, m.line, m.column + m.length);
    emit findResultChanged();
}

void CodeEditorItem::findNext() {
    // A waiting timer means that text, term or options have changed since the last search, so the
    // search runs now and the step uses fresh matches.
    if (m_searchTimer.isActive()) {
        runSearch();
    }
    if (m_matches.empty()) {
        return;
    }
    // The counter already names the current match, so every press moves on from it (the first one
    // too: a press that only went to the shown match looked like nothing happened).
    goToMatch(m_matchIndex < 0 ? 0 : (m_matchIndex + 1) % int(m_matches.size()));
}

void CodeEditorItem::findPrevious() {
    if (m_searchTimer.isActive()) {
        runSearch();
    }
    if (m_matches.empty()) {
        return;
    }
    const int n = int(m_matches.size());
    // Adding n before the remainder keeps it from going negative: from the first of 3 matches, (0
    // - 1 + 3) % 3 = 2 is the last. Without a current match it behaves as if on the first.
    goToMatch((std::max(0, m_matchIndex) - 1 + n) % n);
}

// ---------------------------------------------------------------- selection menu

QStringList CodeEditorItem::menuItems() const {
    // The names double as commands for runMenuItem, which accepts only what this list holds at
    // that moment.
    QStringList items;
    const bool selection = hasSelection();
    if (selection) {
        items << QStringLiteral("copy");
    }
    if (!m_readOnly) {
        items << QStringLiteral("paste");
    }
    if (selection && !m_readOnly) {
        items << QStringLiteral("cut");
    }
    if (selection && !allSelected()) {
        items << QStringLiteral("selectAll");
    }
    return items;
}

void CodeEditorItem::showMenu(qreal x, qreal y) {
    m_menuAnchor = QPointF(x, y);
    // Read-only text without a selection has nothing to offer, so the menu stays hidden. The
    // signal is sent either way, since the anchor may have moved.
    m_menuVisible = !menuItems().isEmpty();
    emit menuChanged();
}

void CodeEditorItem::hideMenu() {
    if (m_menuVisible) {
        m_menuVisible = false;
        emit menuChanged();
    }
}

void CodeEditorItem::rebuildMenu() {
    if (!m_menuVisible) {
        return;
    }
    // Once shown, the menu goes as soon as there is nothing selected any more (or nothing to offer).
    if (!hasSelection() || menuItems().isEmpty()) {
        hideMenu();
        return;
    }
    emit menuChanged();
}

void CodeEditorItem::runMenuItem(const QString& name) {
    // Checked again because the selection or the read-only flag may differ from when the menu was
    // shown.
    if (!m_menuVisible || !menuItems().contains(name)) {
        return;
    }
    // Hidden first, so the selection changes made by the action do not refresh a menu that is on
    // its way out.
    hideMenu();
    if (name == QLatin1String("copy")) {
        copy();
    } else if (name == QLatin1String("paste")) {
        paste();
    } else if (name == QLatin1String("cut")) {
        cut();
    } else if (name == QLatin1String("selectAll")) {
        selectAll();
    }
}

// ---------------------------------------------------------------- input

void CodeEditorItem::restartBlink() {
    // Shows the cursor at once and restarts the interval, so it stays solid while typing or
    // moving. Without focus the timer is left alone.
    m_cursorOn = true;
    if (hasActiveFocus() && !m_readOnly) {
        m_blink.start();
    }
}

bool CodeEditorItem::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the editor handles itself are not taken by window shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // Control rules out a character unless Alt is held too, because AltGr arrives as Control
        // plus Alt on some platforms and types real characters. Accepting the override makes Qt
        // deliver the key as a normal key press.
        const bool printable = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                               !(mods & Qt::ControlModifier && !(mods & Qt::AltModifier));
        if (printable || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
            key->matches(QKeySequence::Paste) || key->matches(QKeySequence::SelectAll) ||
            key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            key->matches(QKeySequence::Find) || key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
            key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_Backspace ||
            key->key() == Qt::Key_Delete) {
            event->accept();
            return true;
        }
    }
    return QQuickPaintedItem::event(event);
}

// The order of the branches matters: standard shortcuts first, then movement, which also works in
// read-only text, then the read-only cut-off, and after it the keys that edit. Keys left unhandled
// are ignored so that parent items can use them.
void CodeEditorItem::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    // With Shift the anchor stays and the selection grows or shrinks; without it both ends move
    // together. Folds are opened before scrolling, since a hidden line has no row of its own.
    auto moveTo = [&](TextPos pos, bool keepPreferredX = false) {
        m_folds.reveal(pos.line);
        setCursorInternal(pos, shift ? m_anchor : pos, keepPreferredX);
        ensureVisible(pos);
    };
    if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo) || (ctrl && event->key() == Qt::Key_Y)) {
        redo();
    } else if (event->matches(QKeySequence::Find)) {
        emit findRequested();
    } else if (event->key() == Qt::Key_F3) {
        shift ? findPrevious() : findNext();
    } else if (event->key() == Qt::Key_Escape && m_menuVisible) {
        hideMenu();
    } else if (event->key() == Qt::Key_Left) {
        // A plain arrow key first collapses the selection to its near end instead of moving on
        // from the cursor.
        if (hasSelection() && !shift) {
            moveTo(std::min(m_cursor, m_anchor));
        } else if (ctrl) {
            moveTo(wordStart(m_cursor));
        } else if (m_cursor.column > 0) {
            TextPos p = m_cursor;
            p.column -= 1;
            const QStringView text = lineView(p.line);
            // Steps over both halves of a surrogate pair, so the cursor does not stop inside a
            // character.
            if (p.column > 0 && text[p.column].isLowSurrogate()) {
                p.column -= 1;
            }
            moveTo(p);
        } else {
            // Goes by shown lines, so the cursor passes over a folded region instead of opening
            // it.
            const int prev = m_folds.previousShownLine(m_cursor.line);
            if (prev >= 0) {
                moveTo(TextPos{prev, m_buffer.lineLength(prev)});
            }
        }
    } else if (event->key() == Qt::Key_Right) {
        if (hasSelection() && !shift) {
            moveTo(std::max(m_cursor, m_anchor));
        } else if (ctrl) {
            moveTo(wordEnd(m_cursor));
        } else if (m_cursor.column < m_buffer.lineLength(m_cursor.line)) {
            TextPos p = m_cursor;
            p.column += 1;
            const QStringView text = lineView(p.line);
            if (p.column < text.size() && text[p.column].isLowSurrogate()) {
                p.column += 1;
            }
            moveTo(p);
        } else {
            const int next = m_folds.nextShownLine(m_cursor.line, m_buffer.lineCount());
            if (next >= 0) {
                moveTo(TextPos{next, 0});
            }
        }
    } else if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        const TextPos p = moveVertically(m_cursor, event->key() == Qt::Key_Up ? -1 : 1);
        moveTo(p, true);
    } else if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        // One row less than a full page keeps a row of overlap: a height of 520 with rows of 26
        // moves 19 rows.
        const int rows = std::max(1, int(height() / m_lineHeight) - 1);
        const TextPos p = moveVertically(m_cursor, event->key() == Qt::Key_PageUp ? -rows : rows);
        // The view scrolls by the same distance as the cursor, which therefore keeps its place on
        // screen unless an end of the text is reached.
        setContentY(m_contentY + (event->key() == Qt::Key_PageUp ? -rows : rows) * m_lineHeight);
        moveTo(p, true);
    } else if (event->key() == Qt::Key_Home) {
        if (ctrl) {
            moveTo(TextPos{});
        } else {
            const QStringView text = lineView(m_cursor.line);
            int firstText = 0;
            while (firstText < text.size() && text[firstText].isSpace()) {
                ++firstText;
            }
            // Home goes to the first text of the line, and from there to column 0, so pressing it
            // again switches between the two.
            moveTo(TextPos{m_cursor.line, m_cursor.column == firstText ? 0 : firstText});
        }
    } else if (event->key() == Qt::Key_End) {
        moveTo(ctrl ? m_buffer.endPos() : TextPos{m_cursor.line, m_buffer.lineLength(m_cursor.line)});
    } else if (m_readOnly) {
        event->ignore();
        return;
    } else if (event->key() == Qt::Key_Backspace) {
        deleteBackward(ctrl);
    } else if (event->key() == Qt::Key_Delete) {
        deleteForward(ctrl);
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        insertNewline();
    } else if (event->key() == Qt::Key_Backtab || (event->key() == Qt::Key_Tab && shift)) {
        indentSelection(true);
    } else if (event->key() == Qt::Key_Tab && !ctrl) {
        if (hasSelection() && m_cursor.line != m_anchor.line) {
            indentSelection(false);
        } else {
            const int column = std::min(m_cursor, m_anchor).column;
            // Fills up to the next even column: one blank from column 3, two from column 4.
            insertText(QString(2 - column % 2, QLatin1Char(' ')));
        }
    } else if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
               !(ctrl && !(mods & Qt::AltModifier))) {
        insertText(event->text());
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

void CodeEditorItem::inputMethodEvent(QInputMethodEvent* event) {
    if (m_readOnly) {
        event->ignore();
        return;
    }
    const QString commit = event->commitString();
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        TextPos from = std::min(m_cursor, m_anchor);
        TextPos to = std::max(m_cursor, m_anchor);
        // The replacement range is given relative to the cursor: at column 8, start -3 and length
        // 3 replace columns 5 to 8. It is held within the line, and a selection takes precedence
        // over it.
        if (event->replacementLength() > 0 && from == to) {
            from.column = std::max(0, from.column + event->replacementStart());
            to.column = std::min(m_buffer.lineLength(to.line), from.column + event->replacementLength());
        }
        // Cleared before the edit, because edit lays out the line again and would otherwise place
        // the old unfinished text at the new cursor.
        m_preedit.clear();
        edit(from, to, m_buffer.normalizeBreaks(commit), EditKind::typing);
    }
    if (m_preedit != event->preeditString()) {
        m_preedit = event->preeditString();
        update();
    }
    event->accept();
}

QVariant CodeEditorItem::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Finding the rectangle may lay out a line and fill the caches, which const methods cannot do.
    auto* self = const_cast<CodeEditorItem*>(this);
    switch (query) {
    case Qt::ImEnabled:
        return !m_readOnly;
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
        const TextPos pos = query == Qt::ImCursorRectangle ? m_cursor : m_anchor;
        const QPointF p = self->positionToPoint(pos.line, pos.column);
        return QRectF(p.x(), p.y(), 1, m_lineHeight);
    }
    case Qt::ImFont:
        return m_font;
    // The surrounding text handed out below is the cursor's line alone, so the column is the right
    // offset into it.
    case Qt::ImCursorPosition:
        return m_cursor.column;
    case Qt::ImAnchorPosition:
        // An anchor on another line lies outside that text, so the answer is the same as for no
        // selection; the current selection is empty then too.
        return m_anchor.line == m_cursor.line ? m_anchor.column : m_cursor.column;
    case Qt::ImSurroundingText:
        return lineView(m_cursor.line).toString();
    case Qt::ImCurrentSelection:
        return m_anchor.line == m_cursor.line ? selectedText() : QString();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    default:
        return QQuickPaintedItem::inputMethodQuery(query);
    }
}

void CodeEditorItem::mousePressEvent(QMouseEvent* event) {
    forceActiveFocus(Qt::MouseFocusReason);
    const QPointF point = event->position();
    if (event->button() == Qt::RightButton) {
        const TextPos pos = hitTest(point);
        const TextPos from = std::min(m_cursor, m_anchor);
        const TextPos to = std::max(m_cursor, m_anchor);
        // A right click inside the selection keeps it, so the menu can act on it; elsewhere the
        // cursor moves there first.
        if (!(from <= pos && pos <= to && from != to)) {
            setCursorInternal(pos, pos);
        }
        showMenu(point.x(), point.y());
        event->accept();
        return;
    }
    hideMenu();
    const qreal gutter = gutterWidth();
    if (point.x() < gutter) {
        const int row = int(std::floor((point.y() + m_contentY) / m_lineHeight));
        const int line = m_folds.lineOfRow(std::max(0, row));
        // The right part of the gutter is the fold column and toggles folds; a click on the
        // numbers puts the cursor at the start of the line. Both return before clicks are counted.
        if (line < m_buffer.lineCount() && point.x() >= gutter - m_foldColumnWidth) {
            toggleFold(line);
        } else if (line < m_buffer.lineCount()) {
            setCursorInternal(TextPos{line, 0}, TextPos{line, 0});
        }
        event->accept();
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const bool quick = now - m_lastClickTime < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                       (point - m_lastClickPoint).manhattanLength() < 6;
    const TextPos pos = hitTest(point);
    // Qt sends the second press as a double-click event, which sets the count to 2; the third
    // arrives here as a normal press and must be close to it in time and place.
    if (quick && m_clickCount == 2) {
        // A third click selects the whole line.
        m_clickCount = 3;
        const int next = pos.line + 1;
        // Takes the line break along when there is a next line, so cutting removes the line
        // entirely.
        const TextPos end =
            next < m_buffer.lineCount() ? TextPos{next, 0} : TextPos{pos.line, m_buffer.lineLength(pos.line)};
        setCursorInternal(end, TextPos{pos.line, 0});
    } else {
        m_clickCount = 1;
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        setCursorInternal(pos, shift ? m_anchor : pos);
        m_dragging = true;
        m_dragPoint = point;
    }
    m_lastClickTime = now;
    m_lastClickPoint = point;
    event->accept();
}

void CodeEditorItem::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || event->position().x() < gutterWidth()) {
        event->accept();
        return;
    }
    const TextPos pos = hitTest(event->position());
    const QStringView text = lineView(pos.line);
    int start = pos.column;
    int end = pos.column;
    // Uses the character at the click, or the one before it at the end of a line. The run of that
    // class is then extended both ways, so a double click on blanks selects the blanks.
    const int cls = pos.column < text.size() ? charClass(text[pos.column])
                                             : (pos.column > 0 ? charClass(text[pos.column - 1]) : 0);
    while (start > 0 && charClass(text[start - 1]) == cls) {
        --start;
    }
    while (end < text.size() && charClass(text[end]) == cls) {
        ++end;
    }
    setCursorInternal(TextPos{pos.line, end}, TextPos{pos.line, start});
    m_clickCount = 2;
    m_lastClickTime = QDateTime::currentMSecsSinceEpoch();
    m_lastClickPoint = event->position();
    m_dragging = false;
    event->accept();
}

void CodeEditorItem::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        event->ignore();
        return;
    }
    m_dragPoint = event->position();
    const TextPos pos = hitTest(m_dragPoint);
    setCursorInternal(pos, m_anchor);
    ensureVisible(pos);
    // While the pointer rests outside the item no move events arrive, so a timer keeps scrolling
    // until it returns or the button is released.
    const bool outside = m_dragPoint.y() < 0 || m_dragPoint.y() > height();
    if (outside && !m_autoScroll.isActive()) {
        m_autoScroll.start();
    } else if (!outside) {
        m_autoScroll.stop();
    }
    event->accept();
}

void CodeEditorItem::autoScrollStep() {
    if (!m_dragging) {
        m_autoScroll.stop();
        return;
    }
    const qreal dy = m_dragPoint.y() < 0 ? m_dragPoint.y() : m_dragPoint.y() - height();
    // The further out the pointer, the faster the scrolling, up to four rows a step: with rows of
    // 26, a pointer 200 pixels below the item scrolls 104.
    setContentY(m_contentY + std::clamp(dy, -m_lineHeight * 4, m_lineHeight * 4));
    // The point is pulled back to the item's edge, so the selection ends at the row in view there
    // and not at one far outside.
    const TextPos pos = hitTest(QPointF(m_dragPoint.x(), std::clamp(m_dragPoint.y(), 0.0, height() - 1)));
    setCursorInternal(pos, m_anchor);
}

void CodeEditorItem::mouseReleaseEvent(QMouseEvent* event) {
    m_dragging = false;
    m_autoScroll.stop();
    event->accept();
}

void CodeEditorItem::hoverMoveEvent(QHoverEvent* event) {
    setCursor(event->position().x() < gutterWidth() ? Qt::ArrowCursor : Qt::IBeamCursor);
    QQuickPaintedItem::hoverMoveEvent(event);
}

void CodeEditorItem::wheelEvent(QWheelEvent* event) {
    // Touchpads and similar devices may give exact pixels, which are used as they are. Otherwise a
    // usual wheel notch of 120 units scrolls three rows, 78 pixels with rows of 26.
    QPointF delta = event->pixelDelta();
    if (delta.isNull()) {
        delta = QPointF(event->angleDelta()) / 120.0 * (3 * m_lineHeight);
    }
    // Shift turns a vertical wheel sideways, unless the event already brings a horizontal part.
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0) {
        delta = QPointF(delta.y(), 0);
    }
    setContentX(m_contentX - delta.x());
    setContentY(m_contentY - delta.y());
    event->accept();
}

void CodeEditorItem::focusInEvent(QFocusEvent* event) {
    restartBlink();
    update();
    QQuickPaintedItem::focusInEvent(event);
}

void CodeEditorItem::focusOutEvent(QFocusEvent* event) {
    m_blink.stop();
    // Unfinished input is discarded, not inserted, when the focus goes.
    if (!m_preedit.isEmpty()) {
        m_preedit.clear();
    }
    update();
    QQuickPaintedItem::focusOutEvent(event);
}

void CodeEditorItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A larger item lowers the greatest allowed offset, so the view may have to move back to avoid
    // empty space past the end.
    clampScroll();
    update();
}

} // namespace varnel::ui
