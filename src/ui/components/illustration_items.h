#pragma once
// The empty-state illustrations: an SVG asset recoloured to the current theme (its four placeholder
// colours replaced) drawn over a rounded star.

#include <QColor>
#include <QQuickPaintedItem>
#include <QSvgRenderer>
#include <QtQml/qqmlregistration.h>

#include "ui/logic/svg_recolor.h"

namespace varnel::ui {

class ThemeAwareSvg : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A resource path (":/assets/images/empty/proxy.svg"), a "qrc:" address or a file path.
    Q_PROPERTY(QString assetName READ assetName WRITE setAssetName NOTIFY assetNameChanged)
    Q_PROPERTY(QColor secondaryContainer MEMBER m_secondaryContainer NOTIFY colorsChanged)
    Q_PROPERTY(QColor primary MEMBER m_primary NOTIFY colorsChanged)
    Q_PROPERTY(QColor surface MEMBER m_surface NOTIFY colorsChanged)
    Q_PROPERTY(QColor outlineVariant MEMBER m_outlineVariant NOTIFY colorsChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
public:
    enum Status { Loading, Ready, Error };
    Q_ENUM(Status)

    explicit ThemeAwareSvg(QQuickItem* parent = nullptr);
    QString assetName() const { return m_asset; }
    void setAssetName(const QString& name);
    Status status() const { return m_status; }
    // The recoloured text, for tests.
    Q_INVOKABLE QString recoloredText() const;
    void paint(QPainter* painter) override;

    // The asset's text, read once per path; empty when it cannot be read.
    static QString assetText(const QString& path);

signals:
    void assetNameChanged();
    void colorsChanged();
    void statusChanged();

private:
    void rebuild();
    QString m_asset;
    QColor m_secondaryContainer, m_primary, m_surface, m_outlineVariant;
    Status m_status = Loading;
    QSvgRenderer m_renderer;
};

class EmptyStar : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY shapeChanged)
    Q_PROPERTY(int points MEMBER m_points NOTIFY shapeChanged)
    Q_PROPERTY(double innerRatio MEMBER m_innerRatio NOTIFY shapeChanged)
    Q_PROPERTY(double pointRounding MEMBER m_pointRounding NOTIFY shapeChanged)
    Q_PROPERTY(double valleyRounding MEMBER m_valleyRounding NOTIFY shapeChanged)
    Q_PROPERTY(double rotation MEMBER m_starRotation NOTIFY shapeChanged)
    Q_PROPERTY(double squash MEMBER m_squash NOTIFY shapeChanged)
public:
    explicit EmptyStar(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

signals:
    void shapeChanged();

private:
    QColor m_color = Qt::gray;
    int m_points = 5;
    double m_innerRatio = 0.5, m_pointRounding = 0, m_valleyRounding = 0, m_starRotation = 0, m_squash = 0;
};

} // namespace varnel::ui
