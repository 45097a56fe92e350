#pragma once
// Geometry and timing rules of the overlays, kept out of QML so they are exact and testable: where an
// anchored popup goes, the size limits of a dialog's content, where a side sheet sits during its slide,
// and the weighted opacity sequences of the container transform.

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace varnel::ui {

// Tweens laid end to end over 0..1, each taking a share proportional to its weight.
class TweenSequence {
public:
    struct Item {
        double begin = 0;
        double end = 0;
        double weight = 1;
    };
    explicit TweenSequence(QList<Item> items) : m_items(std::move(items)) {}

    double value(double t) const;
    // The same tweens in the same order, with the weights in reverse order: the sequence a reverse run
    // plays so that it mirrors the forward run in time.
    TweenSequence flipped() const;
    const QList<Item>& items() const { return m_items; }

private:
    QList<Item> m_items;
};

// Places a popup of `popup` size whose top-right corner wants to sit at `offset`, inside `area`: it
// keeps 16 from the right and bottom edges and never passes the left or top edge. A popup too large
// for that range in one direction is pinned to the start edge (0) of that direction.
QPointF popupPosition(QPointF offset, QSizeF popup, QSizeF area);

class OverlayGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit OverlayGeometry(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static QPointF popupPosition(QPointF offset, QSizeF popup, QSizeF area) {
        return varnel::ui::popupPosition(offset, popup, area);
    }
    // The dialog content's width: the view width less 40, within 0..300.
    Q_INVOKABLE static double dialogContentWidth(double viewWidth);
    // The dialog content's height limit: the smaller of the view height less 40 and 500, never below 0.
    Q_INVOKABLE static double dialogContentMaxHeight(double viewHeight);
    // The side sheet's left edge at animation value v (already curved): just off the right edge at 0,
    // flush right at 1.
    Q_INVOKABLE static double sideSheetX(double areaWidth, double sheetWidth, double v) {
        return areaWidth - sheetWidth * v;
    }

    // Container transform: the open form's and the closed form's opacity and the colour's progress
    // from the closed to the open colour, at the route's linear value t; `flipped` for a reverse run
    // that was not interrupted.
    Q_INVOKABLE static double containerOpenOpacity(double t, bool flipped);
    Q_INVOKABLE static double containerClosedOpacity(double t, bool flipped);
    Q_INVOKABLE static double containerColorProgress(double t, bool flipped);
};

} // namespace varnel::ui
