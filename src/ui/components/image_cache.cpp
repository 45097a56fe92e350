/*
 * Fetches remote images into files and paints them. An item starts once, when it is complete and
 * has an address: it asks the cache for a stored file, shows it if there is one, and starts a
 * download when the file is absent or too old. The cache runs the request on the event loop, hands
 * the write to the file writer and then calls the item back with the path, which the item decodes
 * again. Freshness rests on the file's modification time alone, so no index is kept.
 */
#include "ui/components/image_cache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgRenderer>

#include "common/file.h"
#include "common/ordered_file_writer.h"

namespace varnel::ui {

// Built on the first call with its folder already set, so no caller sees it without one; it has no
// parent and is not deleted here.
ImageFileCache* ImageFileCache::instance() {
    static ImageFileCache* cache = [] {
        auto* c = new ImageFileCache();
        c->setDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                        QStringLiteral("/images"));
        return c;
    }();
    return cache;
}

ImageFileCache::ImageFileCache(QObject* parent) : QObject(parent) {}
ImageFileCache::~ImageFileCache() = default;

QString ImageFileCache::fileFor(const QString& key) const {
    // Named by a digest of the address: the address itself may hold anything.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex();
    // The name carries no suffix, so a reader has to learn the format from the address or the
    // content.
    return m_dir + QLatin1Char('/') + QString::fromLatin1(digest);
}

// A stale file is returned too; the caller compares validTill with the clock. With a maximum age
// of seven days, a file written eight days ago comes back with a validTill of yesterday.
std::optional<CachedFile> ImageFileCache::lookup(const QString& key) const {
    const QFileInfo info(fileFor(key));
    if (!info.isFile())
        return std::nullopt;
    return CachedFile{info.absoluteFilePath(), info.lastModified().addSecs(m_maxAge.count())};
}

void ImageFileCache::setNetworkAccessFactory(NetworkAccessFactory factory) {
    m_factory = std::move(factory);
    // Requests under way finish on the old manager; it goes once they have.
    if (m_nam)
        m_nam->deleteLater();
    // Makes networkAccess() build a manager from the new factory at the next request.
    m_nam = nullptr;
}

QNetworkAccessManager* ImageFileCache::networkAccess() {
    if (m_nam)
        return m_nam;
    if (m_factory) {
        m_nam = m_factory(this);
    } else {
        m_nam = new QNetworkAccessManager(this);
        // Never pick up a proxy from the environment behind the application's back.
        m_nam->setProxy(QNetworkProxy::NoProxy);
    }
    return m_nam;
}

bool ImageFileCache::isFetchable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void ImageFileCache::download(const QString& url, const QString& key, QObject* context,
                              std::function<void(std::optional<CachedFile>)> done) {
    const QUrl address(url);
    if (!isFetchable(address)) {
        QPointer<QObject> guard(context);
        // Answered from the event loop like any download, so callers see one order of events.
        QMetaObject::invokeMethod(
            this,
            [this, guard, done = std::move(done)] {
                ++m_finished;
                if (guard)
                    done(std::nullopt);
            },
            Qt::QueuedConnection);
        return;
    }
    // Refused addresses skip this count but do raise m_finished: one refused and one stored
    // download give 1 here and 2 there.
    ++m_downloads;
    QNetworkRequest request{address};
    // Redirects are followed, except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = networkAccess()->get(request);
    // Target, folder and age are fixed when the request is sent, so changing the settings
    // meanwhile does not affect this download.
    const QString target = fileFor(key);
    const QString dir = m_dir;
    const auto maxAge = m_maxAge;
    // The file is stored even when the asking item is gone; only the callback depends on it.
    QPointer<QObject> guard(context);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, target, dir, maxAge, guard, done = std::move(done)] {
                // Deletion waits for the event loop because the reply is still emitting its
                // signal; its body can be read until then.
                reply->deleteLater();
                const QByteArray body =
                    reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
                // HTTP error statuses set the reply's error, so an error page ends here and never
                // replaces a stored picture. An empty body counts as a failure as well.
                if (body.isEmpty()) {
                    ++m_finished;
                    if (guard)
                        done(std::nullopt);
                    return;
                }
                // Stored on a worker (the disk's sync would hold the window). A picture cut short by a
                // full disk is no cached picture: the earlier one stays.
                auto store = [target, dir, body] {
                    QDir().mkpath(dir);
                    replaceFileContent(target, body, std::nullopt);
                };
                fileWriter().enqueue(
                    target, std::move(store), this,
                    [this, target, maxAge, guard, done](std::exception_ptr error) {
                        ++m_finished;
                        std::optional<CachedFile> result;
                        if (!error) {
                            // Counted from now instead of from the file's time, which lookup()
                            // will use later.
                            result = CachedFile{target, QDateTime::currentDateTime().addSecs(maxAge.count())};
                        }
                        if (guard)
                            done(result);
                    });
            });
}

CachedImage::CachedImage(QQuickItem* parent) : QQuickPaintedItem(parent) {}
CachedImage::~CachedImage() = default;

void CachedImage::setUrl(const QString& url) {
    // The address may change freely until start() has run with a non-empty one.
    if (m_started || url == m_url)
        return;
    m_url = url;
    emit urlChanged();
    // Before completion the address is only kept; componentComplete() starts the work.
    if (isComponentComplete())
        start();
}

void CachedImage::componentComplete() {
    QQuickPaintedItem::componentComplete();
    start();
}

void CachedImage::start() {
    if (m_started || m_url.isEmpty())
        return;
    m_started = true;
    ImageFileCache* cache = ImageFileCache::instance();
    // The address serves as the key too, so items with the same address share one file.
    if (const auto cached = cache->lookup(m_url)) {
        show(cached->path);
        if (cached->validTill > QDateTime::currentDateTime())
            return;
    }
    // Capturing the bare item is sound because it is also the context: the cache drops the
    // callback once the item is gone.
    cache->download(m_url, m_url, this, [this](std::optional<CachedFile> file) {
        // A failed download leaves what is shown (the stale file or the fallback).
        if (file)
            show(file->path);
    });
}

void CachedImage::show(const QString& path) {
    QFile f(path);
    QImage image;
    std::unique_ptr<QSvgRenderer> svg;
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray data = f.readAll();
        // The address decides, as the cached file's name has no suffix.
        if (m_url.endsWith(QStringLiteral(".svg"))) {
            svg = std::make_unique<QSvgRenderer>(data);
            if (!svg->isValid())
                svg.reset();
        } else {
            // Raster formats only: an SVG behind another name is not a raster image.
            QBuffer buffer;
            buffer.setData(data);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QByteArray format = reader.format();
            // The format is detected from the data, and the prefix test covers "svgz" too.
            if (!format.startsWith("svg"))
                image = reader.read();
        }
    }
    const bool ok = svg || !image.isNull();
    // Both are assigned even when decoding failed, so at most one is set and an unreadable file
    // clears the earlier picture.
    m_image = image;
    m_svg = std::move(svg);
    const QString newFile = ok ? path : QString();
    // A newer picture under the same path changes neither value, so no signal goes out and
    // update() alone brings it on screen.
    if (ok != m_ready || newFile != m_file) {
        m_ready = ok;
        m_file = newFile;
        emit readyChanged();
    }
    update();
}

void CachedImage::paint(QPainter* painter) {
    const QRectF box(0, 0, width(), height());
    if (m_svg) {
        QSizeF s = m_svg->defaultSize();
        // Fits the picture inside the item and centres it: 100 by 50 in a 40 by 40 item becomes 40
        // by 20, drawn 10 from the top.
        s.scale(box.size(), Qt::KeepAspectRatio);
        m_svg->render(painter,
                      QRectF((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height()));
    } else if (!m_image.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        QSizeF s = m_image.size();
        s.scale(box.size(), Qt::KeepAspectRatio);
        painter->drawImage(
            QRectF((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height()), m_image);
    }
}

} // namespace varnel::ui
