// Runs the tst_*.qml cases with the component module linked in statically. The animation clock is put
// in manual mode before any component exists, so every test moves time itself with AnimationClock.advance.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>
#include <QUrl>

#include "theme/theme.h"
#include "ui/components/animation_controller.h"
#include "ui/components/image_cache.h"

Q_IMPORT_QML_PLUGIN(Varnel_ComponentsPlugin)

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        varnel::ui::AnimationClock().setManual(true);
        // Remote icons come from file:// addresses here: the cache's downloads never leave the machine.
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
        engine->rootContext()->setContextProperty(
            QStringLiteral("fixtureDir"),
            QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("files"))).toString());
        // The QML singleton must be this very object, not a second theme made by the engine.
        engine->rootContext()->setContextProperty(QStringLiteral("processTheme"), varnel::Theme::instance());
    }

private:
    QTemporaryDir m_dir;
};

QUICK_TEST_MAIN_WITH_SETUP(qml_components, Setup)

#include "qml_test_main.moc"
