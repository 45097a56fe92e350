#include "ui/app/qml_surface.h"

#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>

#include "auth/session_state.h"
#include "bridge/http/http_overrides.h"
#include "theme/fonts.h"
#include "ui/components/image_cache.h"

Q_IMPORT_QML_PLUGIN(Varnel_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_AppPlugin)

namespace varnel {

void registerQmlSurface(QQmlEngine& engine) {
    static const bool processWide = [] {
        theme::installBundledFonts();
        auth::registerAuthContainers();
        // Remote icons travel like every other request of the client: through the proxy while it runs.
        ui::ImageFileCache::instance()->setNetworkAccessFactory(
            [](QObject* parent) { return OrvaneHttpOverrides::createHttpClient(parent); });
        return true;
    }();
    Q_UNUSED(processWide);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

} // namespace varnel
