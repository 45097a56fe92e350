#pragma once
// The reorder engine of the editable grid, for QML: slot order, measured tiles, the reorder step and
// the slide of every tile toward its place in the current order. Tiles bind their translation to
// translation(index) with `revision` as the dependency.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include "ui/logic/reorder_engine.h"

namespace varnel::ui {

class SuperGridEngine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY revisionChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(int dragIndex READ dragIndex NOTIFY revisionChanged)
    Q_PROPERTY(int targetIndex READ targetIndex NOTIFY revisionChanged)
    Q_PROPERTY(QPointF targetOffset READ targetOffset NOTIFY revisionChanged)
    Q_PROPERTY(QVariantList slotOrder READ slotOrder NOTIFY revisionChanged)
    Q_PROPERTY(bool measured READ measured NOTIFY revisionChanged)
public:
    explicit SuperGridEngine(QObject* parent = nullptr) : QObject(parent) {}

    double progress() const { return m_engine.progress(); }
    void setProgress(double t);
    int revision() const { return m_revision; }
    int dragIndex() const { return m_engine.dragIndex(); }
    int targetIndex() const { return m_engine.targetIndex(); }
    QPointF targetOffset() const { return m_engine.targetOffset(); }
    QVariantList slotOrder() const;
    bool measured() const { return m_engine.measured(); }

    Q_INVOKABLE void resetSlots(int n);
    Q_INVOKABLE void reset();
    Q_INVOKABLE void setSpacing(double mainAxisSpacing, double crossAxisSpacing);
    // Natural rectangles of the tiles (by tile index, without translations) and the grid's size.
    Q_INVOKABLE void measure(const QVariantList& rects, const QSizeF& container);
    Q_INVOKABLE void startDrag(int index);
    Q_INVOKABLE bool handleWill(int index);
    Q_INVOKABLE bool removeFromSlots(int index);
    Q_INVOKABLE void clearTranslations();
    Q_INVOKABLE QPointF translation(int index) const { return m_engine.translation(index); }
    Q_INVOKABLE QSizeF sizeOf(int index) const { return m_engine.sizeOf(index); }
    Q_INVOKABLE QPointF offsetOf(int index) const { return m_engine.offsetOf(index); }

signals:
    void revisionChanged();

private:
    void bump();
    ReorderEngine m_engine;
    int m_revision = 0;
};

} // namespace varnel::ui
