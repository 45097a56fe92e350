// Entry point: creates the application, builds the controller layer, shows the root view and then
// runs the core steps of the attach sequence (connect, initialise, start or apply).

#include <QApplication>
#include <QOperatingSystemVersion>
#include <QQmlApplicationEngine>
#include <QUrl>

#include <algorithm>

#include "app/composition_root.h"
#include "app/detached.h"
#include "l10n/app_localizations.h"
#include "platform/platform_services.h"
#include "state/containers/settings.h"
#include "ui/app/qml_surface.h"

int main(int argc, char* argv[]) {
    // A widgets application: the tray's context menu is a widget menu.
    QApplication app(argc, argv);
    // No organisation name: the home directory is the per-user application-support folder named after
    // the brand alone (an organisation would add a second "Varnel" level).
    QApplication::setApplicationName(QStringLiteral("Varnel"));

    varnel::platform::PlatformEnvironment environment;
    environment.arguments = QCoreApplication::arguments();
    varnel::platform::installPlatformEnvironment(environment);

    varnel::CompositionRoot root;
    // 0 when the system does not tell its version.
    root.store().setVersion(std::max(0, QOperatingSystemVersion::current().majorVersion()));

    // The texts of the stored language (else the system's) before the first view is made.
    varnel::AppLocalizations::loadForStartup(root.stateRoot().read(varnel::state::appSettingProvider).locale);

    QQmlApplicationEngine engine;
    varnel::registerQmlSurface(engine);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Main.qml")));

    // After the first frame's worth of event processing, as the attach sequence expects.
    QMetaObject::invokeMethod(
        &app, [&root] { varnel::runDetached(root.startUp(), QStringLiteral("[INIT] attach")); },
        Qt::QueuedConnection);
    return QApplication::exec();
}
