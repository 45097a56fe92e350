#pragma once
// Shapes QML's Rectangle cannot draw in Qt 6.4: continuous-corner (superellipse) boxes with a radius per
// corner, the outline of our outlined text field with its gap for the floating label, and a soft
// elevation shadow.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace varnel::ui {

// The outline of a continuous-corner rectangle: each corner eases into its edges over a little more
// than its radius instead of meeting them with a circular arc. Radii are held to half the shorter side.
QPainterPath continuousRect(const QRectF& r, double tl, double tr, double br, double bl);

class SuperellipseBox : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Setting `radius` sets all four corners.
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(double topLeftRadius READ topLeftRadius WRITE setTl NOTIFY shapeChanged)
    Q_PROPERTY(double topRightRadius READ topRightRadius WRITE setTr NOTIFY shapeChanged)
    Q_PROPERTY(double bottomRightRadius READ bottomRightRadius WRITE setBr NOTIFY shapeChanged)
    Q_PROPERTY(double bottomLeftRadius READ bottomLeftRadius WRITE setBl NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY shapeChanged)
    Q_PROPERTY(double borderWidth READ borderWidth WRITE setBorderWidth NOTIFY shapeChanged)
public:
    explicit SuperellipseBox(QQuickItem* parent = nullptr);
    double radius() const { return m_tl; }
    double topLeftRadius() const { return m_tl; }
    double topRightRadius() const { return m_tr; }
    double bottomRightRadius() const { return m_br; }
    double bottomLeftRadius() const { return m_bl; }
    QColor color() const { return m_color; }
    QColor borderColor() const { return m_borderColor; }
    double borderWidth() const { return m_borderWidth; }
    void setRadius(double r);
    void setTl(double r);
    void setTr(double r);
    void setBr(double r);
    void setBl(double r);
    void setColor(const QColor& c);
    void setBorderColor(const QColor& c);
    void setBorderWidth(double w);
    void paint(QPainter* painter) override;
    // True when the point (item coordinates) lies inside the shape.
    Q_INVOKABLE bool inside(double x, double y) const;

signals:
    void shapeChanged();

private:
    void set(double& field, double v);
    double m_tl = 0, m_tr = 0, m_br = 0, m_bl = 0;
    QColor m_color = Qt::transparent;
    QColor m_borderColor = Qt::transparent;
    double m_borderWidth = 0;
};

// A rounded outline with a gap in its top edge (for a floating label sitting on the line).
class OutlineBox : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY shapeChanged)
    Q_PROPERTY(double gapStart READ gapStart WRITE setGapStart NOTIFY shapeChanged)
    Q_PROPERTY(double gapWidth READ gapWidth WRITE setGapWidth NOTIFY shapeChanged)
public:
    explicit OutlineBox(QQuickItem* parent = nullptr);
    double radius() const { return m_radius; }
    QColor color() const { return m_color; }
    double lineWidth() const { return m_lineWidth; }
    double gapStart() const { return m_gapStart; }
    double gapWidth() const { return m_gapWidth; }
    void setRadius(double r);
    void setColor(const QColor& c);
    void setLineWidth(double w);
    void setGapStart(double x);
    void setGapWidth(double w);
    void paint(QPainter* painter) override;

signals:
    void shapeChanged();

private:
    double m_radius = 4;
    QColor m_color = Qt::black;
    double m_lineWidth = 1;
    double m_gapStart = 0;
    double m_gapWidth = 0;
};

// A soft shadow under a continuous-corner box of this item's size less `margin` on every side. The
// blurred image is made once per size, radius and colour.
class ElevationShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY shapeChanged)
    Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY shapeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
public:
    explicit ElevationShadow(QQuickItem* parent = nullptr);
    double radius() const { return m_radius; }
    double blur() const { return m_blur; }
    QColor color() const { return m_color; }
    void setRadius(double r);
    void setBlur(double b);
    void setColor(const QColor& c);
    void paint(QPainter* painter) override;

signals:
    void shapeChanged();

private:
    double m_radius = 14;
    double m_blur = 12;
    QColor m_color = QColor(0, 0, 0, 60);
    QImage m_cache;
    QSize m_cacheSize;
};

} // namespace varnel::ui
