#pragma once
// The line and donut charts as painted items. Both take a new series only as a new list object: the
// same array assigned again (even with changed contents) keeps the series drawn, as the callers hand a
// fresh list for every change. Transitions run on the shared animation clock.

#include <QColor>
#include <QJSValue>
#include <QLinearGradient>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "ui/components/animation_controller.h"
#include "ui/logic/charts.h"

namespace varnel::ui {

// Drawn as scene-graph triangles (the GPU does the antialiased strokes); with the software scene graph
// it falls back to painting an image.
class LineChart : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // An array of points, each {x, y} or [x, y].
    Q_PROPERTY(QJSValue points READ points WRITE setPoints NOTIFY pointsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
public:
    explicit LineChart(QQuickItem* parent = nullptr);
    QJSValue points() const { return m_points; }
    void setPoints(const QJSValue& points);
    QColor color() const { return m_color; }
    void setColor(const QColor& c);
    int duration() const { return m_controller.duration(); }
    void setDuration(int ms);
    double progress() const { return m_controller.value(); }

    // Takes a series from C++ (a new series every call).
    void setSeries(const std::vector<QPointF>& points);
    // What a frame draws, in item coordinates (for tests and measurements).
    Q_INVOKABLE QVariantList renderedPoints() const;
    // The triangles of the current frame: the fill strip, and the stroke band with its indices.
    void buildGeometry(std::vector<charts::ColoredVertex>& fill, std::vector<charts::ColoredVertex>& stroke,
                       std::vector<quint32>& indices) const;
    // The same frame painted (the software fallback).
    void paint(QPainter* painter);

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

signals:
    void pointsChanged();
    void colorChanged();
    void durationChanged();
    void progressChanged();

private:
    QJSValue m_points;
    QColor m_color = Qt::black;
    AnimationController m_controller;
    std::vector<QPointF> m_from, m_to;
    bool m_created = false;
    // The gradient cache of the fallback: made again only for another size or colour.
    QSizeF m_shaderSize;
    QColor m_shaderColor;
    QLinearGradient m_shader;
};

class DonutChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // An array of {value, color} (the chart's data; QQuickItem's own `data` holds its children).
    Q_PROPERTY(QJSValue entries READ entries WRITE setEntries NOTIFY entriesChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
public:
    explicit DonutChart(QQuickItem* parent = nullptr);
    QJSValue entries() const { return m_data; }
    void setEntries(const QJSValue& data);
    int duration() const { return m_controller.duration(); }
    void setDuration(int ms);
    double strokeWidth() const { return m_stroke; }
    void setStrokeWidth(double w);
    double progress() const { return m_controller.value(); }
    // How many arcs a frame at the current size and progress draws.
    Q_INVOKABLE int arcCount() const;
    // The weights drawn at the current progress (value + 1 each).
    Q_INVOKABLE QVariantList currentWeights() const;
    void paint(QPainter* painter) override;

signals:
    void entriesChanged();
    void durationChanged();
    void strokeWidthChanged();
    void progressChanged();

private:
    std::vector<charts::DonutEntry> interpolated() const;
    QJSValue m_data;
    AnimationController m_controller;
    std::vector<charts::DonutEntry> m_old, m_new;
    bool m_created = false;
    double m_stroke = 10;
    mutable std::optional<std::pair<double, std::vector<charts::DonutEntry>>> m_cache;
};

} // namespace varnel::ui
