#pragma once
// Items that paint what QML shapes cannot do simply: the rounded star of the loading indicator and an
// image decoded from inline base64 data.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace varnel::ui {

class StarItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double points READ points WRITE setPoints NOTIFY pointsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit StarItem(QQuickItem* parent = nullptr);
    double points() const { return m_points; }
    void setPoints(double p);
    QColor color() const { return m_color; }
    void setColor(const QColor& c);
    void paint(QPainter* painter) override;

    // The outline, exposed for tests: `points` tips (a fractional count adds a partial tip), valleys at
    // 0.8 of the radius, tips rounded by 0.5 and valleys by 0.1, squashed half-way to the box.
    static QPainterPath starPath(const QSizeF& size, double points);

signals:
    void pointsChanged();
    void colorChanged();

private:
    double m_points = 3;
    QColor m_color = Qt::black;
};

class InlineImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY sourceChanged)
public:
    explicit InlineImage(QQuickItem* parent = nullptr);
    QString source() const { return m_source; }
    void setSource(const QString& text);
    bool valid() const { return !m_image.isNull(); }
    void paint(QPainter* painter) override;

    // The bytes after the first "base64," up to the end of that line, decoded; empty when there is no
    // such part, it is empty, or it does not decode.
    Q_INVOKABLE static QByteArray base64Part(const QString& text);
    Q_INVOKABLE static bool hasBase64(const QString& text) { return !base64Part(text).isEmpty(); }

signals:
    void sourceChanged();

private:
    QString m_source;
    QImage m_image;
};

} // namespace varnel::ui

namespace varnel::ui {

// Text tests the components share.
class TextTools : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit TextTools(QObject* parent = nullptr) : QObject(parent) {}
    // True when the text after "base64," decodes to some bytes.
    Q_INVOKABLE bool hasBase64(const QString& text) const { return !InlineImage::base64Part(text).isEmpty(); }
    // Case-sensitive ".svg" ending.
    Q_INVOKABLE bool isSvg(const QString& text) const { return text.endsWith(QStringLiteral(".svg")); }
};

} // namespace varnel::ui
