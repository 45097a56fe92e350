#pragma once
// EmojiText: a text drawn in one style, except that every emoji sequence is drawn in the colour-emoji
// family. Laid out with QTextLayout so that each run can carry its own family (styled text cannot).
// The text is always plain: a name that looks like markup is drawn as it stands.
//
// Views show hundreds of these (proxy cards, tabs), so the item lays its text out as few times as it
// can: not before the QML engine has set all its properties, once at unbounded width for its implicit
// size, and that same layout is drawn when it fits the width given; a narrower width, a line limit or
// an elision adds one more layout, made when the next frame is prepared or when lineCount/truncated
// is read.

#include <QColor>
#include <QFont>
#include <QList>
#include <QQuickPaintedItem>
#include <QTextLayout>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <memory>

#include "theme/fonts.h"

namespace varnel::ui {

class EmojiTextItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(EmojiText)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int maximumLineCount READ maximumLineCount WRITE setMaximumLineCount NOTIFY layoutChanged)
    // Qt.ElideNone (the default) or Qt.ElideRight: the last line shown ends in an ellipsis when the
    // text goes on past it.
    Q_PROPERTY(Qt::TextElideMode elide READ elide WRITE setElide NOTIFY layoutChanged)
    Q_PROPERTY(QString emojiFamily READ emojiFamily WRITE setEmojiFamily NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList runs READ runs NOTIFY textChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY layoutChanged)
    // Some of the text is not shown (past the line limit).
    Q_PROPERTY(bool truncated READ truncated NOTIFY layoutChanged)
public:
    explicit EmojiTextItem(QQuickItem* parent = nullptr);
    ~EmojiTextItem() override;

    QString text() const { return m_text; }
    void setText(const QString& t);
    QFont font() const { return m_font; }
    void setFont(const QFont& f);
    QColor color() const { return m_color; }
    void setColor(const QColor& c);
    int maximumLineCount() const { return m_maxLines; }
    void setMaximumLineCount(int n);
    Qt::TextElideMode elide() const { return m_elide; }
    void setElide(Qt::TextElideMode mode);
    QString emojiFamily() const { return m_emojiFamily; }
    void setEmojiFamily(const QString& f);
    QVariantList runs() const;
    int lineCount() const;
    bool truncated() const;

    // What the layout drawn gives each run of the text shown: [{text, emoji, families, glyphs}], the
    // families of the fonts its glyphs come from and how many glyphs it takes (a flag, a keycap or a
    // joined sequence that the emoji font draws whole is one glyph).
    Q_INVOKABLE QVariantList drawnRuns() const;

    void paint(QPainter* painter) override;

signals:
    void textChanged();
    void fontChanged();
    void colorChanged();
    void layoutChanged();

protected:
    void componentComplete() override;
    void updatePolish() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void textOrFontChanged();
    void shapeChanged();
    void layoutNatural();
    void ensureLayout() const;
    void updateImplicitSize();
    std::unique_ptr<QTextLayout> layoutAt(const QString& text, double width, int maxLines, int* lines,
                                          double* height, double* naturalWidth, bool* more) const;
    QList<QTextLayout::FormatRange> formatsFor(int length) const;

    QString m_text;
    QFont m_font;
    QColor m_color = Qt::black;
    int m_maxLines = 0; // 0: no limit
    Qt::TextElideMode m_elide = Qt::ElideNone;
    QString m_emojiFamily = theme::kEmojiFamily;

    // The emoji ranges of m_text (UTF-16 positions), in the emoji family.
    QList<QTextLayout::FormatRange> m_formats;
    // The text at unbounded width: the implicit size, and what is drawn when it fits.
    std::unique_ptr<QTextLayout> m_natural;
    double m_naturalWidth = 0;
    int m_naturalLines = 0;
    // The layout drawn: the natural one, or one of its own for the width, line limit and elision.
    mutable std::unique_ptr<QTextLayout> m_own;
    mutable const QTextLayout* m_drawn = nullptr;
    mutable QString m_shown; // the text laid out (up to the last line shown, with its ellipsis)
    mutable int m_lineCount = 0;
    mutable bool m_truncated = false;
    mutable bool m_dirty = true;
};

} // namespace varnel::ui
