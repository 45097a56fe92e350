// The component gallery. Without arguments it shows the pages in a window; with --screenshots <dir> it
// grabs every page in light and dark into <dir> and exits (0 when every page was written).

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

#include "theme/fonts.h"
#include "theme/theme.h"
#include "ui/components/animation_controller.h"

Q_IMPORT_QML_PLUGIN(Varnel_ComponentsPlugin)

namespace {

void settle(QQuickWindow* window, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        window->requestUpdate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("varnel_gallery"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption shots(QStringLiteral("screenshots"),
                             QStringLiteral("Write every page, light and dark, into <dir>."),
                             QStringLiteral("dir"));
    QCommandLineOption light(QStringLiteral("light"), QStringLiteral("Start in light mode."));
    parser.addOptions({shots, light});
    parser.process(app);

    varnel::theme::installBundledFonts();
    varnel::Theme* theme = varnel::Theme::instance();
    theme->setDark(!parser.isSet(light));

    const bool screenshotMode = parser.isSet(shots);
    varnel::ui::AnimationClock clock;
    if (screenshotMode)
        clock.setManual(true); // every entrance finished, every indicator at a fixed frame

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Varnel/Gallery/Gallery.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    if (!screenshotMode)
        return QGuiApplication::exec();

    const QString dir = parser.value(shots);
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
        return 1;
    }
    const QStringList pages = window->property("pageNames").toStringList();
    int written = 0;
    settle(window, 300);
    for (int i = 0; i < pages.size(); ++i) {
        for (bool dark : {false, true}) {
            theme->setDark(dark);
            window->setProperty("page", i);
            settle(window, 150);
            clock.advance(1200);
            settle(window, 400);
            const QImage image = window->grabWindow();
            const QString file = QStringLiteral("%1/%2-%3-%4.png")
                                     .arg(dir)
                                     .arg(i + 1, 2, 10, QLatin1Char('0'))
                                     .arg(pages.at(i).toLower().replace(QLatin1Char(' '), QLatin1Char('-')),
                                          dark ? QStringLiteral("dark") : QStringLiteral("light"));
            if (image.isNull() || !image.save(file)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("wrote %s\n", qPrintable(file));
            ++written;
            // Pages with a draggable grid also show a drag held half-way.
            QVariant started;
            QMetaObject::invokeMethod(window, "startDemoDrag", Q_RETURN_ARG(QVariant, started));
            if (started.toBool()) {
                clock.advance(1200);
                settle(window, 300);
                const QString dragFile =
                    QString(file).replace(QStringLiteral(".png"), QStringLiteral("-middrag.png"));
                if (!window->grabWindow().save(dragFile)) {
                    std::fprintf(stderr, "could not write %s\n", qPrintable(dragFile));
                    return 1;
                }
                std::printf("wrote %s\n", qPrintable(dragFile));
                QMetaObject::invokeMethod(window, "endDemoDrag");
                clock.advance(3000);
            }
        }
    }
    return written == pages.size() * 2 ? 0 : 1;
}
