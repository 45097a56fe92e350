/*
 * Draws a line chart and a donut chart that blend from one series to the next. Each chart holds
 * the previous and the latest series, and its controller's value says how far the blend has come;
 * a change of that value asks for a new frame, computed by the functions in charts. The first
 * series fills both places, so there is nothing to blend until a second one comes. LineChart hands
 * its frame to the scene graph as triangles or, with the software renderer, as a painted image,
 * while DonutChart paints with QPainter.
 */
#include "ui/components/chart_items.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGVertexColorMaterial>

#include <cstring>

#include <cmath>
#include <numbers>

namespace varnel::ui {

namespace {

// Anything but an array gives an empty series. A point that lacks a coordinate gets NaN for it, as
// undefined converts to that.
std::vector<QPointF> readPoints(const QJSValue& list) {
    std::vector<QPointF> out;
    if (!list.isArray())
        return out;
    const int n = list.property(QStringLiteral("length")).toInt();
    out.reserve(size_t(std::max(0, n)));
    for (int i = 0; i < n; ++i) {
        const QJSValue p = list.property(quint32(i));
        if (p.isArray())
            out.emplace_back(p.property(0).toNumber(), p.property(1).toNumber());
        else
            out.emplace_back(p.property(QStringLiteral("x")).toNumber(),
                             p.property(QStringLiteral("y")).toNumber());
    }
    return out;
}

std::vector<charts::DonutEntry> readDonut(const QJSValue& list) {
    std::vector<charts::DonutEntry> out;
    if (!list.isArray())
        return out;
    const int n = list.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < n; ++i) {
        const QJSValue e = list.property(quint32(i));
        // Through QVariant both a QML color and a colour name in a string convert; an entry
        // without a colour gets an invalid QColor.
        const QColor color = e.property(QStringLiteral("color")).toVariant().value<QColor>();
        out.push_back(charts::donutEntry(e.property(QStringLiteral("value")).toNumber(), color));
    }
    return out;
}

// Identity, not equal contents. Values that are not objects never match, so assigning undefined
// twice sets an empty series twice.
bool sameObject(const QJSValue& a, const QJSValue& b) {
    return a.isObject() && b.isObject() && a.strictlyEquals(b);
}

} // namespace

LineChart::LineChart(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    m_controller.setDuration(0);
    connect(&m_controller, &AnimationController::valueChanged, this, [this] {
        emit progressChanged();
        update();
    });
}

void LineChart::setPoints(const QJSValue& points) {
    if (sameObject(points, m_points))
        return;
    m_points = points;
    setSeries(readPoints(points));
    emit pointsChanged();
}

// Series A, B and C in turn give the pairs (A, A), (A, B) and (B, C).
void LineChart::setSeries(const std::vector<QPointF>& points) {
    std::vector<QPointF> normalized = charts::normalize(points);
    if (!m_created) {
        m_created = true;
        m_from = normalized;
        m_to = std::move(normalized);
        m_controller.setValue(0);
        update();
        return;
    }
    // From the previous target, not from what is drawn: an interrupted transition jumps to its end.
    m_from = std::move(m_to);
    m_to = std::move(normalized);
    // Only after both series are in place: a handler of progressChanged may read renderedPoints()
    // during this call and must find the new pair.
    m_controller.setValue(0);
    m_controller.forward();
    update();
}

void LineChart::setColor(const QColor& c) {
    if (c == m_color)
        return;
    m_color = c;
    update();
    emit colorChanged();
}

void LineChart::setDuration(int ms) {
    if (ms == m_controller.duration())
        return;
    m_controller.setDuration(ms);
    emit durationChanged();
}

// The blended points themselves, before linePolyline makes the drawn line of them. Normalised y
// points up and item y down, hence 1 - y: in an item 200 wide, (0.5, 1) lands at (100, 0).
QVariantList LineChart::renderedPoints() const {
    QVariantList out;
    const double t = m_to.empty() ? 0 : m_controller.value();
    for (const QPointF& p : charts::interpolate(m_from, m_to, t))
        out.append(QPointF(p.x() * width(), (1 - p.y()) * height() * charts::kLineDrawShare));
    return out;
}

// The outputs are cleared first, so an empty series leaves them empty. The line keeps to
// kLineDrawShare of the height, while the fill is given the full height.
void LineChart::buildGeometry(std::vector<charts::ColoredVertex>& fill,
                              std::vector<charts::ColoredVertex>& stroke,
                              std::vector<quint32>& indices) const {
    fill.clear();
    stroke.clear();
    indices.clear();
    if (m_to.empty())
        return;
    const double w = width(), h = height();
    const auto points = charts::interpolate(m_from, m_to, m_controller.value());
    const std::vector<QPointF> line = charts::linePolyline(points, w, h * charts::kLineDrawShare);
    charts::fillStrip(line, h, m_color, fill);
    charts::strokeBand(line, 2, m_color, stroke, indices);
}

// Qt holds the GUI thread during this call, so the members are read without a lock. A node
// returned in place of the old one must replace it fully, so the old one is deleted here.
QSGNode* LineChart::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    QQuickWindow* win = window();
    const bool software = win && win->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    if (software) {
        // No custom geometry there: paint an image of the frame instead.
        auto* node = dynamic_cast<QSGImageNode*>(old);
        if (!node) {
            delete old;
            node = win->createImageNode();
            // Each frame brings a new texture; owning it makes the node delete the previous one
            // when the next is set.
            node->setOwnsTexture(true);
        }
        const double dpr = win->effectiveDevicePixelRatio();
        // Sized in device pixels: 200 x 100 at a ratio of 2 gives 400 x 200, and the ratio set on
        // the image lets paint() keep to item coordinates. The minimum of 1 x 1 is there because a
        // QImage of size 0 is null and cannot be painted on.
        QImage image((QSizeF(width(), height()) * dpr).toSize().expandedTo(QSize(1, 1)),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            // The block ends the painter before the image is made into a texture.
            QPainter p(&image);
            paint(&p);
        }
        node->setTexture(win->createTextureFromImage(image));
        node->setRect(QRectF(0, 0, width(), height()));
        return node;
    }
    QSGNode* root = old;
    if (!root || dynamic_cast<QSGImageNode*>(root)) {
        delete root;
        root = new QSGNode;
        // The fill comes first and the stroke last: that is the drawing order, and the casts of
        // firstChild() and lastChild() below count on it. The stroke's index type is 32 bits wide
        // to match the quint32 indices copied into it; the default is 16.
        for (int i = 0; i < 2; ++i) {
            auto* n = new QSGGeometryNode;
            auto* g = i == 0 ? new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0)
                             : new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0,
                                               QSGGeometry::UnsignedIntType);
            g->setDrawingMode(i == 0 ? QSGGeometry::DrawTriangleStrip : QSGGeometry::DrawTriangles);
            n->setGeometry(g);
            n->setMaterial(new QSGVertexColorMaterial);
            // With these flags, deleting a node frees its geometry and material too.
            n->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
            root->appendChildNode(n);
        }
    }
    std::vector<charts::ColoredVertex> fill, stroke;
    std::vector<quint32> indices;
    buildGeometry(fill, stroke, indices);
    auto* fillNode = static_cast<QSGGeometryNode*>(root->firstChild());
    auto* strokeNode = static_cast<QSGGeometryNode*>(root->lastChild());
    QSGGeometry* fg = fillNode->geometry();
    // Allocated anew each time, as the number of vertices may differ between frames; an empty
    // series allocates none and draws nothing.
    fg->allocate(int(fill.size()));
    // The vertices are copied byte for byte, so ColoredVertex has to keep the layout of
    // ColoredPoint2D: two floats, then four colour bytes.
    static_assert(sizeof(charts::ColoredVertex) == sizeof(QSGGeometry::ColoredPoint2D));
    std::memcpy(fg->vertexData(), fill.data(), fill.size() * sizeof(charts::ColoredVertex));
    // Without the mark the renderer would go on drawing the vertices it already has.
    fillNode->markDirty(QSGNode::DirtyGeometry);
    QSGGeometry* sg = strokeNode->geometry();
    sg->allocate(int(stroke.size()), int(indices.size()));
    std::memcpy(sg->vertexData(), stroke.data(), stroke.size() * sizeof(charts::ColoredVertex));
    std::memcpy(sg->indexData(), indices.data(), indices.size() * sizeof(quint32));
    strokeNode->markDirty(QSGNode::DirtyGeometry);
    return root;
}

void LineChart::paint(QPainter* painter) {
    if (m_to.empty())
        return;
    const double w = width(), h = height();
    const auto points = charts::interpolate(m_from, m_to, m_controller.value());
    // A polyline of the smoothed line: the same shape to within a fraction of a pixel, at a small part
    // of the cost of stroking hundreds of curves.
    const std::vector<QPointF> line = charts::linePolyline(points, w, h * charts::kLineDrawShare);
    // The line plus two corners below the item, the right one first, so that a line running left
    // to right closes without crossing itself.
    QPolygonF fill(qsizetype(line.size() + 2));
    std::copy(line.begin(), line.end(), fill.begin());
    fill[qsizetype(line.size())] = QPointF(w, h + charts::kFillOverhang);
    fill[qsizetype(line.size() + 1)] = QPointF(0, h + charts::kFillOverhang);
    // A default QSizeF is (-1, -1), so the first paint always builds the gradient. The two alphas
    // replace the colour's own: 97 of 255 is about 38 % at the top, 15 about 6 % at the bottom.
    if (m_shaderSize != QSizeF(w, h) || m_shaderColor != m_color) {
        m_shader = QLinearGradient(QPointF(w / 2, 0), QPointF(w / 2, h + charts::kFillOverhang));
        QColor top = m_color, bottom = m_color;
        top.setAlpha(97);
        bottom.setAlpha(15);
        m_shader.setColorAt(0, top);
        m_shader.setColorAt(1, bottom);
        m_shaderSize = QSizeF(w, h);
        m_shaderColor = m_color;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    // No pen for the fill, or its sides and bottom edge would be outlined too; the line is stroked
    // afterwards, on top.
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_shader);
    painter->drawPolygon(fill);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(m_color, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter->drawPolyline(line.data(), int(line.size()));
}

DonutChart::DonutChart(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    m_controller.setDuration(0);
    connect(&m_controller, &AnimationController::valueChanged, this, [this] {
        emit progressChanged();
        update();
    });
}

void DonutChart::setEntries(const QJSValue& data) {
    if (sameObject(data, m_data))
        return;
    m_data = data;
    std::vector<charts::DonutEntry> entries = readDonut(data);
    // The cache knows only the progress it was made for. Kept, it would return the old list if the
    // new one started at that same progress.
    m_cache.reset();
    if (!m_created) {
        m_created = true;
        m_old = entries;
        m_new = std::move(entries);
        m_controller.setValue(0);
    } else {
        // From the previous list, not from the proportions drawn now.
        m_old = std::move(m_new);
        m_new = std::move(entries);
        m_controller.setValue(0);
        m_controller.forward();
    }
    update();
    emit entriesChanged();
}

void DonutChart::setDuration(int ms) {
    if (ms == m_controller.duration())
        return;
    m_controller.setDuration(ms);
    emit durationChanged();
}

void DonutChart::setStrokeWidth(double w) {
    if (w == m_stroke)
        return;
    m_stroke = w;
    update();
    emit strokeWidthChanged();
}

// Painting, arcCount() and currentWeights() at the same progress share one blended list. Size and
// stroke width are not part of it, as they enter only in donutGeometry, so changing them leaves
// the cache valid.
std::vector<charts::DonutEntry> DonutChart::interpolated() const {
    const double t = m_controller.value();
    if (m_cache && m_cache->first == t)
        return m_cache->second;
    auto list = charts::interpolateDonut(m_old, m_new, t);
    m_cache = std::make_pair(t, list);
    return list;
}

QVariantList DonutChart::currentWeights() const {
    QVariantList out;
    for (const auto& e : interpolated())
        out.append(e.weight);
    return out;
}

// Goes through the same geometry as paint(), so the count is that of the arcs drawn.
int DonutChart::arcCount() const {
    return int(charts::donutGeometry(interpolated(), QSizeF(width(), height()), m_stroke).arcs.size());
}

void DonutChart::paint(QPainter* painter) {
    const charts::DonutGeometry g =
        charts::donutGeometry(interpolated(), QSizeF(width(), height()), m_stroke);
    if (g.arcs.empty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // drawArc takes the square around the circle: centre (50, 50) and diameter 80 give the corner
    // (10, 10) and sides of 80. The pen is centred on that circle, half its width to each side.
    const QRectF circle(g.centre.x() - g.diameter / 2, g.centre.y() - g.diameter / 2, g.diameter, g.diameter);
    for (const charts::DonutArc& arc : g.arcs) {
        QPen pen(arc.color, g.stroke);
        // Round caps reach half the stroke width past both ends of an arc, and where arcs overlap
        // the later one lies on top.
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        // QPainter counts sixteenths of a degree, counter-clockwise; the chart's angles go clockwise.
        const int start = int(std::lround(-arc.start * 180 / std::numbers::pi * 16));
        // Negated for the direction: a clockwise quarter, pi / 2, becomes -90 degrees, or -1440.
        const int span = int(std::lround(-arc.sweep * 180 / std::numbers::pi * 16));
        painter->drawArc(circle, start, span);
    }
}

} // namespace varnel::ui
