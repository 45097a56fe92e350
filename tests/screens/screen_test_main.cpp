// Runs the tst_*.qml cases of one folder on the real client (Varnel.ScreenTest: ScreenRig builds the
// controller layer and shell in a temporary home against the stand-in core; ScreenFrame shows them).
// Animations run on real time; the rig shortens the client's own durations by the frame's timeScale.

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include "private_temp.h"
#include "ui/app/qml_surface.h"
#include "ui/shell/screen_pages.h"

Q_IMPORT_QML_PLUGIN(Varnel_ScreenTestPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellFixturePlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ToolsFixturePlugin)

// Made before main(): the rig's homes land in the process's own temporary folder (private_temp.h).
static const varnel::test::PrivateTempRoot privateTemp;

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        varnel::registerScreens();
        varnel::ui::registerScreenPage(QStringLiteral("shellFixture"),
                                       QStringLiteral("qrc:/qt/qml/Varnel/ShellFixture/FixturePage.qml"));
        // A module page that does not load.
        varnel::ui::registerScreenPage(QStringLiteral("brokenFixture"),
                                       QStringLiteral("qrc:/qt/qml/Varnel/ShellFixture/Missing.qml"));
    }
    void qmlEngineAvailable(QQmlEngine* engine) { varnel::registerQmlSurface(*engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(screens, Setup)

#include "screen_test_main.moc"
