#include "ui/components/emoji_text.h"

#include <QPainter>
#include <QTextCharFormat>
#include <QVariantMap>

#include <cmath>
#include <limits>

#include "ui/components/emoji.h"

namespace varnel::ui {

EmojiTextItem::EmojiTextItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    relayout();
}

void EmojiTextItem::setText(const QString& t) {
    if (t == m_text)
        return;
    m_text = t;
    emit textChanged();
    relayout();
}

void EmojiTextItem::setFont(const QFont& f) {
    if (f == m_font)
        return;
    m_font = f;
    emit fontChanged();
    relayout();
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
    relayout();
}

void EmojiTextItem::setEmojiFamily(const QString& f) {
    if (f == m_emojiFamily)
        return;
    m_emojiFamily = f;
    relayout();
}

QVariantList EmojiTextItem::runs() const {
    QVariantList out;
    for (const TextRun& r : splitEmoji(m_text))
        out.append(QVariantMap{{QStringLiteral("text"), r.text}, {QStringLiteral("emoji"), r.emoji}});
    return out;
}

std::unique_ptr<QTextLayout> EmojiTextItem::makeLayout(double width, int* lines, double* height,
                                                       double* naturalWidth) const {
    auto layout = std::make_unique<QTextLayout>(m_text, m_font);
    QList<QTextLayout::FormatRange> formats;
    int pos = 0;
    for (const TextRun& r : splitEmoji(m_text)) {
        if (r.emoji) {
            QTextLayout::FormatRange range;
            range.start = pos;
            range.length = int(r.text.size());
            range.format.setFontFamilies({m_emojiFamily});
            formats.append(range);
        }
        pos += int(r.text.size());
    }
    layout->setFormats(formats);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(opt);
    layout->beginLayout();
    double y = 0, natural = 0;
    int count = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        natural = std::max(natural, line.naturalTextWidth());
        ++count;
        if (m_maxLines > 0 && count >= m_maxLines)
            break;
    }
    layout->endLayout();
    *lines = count;
    *height = y;
    *naturalWidth = natural;
    return layout;
}

void EmojiTextItem::relayout() {
    if (m_inRelayout)
        return;
    m_inRelayout = true;
    int lines = 0;
    double h = 0, natural = 0;
    // The natural (unwrapped) size first, then the layout at the width actually given.
    makeLayout(std::numeric_limits<double>::max() / 4, &lines, &h, &natural);
    setImplicitSize(std::ceil(natural), std::ceil(h));
    const double w = width() > 0 ? width() : std::numeric_limits<double>::max() / 4;
    m_layout = makeLayout(w, &lines, &h, &natural);
    if (lines != m_lineCount)
        m_lineCount = lines;
    m_inRelayout = false;
    emit layoutChanged();
    update();
}

void EmojiTextItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        relayout();
}

void EmojiTextItem::paint(QPainter* painter) {
    if (!m_layout)
        return;
    painter->setPen(m_color);
    painter->setClipRect(QRectF(0, 0, width(), height()));
    m_layout->draw(painter, QPointF(0, 0));
}

} // namespace varnel::ui
