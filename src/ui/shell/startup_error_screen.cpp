#include "ui/shell/startup_error_screen.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <memory>

#include "common/print.h"
#include "ui/app/qml_surface.h"

namespace varnel::ui {

bool showStartupErrorScreen(const QString& error, const QString& stackTrace) {
    static std::unique_ptr<QQmlApplicationEngine> engine;
    engine = std::make_unique<QQmlApplicationEngine>();
    registerQmlSurface(*engine);
    engine->setInitialProperties(
        {{QStringLiteral("error"), error}, {QStringLiteral("stackTrace"), stackTrace}});
    engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Varnel/Shell/InitErrorScreen.qml")));
    if (engine->rootObjects().isEmpty()) {
        commonPrint().log(QStringLiteral("the start-up error screen could not be loaded"), LogLevel::error);
        return false;
    }
    // Closing the bare window ends the process.
    if (auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst())) {
        QGuiApplication::setQuitOnLastWindowClosed(true);
        QObject::connect(window, &QWindow::visibleChanged, QCoreApplication::instance(), [](bool visible) {
            if (!visible) {
                QCoreApplication::exit(0);
            }
        });
    }
    return true;
}

} // namespace varnel::ui
