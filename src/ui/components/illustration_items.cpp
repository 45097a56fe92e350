/*
 * One painted item shows a recoloured SVG, the other fills a rounded star. For the SVG, a new
 * asset name or a changed colour leads to rebuild(), which loads the recoloured text into the
 * renderer, sets the status and asks for a repaint; paint() then draws only what was loaded. Asset
 * texts sit in a cache shared by the items, so a colour change parses the SVG again without
 * rereading its file.
 */
#include "ui/components/illustration_items.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QUrl>

namespace varnel::ui {

ThemeAwareSvg::ThemeAwareSvg(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(200, 200);
    connect(this, &ThemeAwareSvg::colorsChanged, this, &ThemeAwareSvg::rebuild);
}

QString ThemeAwareSvg::assetText(const QString& name) {
    static QHash<QString, QString> cache;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    // QFile opens resources as ":/a.svg", so "qrc:/a.svg" loses its scheme here; the cache stays
    // keyed by the name as given.
    QString path = name;
    if (path.startsWith(QStringLiteral("qrc:")))
        path = QLatin1Char(':') + QUrl(path).path();
    else if (path.startsWith(QStringLiteral("file:")))
        path = QUrl(path).toLocalFile();
    QFile file(path);
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    // A failed read is not cached: an asset that appears later is picked up.
    if (!text.isEmpty())
        cache.insert(name, text);
    return text;
}

void ThemeAwareSvg::setAssetName(const QString& name) {
    if (name == m_asset)
        return;
    m_asset = name;
    emit assetNameChanged();
    rebuild();
}

QString ThemeAwareSvg::recoloredText() const {
    const QString text = assetText(m_asset);
    return text.isEmpty() ? QString()
                          : recolorSvg(text, {m_secondaryContainer, m_primary, m_surface, m_outlineVariant});
}

void ThemeAwareSvg::rebuild() {
    // Colours set before the asset end here, so they cause no Error status.
    if (m_asset.isEmpty())
        return;
    const QString text = recoloredText();
    const Status before = m_status;
    if (text.isEmpty() || !m_renderer.load(text.toUtf8())) {
        m_status = Error;
    } else {
        m_status = Ready;
        // Replaces the constructor's 200 by 200, which holds until a first load succeeds.
        setImplicitSize(m_renderer.defaultSize().width(), m_renderer.defaultSize().height());
    }
    if (m_status != before)
        emit statusChanged();
    // Needed even when the status stays Ready, since new colours change the picture alone.
    update();
}

void ThemeAwareSvg::paint(QPainter* painter) {
    if (m_status != Ready)
        return;
    m_renderer.render(painter, QRectF(0, 0, width(), height()));
}

EmptyStar::EmptyStar(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &EmptyStar::shapeChanged, this, [this] { update(); });
}

void EmptyStar::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    painter->drawPath(
        roundedStarPath(QSizeF(width(), height()), StarShape{m_points, m_innerRatio, m_pointRounding,
                                                             m_valleyRounding, m_starRotation, m_squash}));
}

} // namespace varnel::ui
