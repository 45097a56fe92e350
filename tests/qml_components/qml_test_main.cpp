// Runs the tst_*.qml cases with the component module linked in statically. The animation clock is put
// in manual mode before any component exists, so every test moves time itself with AnimationClock.advance.

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include "ui/components/animation_controller.h"

Q_IMPORT_QML_PLUGIN(Varnel_ComponentsPlugin)

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        varnel::ui::AnimationClock().setManual(true);
    }
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
};

QUICK_TEST_MAIN_WITH_SETUP(qml_components, Setup)

#include "qml_test_main.moc"
