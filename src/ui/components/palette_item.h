#pragma once
// The colour palette: a hue ring around a saturation/value square. The picked colour goes into a
// ColorController that the caller owns; the palette reads it once when made and then draws from its
// own hue, saturation and value, so a colour written by someone else does not move the thumbs.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include "ui/logic/palette_geometry.h"

namespace varnel::ui {

// A shared colour that notifies only when set to a different colour.
class ColorController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit ColorController(QObject* parent = nullptr) : QObject(parent) {}
    QColor color() const { return m_color; }
    void setColor(const QColor& c) {
        if (c == m_color)
            return;
        m_color = c;
        emit colorChanged();
    }

signals:
    void colorChanged();

private:
    QColor m_color = Qt::white;
};

class Palette : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ColorPalette)
    Q_PROPERTY(
        varnel::ui::ColorController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(double hue READ hue NOTIFY pickChanged)
    Q_PROPERTY(double saturation READ saturation NOTIFY pickChanged)
    Q_PROPERTY(double value READ value NOTIFY pickChanged)
public:
    explicit Palette(QQuickItem* parent = nullptr);
    ColorController* controller() const { return m_controller; }
    void setController(ColorController* c);
    double hue() const { return m_hsv.hue; }
    double saturation() const { return m_hsv.saturation; }
    double value() const { return m_hsv.value; }
    void paint(QPainter* painter) override;

signals:
    void controllerChanged();
    void pickChanged();

protected:
    void componentComplete() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseUngrabEvent() override;

private:
    QPointF fromCentre(const QPointF& local) const;
    void handleChange();
    void readController();

    QPointer<ColorController> m_controller;
    palette::Hsv m_hsv;
    bool m_inSquare = false;
    bool m_onRing = false;
    bool m_read = false;
    QImage m_ring; // the ring depends on the size only
};

} // namespace varnel::ui
