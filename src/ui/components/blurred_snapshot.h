#pragma once
// BlurredSnapshot: the theme's blur (Theme.commonFilter: sigma 5, mirrored edges) of a picture of
// another item, for the backdrop of dialogs and sheets. The picture is taken when the item is complete,
// when the source, the size or the theme's colours change and on refresh(); after a change of size,
// pictures follow on the frames after it until the source rests (a layout may follow its size a frame
// or two later). The blur runs off the UI thread.

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace varnel::ui {

class BlurredSnapshot : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(double sigmaX READ sigmaX WRITE setSigmaX NOTIFY filterChanged)
    Q_PROPERTY(double sigmaY READ sigmaY WRITE setSigmaY NOTIFY filterChanged)
    // A vertical fade of the blurred picture, as fractions of its height: transparent above maskStart,
    // opaque below maskEnd, linear between. Equal values (the default 0, 0) leave it opaque.
    Q_PROPERTY(double maskStart READ maskStart WRITE setMaskStart NOTIFY filterChanged)
    Q_PROPERTY(double maskEnd READ maskEnd WRITE setMaskEnd NOTIFY filterChanged)
    // Corner radius of the shown picture (0: square): a blurred rounded source spreads into its
    // corners, which this cuts away again.
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY filterChanged)
    // True once a blurred picture is shown.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    explicit BlurredSnapshot(QQuickItem* parent = nullptr);
    ~BlurredSnapshot() override;

    QQuickItem* source() const { return m_source; }
    void setSource(QQuickItem* source);
    double sigmaX() const { return m_sigmaX; }
    void setSigmaX(double v);
    double sigmaY() const { return m_sigmaY; }
    void setSigmaY(double v);
    double maskStart() const { return m_maskStart; }
    void setMaskStart(double v);
    double maskEnd() const { return m_maskEnd; }
    void setMaskEnd(double v);
    double radius() const { return m_radius; }
    void setRadius(double v);
    bool ready() const { return m_ready; }

    // The vertical fade on a premultiplied picture (exposed for tests).
    static void applyVerticalMask(QImage& image, double start, double end);

    // Takes a new picture of the source and blurs it.
    Q_INVOKABLE void refresh();
    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void filterChanged();
    void readyChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& next, const QRectF& old) override;

private:
    // Takes a picture for the current request; `follow` more pictures come after it while the source
    // still changes from one to the next.
    void takePicture();
    void accept(QImage image, quint64 generation, quint64 picture);

    QPointer<QQuickItem> m_source;
    double m_sigmaX;
    double m_sigmaY;
    double m_maskStart = 0;
    double m_maskEnd = 0;
    double m_radius = 0;
    bool m_ready = false;
    QImage m_image;
    QSharedPointer<QQuickItemGrabResult> m_grab;
    // Only the latest request's result is shown, and within it only a picture newer than the shown one.
    quint64 m_generation = 0;
    quint64 m_pictures = 0;
    quint64 m_shownPicture = 0;
    // While pictures follow a change of size: the last one taken, unblurred, how many more may come
    // and for how many pictures in a row the source has not changed.
    QImage m_lastPicture;
    int m_follow = 0;
    int m_restingFor = 0;
};

} // namespace varnel::ui
