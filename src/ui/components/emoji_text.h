#pragma once
// EmojiText: a text drawn in one style, except that every emoji sequence is drawn in the colour-emoji
// family. Laid out with QTextLayout so that each run can carry its own family (styled text cannot).

#include <QColor>
#include <QFont>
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
    Q_PROPERTY(QString emojiFamily READ emojiFamily WRITE setEmojiFamily NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList runs READ runs NOTIFY textChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY layoutChanged)
public:
    explicit EmojiTextItem(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& t);
    QFont font() const { return m_font; }
    void setFont(const QFont& f);
    QColor color() const { return m_color; }
    void setColor(const QColor& c);
    int maximumLineCount() const { return m_maxLines; }
    void setMaximumLineCount(int n);
    QString emojiFamily() const { return m_emojiFamily; }
    void setEmojiFamily(const QString& f);
    QVariantList runs() const;
    int lineCount() const { return m_lineCount; }

    void paint(QPainter* painter) override;

signals:
    void textChanged();
    void fontChanged();
    void colorChanged();
    void layoutChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void relayout();
    std::unique_ptr<QTextLayout> makeLayout(double width, int* lines, double* height,
                                            double* naturalWidth) const;

    QString m_text;
    QFont m_font;
    QColor m_color = Qt::black;
    int m_maxLines = 0; // 0: no limit
    QString m_emojiFamily = theme::kEmojiFamily;
    std::unique_ptr<QTextLayout> m_layout;
    int m_lineCount = 0;
    bool m_inRelayout = false;
};

} // namespace varnel::ui
