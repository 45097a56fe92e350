#pragma once
// Remote icons: a file cache of downloaded images keyed by their address, and the item that shows a
// cached image (a fresh file without any network access; a stale one at once, replaced when the new
// download is complete).

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QNetworkAccessManager>
#include <QUrl>
class QSvgRenderer;

namespace varnel::ui {

struct CachedFile {
    QString path;
    QDateTime validTill; // fresh until then
};

class ImageFileCache : public QObject {
    Q_OBJECT
public:
    // The process-wide cache, made on first use (files under the application's cache folder).
    static ImageFileCache* instance();

    explicit ImageFileCache(QObject* parent = nullptr);
    ~ImageFileCache() override;

    void setDirectory(const QString& dir) { m_dir = dir; }
    QString directory() const { return m_dir; }
    void setMaxAge(std::chrono::seconds age) { m_maxAge = age; }
    // Makes the network access of later downloads, with the cache as its parent. The application hands
    // in its own (its proxy rule) so that this library needs no knowledge of it; without one the cache
    // goes direct, never through a proxy of the environment.
    using NetworkAccessFactory = std::function<QNetworkAccessManager*(QObject* parent)>;
    void setNetworkAccessFactory(NetworkAccessFactory factory);
    // The network access the next download uses.
    QNetworkAccessManager* networkAccess();
    // Only http and https addresses are fetched: an icon address comes from profiles and providers,
    // and must not make the client read its own files or resources.
    static bool isFetchable(const QUrl& url);

    std::optional<CachedFile> lookup(const QString& key) const;
    // Fetches `url` and stores it under `key`; `done` gets the stored file, or none on failure (an
    // address that is not fetchable fails without any request). It is not called once `context` is
    // gone.
    void download(const QString& url, const QString& key, QObject* context,
                  std::function<void(std::optional<CachedFile>)> done);
    // Requests sent, and downloads ended (stored, failed or refused).
    int downloadCount() const { return m_downloads; }
    int finishedCount() const { return m_finished; }

private:
    QString fileFor(const QString& key) const;

    QString m_dir;
    std::chrono::seconds m_maxAge{std::chrono::hours(24 * 7)};
    NetworkAccessFactory m_factory;
    QPointer<QNetworkAccessManager> m_nam;
    int m_downloads = 0;
    int m_finished = 0;
};

class CachedImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Read once, when the item is created; a later address keeps the file found for the first one.
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QString file READ file NOTIFY readyChanged)
public:
    explicit CachedImage(QQuickItem* parent = nullptr);
    ~CachedImage() override;

    QString url() const { return m_url; }
    void setUrl(const QString& url);
    bool ready() const { return m_ready; }
    QString file() const { return m_file; }
    void paint(QPainter* painter) override;

signals:
    void urlChanged();
    void readyChanged();

protected:
    void componentComplete() override;

private:
    void start();
    void show(const QString& path);

    QString m_url;
    bool m_started = false;
    bool m_ready = false;
    QString m_file;
    QImage m_image;
    std::unique_ptr<QSvgRenderer> m_svg;
};

// The process-wide cache seen from QML (diagnostics and tests).
class ImageCacheControl : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ImageCache)
    QML_SINGLETON
public:
    explicit ImageCacheControl(QObject* parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE int downloadCount() const { return ImageFileCache::instance()->downloadCount(); }
    // Downloads that have ended, stored or failed.
    Q_INVOKABLE int finishedCount() const { return ImageFileCache::instance()->finishedCount(); }
    Q_INVOKABLE void useMaxAge(int seconds) {
        ImageFileCache::instance()->setMaxAge(std::chrono::seconds(seconds));
    }
};

} // namespace varnel::ui
