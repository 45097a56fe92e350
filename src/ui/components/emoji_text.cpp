#include "ui/components/emoji_text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextCharFormat>
#include <QVariantMap>

#include <cmath>
#include <limits>

#include "ui/components/emoji.h"

namespace varnel::ui {

namespace {
constexpr double kUnbounded = std::numeric_limits<double>::max() / 4;
const QChar kEllipsis(0x2026);
} // namespace

EmojiTextItem::EmojiTextItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    textOrFontChanged();
}

EmojiTextItem::~EmojiTextItem() = default;

void EmojiTextItem::setText(const QString& t) {
    if (t == m_text)
        return;
    m_text = t;
    emit textChanged();
    textOrFontChanged();
}

void EmojiTextItem::setFont(const QFont& f) {
    if (f == m_font)
        return;
    m_font = f;
    emit fontChanged();
    textOrFontChanged();
}

void EmojiTextItem::setColor(const QColor& c) {
    if (c == m_color)
        return;
    m_color = c;
    emit colorChanged();
    update();
}

void EmojiTextItem::setMaximumLineCount(int n) {
    n = std::max(0, n);
    if (n == m_maxLines)
        return;
    m_maxLines = n;
    if (isComponentComplete())
        updateImplicitSize();
    shapeChanged();
}

void EmojiTextItem::setElide(Qt::TextElideMode mode) {
    mode = mode == Qt::ElideNone ? Qt::ElideNone : Qt::ElideRight;
    if (mode == m_elide)
        return;
    m_elide = mode;
    shapeChanged();
}

void EmojiTextItem::setEmojiFamily(const QString& f) {
    if (f == m_emojiFamily)
        return;
    m_emojiFamily = f;
    textOrFontChanged();
}

QVariantList EmojiTextItem::runs() const {
    QVariantList out;
    for (const TextRun& r : splitEmoji(m_text))
        out.append(QVariantMap{{QStringLiteral("text"), r.text}, {QStringLiteral("emoji"), r.emoji}});
    return out;
}

int EmojiTextItem::lineCount() const {
    ensureLayout();
    return m_lineCount;
}

bool EmojiTextItem::truncated() const {
    ensureLayout();
    return m_truncated;
}

QVariantList EmojiTextItem::drawnRuns() const {
    ensureLayout();
    QVariantList out;
    if (!m_drawn)
        return out;
    int pos = 0;
    for (const TextRun& r : splitEmoji(m_shown)) {
        const int length = int(r.text.size());
        QStringList families;
        qsizetype glyphs = 0;
        for (const QGlyphRun& run : m_drawn->glyphRuns(pos, length)) {
            const QString family = run.rawFont().familyName();
            if (!families.contains(family))
                families.append(family);
            glyphs += run.glyphIndexes().size();
        }
        out.append(QVariantMap{{QStringLiteral("text"), r.text},
                               {QStringLiteral("emoji"), r.emoji},
                               {QStringLiteral("families"), families},
                               {QStringLiteral("glyphs"), glyphs}});
        pos += length;
    }
    return out;
}

void EmojiTextItem::componentComplete() {
    QQuickPaintedItem::componentComplete();
    textOrFontChanged();
}

// The QML engine sets a new item's properties one by one; its text is laid out once they are all set.
void EmojiTextItem::textOrFontChanged() {
    m_dirty = true;
    if (!isComponentComplete())
        return;
    m_formats.clear();
    int pos = 0;
    for (const TextRun& r : splitEmoji(m_text)) {
        if (r.emoji) {
            QTextLayout::FormatRange range;
            range.start = pos;
            range.length = int(r.text.size());
            range.format.setFontFamilies({m_emojiFamily});
            m_formats.append(range);
        }
        pos += int(r.text.size());
    }
    layoutNatural();
    shapeChanged();
}

void EmojiTextItem::shapeChanged() {
    m_dirty = true;
    if (!isComponentComplete())
        return;
    polish();
    update();
    emit layoutChanged();
}

QList<QTextLayout::FormatRange> EmojiTextItem::formatsFor(int length) const {
    QList<QTextLayout::FormatRange> out;
    for (QTextLayout::FormatRange range : m_formats) {
        if (range.start >= length)
            break;
        range.length = std::min(range.length, length - range.start);
        out.append(range);
    }
    return out;
}

std::unique_ptr<QTextLayout> EmojiTextItem::layoutAt(const QString& text, double width, int maxLines,
                                                     int* lines, double* height, double* naturalWidth,
                                                     bool* more) const {
    auto layout = std::make_unique<QTextLayout>(text, m_font);
    layout->setFormats(formatsFor(int(text.size())));
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(opt);
    // Drawn after, again at each repaint: the shaping is kept.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    double y = 0, natural = 0;
    int count = 0, end = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        natural = std::max(natural, line.naturalTextWidth());
        end = line.textStart() + line.textLength();
        ++count;
        if (maxLines > 0 && count >= maxLines)
            break;
    }
    layout->endLayout();
    *lines = count;
    *height = y;
    *naturalWidth = natural;
    *more = end < text.size();
    return layout;
}

void EmojiTextItem::layoutNatural() {
    int lines = 0;
    double height = 0;
    bool more = false;
    // Every line of the text: only its own line breaks end one.
    m_natural = layoutAt(m_text, kUnbounded, 0, &lines, &height, &m_naturalWidth, &more);
    m_naturalLines = lines;
    updateImplicitSize();
}

// The natural width, and the height of the lines within the line limit.
void EmojiTextItem::updateImplicitSize() {
    double height = 0;
    for (int i = 0; i < m_naturalLines && (m_maxLines == 0 || i < m_maxLines); ++i)
        height += m_natural->lineAt(i).height();
    setImplicitSize(std::ceil(m_naturalWidth), std::ceil(height));
}

void EmojiTextItem::ensureLayout() const {
    if (!m_dirty)
        return;
    // Read by a binding while the engine still sets the item's properties: answered once it is done
    // (layoutChanged).
    if (!isComponentComplete() || !m_natural)
        return;
    m_dirty = false;
    const double w = width() > 0 ? width() : kUnbounded;
    m_shown = m_text;
    // Fits as it is: the unbounded layout is the one drawn (lines start at the left edge, whatever
    // their direction, as in any layout of this item).
    if (w + 0.01 >= m_naturalWidth && (m_maxLines == 0 || m_naturalLines <= m_maxLines)) {
        m_own.reset();
        m_drawn = m_natural.get();
        m_lineCount = m_naturalLines;
        m_truncated = false;
        return;
    }
    int lines = 0;
    double height = 0, natural = 0;
    bool more = false;
    m_own = layoutAt(m_text, w, m_maxLines, &lines, &height, &natural, &more);
    m_truncated = more;
    if (more && m_elide == Qt::ElideRight && lines > 0 && w < kUnbounded) {
        // The last line shown keeps what fits before an ellipsis: the rest of the text from that
        // line's start, on one line, gives where to cut (at a character boundary, so a joined emoji
        // is never split).
        const int lastStart = m_own->lineAt(lines - 1).textStart();
        QTextLayout rest(m_text.mid(lastStart), m_font);
        QList<QTextLayout::FormatRange> restFormats;
        for (QTextLayout::FormatRange range : m_formats) {
            if (range.start + range.length <= lastStart)
                continue;
            const int start = std::max(range.start, lastStart);
            range.length -= start - range.start;
            range.start = start - lastStart;
            restFormats.append(range);
        }
        rest.setFormats(restFormats);
        rest.beginLayout();
        QTextLine line = rest.createLine();
        line.setLineWidth(kUnbounded);
        rest.endLayout();
        const double room = w - QFontMetricsF(m_font).horizontalAdvance(kEllipsis);
        // Measured from where the text starts: its left end, or its right end when it runs from
        // right to left.
        const double origin = line.cursorToX(0);
        const bool leftToRight = origin <= line.cursorToX(line.textLength());
        auto widthTo = [&](int cut) { return std::abs(line.cursorToX(cut) - origin); };
        int cut = line.xToCursor(leftToRight ? origin + room : origin - room);
        while (cut > 0 && widthTo(cut) > room)
            cut = rest.previousCursorPosition(cut);
        // Mixed directions, or shaping across the cut, can still need a step back.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QString shown = m_text.left(lastStart + cut) + kEllipsis;
            bool over = false;
            auto candidate = layoutAt(shown, w, m_maxLines, &lines, &height, &natural, &over);
            if (!over || cut == 0 || attempt == 7) {
                m_own = std::move(candidate);
                break;
            }
            cut = rest.previousCursorPosition(cut);
        }
    }
    m_drawn = m_own.get();
    m_lineCount = lines;
    // What the lines hold: the text up to the end of the last line shown.
    const QTextLine last = lines > 0 ? m_own->lineAt(lines - 1) : QTextLine();
    m_shown = last.isValid() ? m_own->text().left(last.textStart() + last.textLength()) : QString();
}

void EmojiTextItem::updatePolish() {
    ensureLayout();
}

void EmojiTextItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        shapeChanged();
    else if (newGeometry.size() != oldGeometry.size())
        update();
}

void EmojiTextItem::paint(QPainter* painter) {
    // Laid out when the frame was prepared (updatePolish); the UI thread waits while this draws.
    ensureLayout();
    if (!m_drawn)
        return;
    painter->setPen(m_color);
    painter->setClipRect(QRectF(0, 0, width(), height()));
    m_drawn->draw(painter, QPointF(0, 0));
}

} // namespace varnel::ui
