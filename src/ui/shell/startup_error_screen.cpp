#include "ui/shell/startup_error_screen.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <QPointer>

#include "common/print.h"
#include "ui/app/qml_surface.h"

namespace varnel::ui {

bool showStartupErrorScreen(const QString& error, const QString& stackTrace) {
    // Owned by the application object, so it goes before the window system does.
    static QPointer<QQmlApplicationEngine> engine;
    delete engine.data();
    engine = new QQmlApplicationEngine(QCoreApplication::instance());
    registerQmlSurface(*engine);
    engine->setInitialProperties(
        {{QStringLiteral("error"), error}, {QStringLiteral("stackTrace"), stackTrace}});
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Varnel/Shell/InitErrorScreen.qml")));
    if (engine->rootObjects().isEmpty()) {
        commonPrint().log(QStringLiteral("the start-up error screen could not be loaded"), LogLevel::error);
        return false;
    }
    commonPrint().log(QStringLiteral("start-up error screen shown"), LogLevel::info);
    // Closing the bare window ends the process, with the status of a start that failed.
    if (auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst())) {
        QGuiApplication::setQuitOnLastWindowClosed(true);
        QObject::connect(window, &QWindow::visibleChanged, QCoreApplication::instance(), [](bool visible) {
            if (!visible) {
                QCoreApplication::exit(1);
            }
        });
    }
    return true;
}

} // namespace varnel::ui
