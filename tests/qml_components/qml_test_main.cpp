// Runs the tst_*.qml cases with the component module linked in statically. The animation clock is put
// in manual mode before any component exists, so every test moves time itself with AnimationClock.advance.
// A binding loop anywhere fails the test that runs into it: it means a size or a state that never
// settles, and the warning alone is easy to miss.
// VARNEL_REQUIRE_SHADERS=1 (the entry run under Xvfb) tells the cases that the scene graph must run
// shaders there (`requireShaderScene`).
// Remote icons come from a small HTTP server on loopback, which also serves as the proxy of the image
// cache's network access: an address on a name that does not resolve loads only through that proxy.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickStyle>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>
#include <QtTest>

#include <memory>
#include <QUrl>

#include "private_temp.h"
#include "theme/fonts.h"
#include "theme/theme.h"
#include "ui/components/animation_controller.h"
#include "ui/components/image_cache.h"

Q_IMPORT_QML_PLUGIN(Varnel_ComponentsPlugin)

// Made before main(), so the fixture folder below lands in the process's own temporary folder.
static const varnel::test::PrivateTempRoot privateTemp;

// Serves the files of one folder by the last part of the request's path, in origin or proxy form, and
// keeps the request targets it saw.
class FixtureServer : public QObject {
    Q_OBJECT
public:
    explicit FixtureServer(QString dir) : m_dir(std::move(dir)) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    quint16 port() const { return m_server.serverPort(); }
    Q_INVOKABLE QStringList targets() const { return m_targets; }

private:
    void serve(QTcpSocket* socket) {
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        if (!pending.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> line = pending.left(pending.indexOf("\r\n")).split(' ');
        m_pending.remove(socket);
        const QString target = line.size() > 1 ? QString::fromLatin1(line.at(1)) : QString();
        m_targets.append(target);
        QFile file(m_dir + QLatin1Char('/') + QUrl(target).path().section(QLatin1Char('/'), -1));
        const bool found = file.open(QIODevice::ReadOnly);
        const QByteArray body = found ? file.readAll() : QByteArray("missing");
        socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                      QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QString m_dir;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QStringList m_targets;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        varnel::ui::AnimationClock().setManual(true);
        varnel::theme::installBundledFonts();
        m_server = std::make_unique<FixtureServer>(m_dir.filePath(QStringLiteral("files")));
        const quint16 port = m_server->port();
        varnel::ui::ImageFileCache::instance()->setNetworkAccessFactory([port](QObject* parent) {
            auto* nam = new QNetworkAccessManager(parent);
            nam->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port));
            return nam;
        });
        varnel::ui::ImageFileCache::instance()->setDirectory(m_dir.filePath(QStringLiteral("cache")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("files")));
        QImage dot(8, 8, QImage::Format_ARGB32);
        dot.fill(Qt::red);
        dot.save(m_dir.filePath(QStringLiteral("files/dot.png")));
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                               "<rect width='8' height='8' fill='blue'/></svg>";
        for (const char* name : {"files/icon.svg", "files/icon.SVG"}) {
            QFile f(m_dir.filePath(QString::fromLatin1(name)));
            if (f.open(QIODevice::WriteOnly))
                f.write(svg);
        }
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The fixture files as the cache sees them: on a name that resolves nowhere, so only the
        // injected proxy reaches them; and as local files, which the cache must refuse.
        engine->rootContext()->setContextProperty(QStringLiteral("fixtureDir"),
                                                  QStringLiteral("http://icons.invalid"));
        engine->rootContext()->setContextProperty(
            QStringLiteral("localFixtureDir"),
            QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("files"))).toString());
        engine->rootContext()->setContextProperty(QStringLiteral("fixtureServer"), m_server.get());
        // The QML singleton must be this very object, not a second theme made by the engine.
        engine->rootContext()->setContextProperty(QStringLiteral("processTheme"), varnel::Theme::instance());
        engine->rootContext()->setContextProperty(QStringLiteral("requireShaderScene"),
                                                  qEnvironmentVariableIntValue("VARNEL_REQUIRE_SHADERS") ==
                                                      1);
        QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings) {
                if (warning.description().contains(QLatin1String("Binding loop detected")))
                    QTest::qFail(qPrintable(warning.toString()), __FILE__, __LINE__);
            }
        });
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<FixtureServer> m_server;
};

QUICK_TEST_MAIN_WITH_SETUP(qml_components, Setup)

#include "qml_test_main.moc"
