// The component gallery. Without arguments it shows the pages in a window; with --screenshots <dir> it
// grabs every page in light and dark into <dir> and exits (0 when every page was written and no binding
// loop was reported on the way).
// --widths 599,1000 grabs each page at those window widths as well (files end in -w<width>),
// --pages "Overlays,..." keeps only those pages, and --language zh_CN shows the catalogue's texts of
// that language (the files then end in -<language>).

#include <QCommandLineParser>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>

#include "l10n/app_localizations.h"
#include "theme/fonts.h"
#include "theme/theme.h"
#include "ui/components/animation_controller.h"
#include "ui/components/component_texts.h"

Q_IMPORT_QML_PLUGIN(Varnel_ComponentsPlugin)

namespace {

// Binding loops reported while the pages were shown; a screenshot run with any of them fails.
int g_bindingLoops = 0;
QtMessageHandler g_previousHandler = nullptr;

void countBindingLoops(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("Binding loop detected")))
        ++g_bindingLoops;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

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
    g_previousHandler = qInstallMessageHandler(countBindingLoops);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("varnel_gallery"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption shots(QStringLiteral("screenshots"),
                             QStringLiteral("Write every page, light and dark, into <dir>."),
                             QStringLiteral("dir"));
    QCommandLineOption light(QStringLiteral("light"), QStringLiteral("Start in light mode."));
    QCommandLineOption widths(QStringLiteral("widths"),
                              QStringLiteral("Screenshot window widths, comma separated."),
                              QStringLiteral("list"));
    QCommandLineOption onlyPages(QStringLiteral("pages"),
                                 QStringLiteral("Only these pages, comma separated."),
                                 QStringLiteral("list"));
    QCommandLineOption language(QStringLiteral("language"),
                                QStringLiteral("Texts of this catalogue language (en, ja, ru, zh_CN)."),
                                QStringLiteral("name"));
    parser.addOptions({shots, light, widths, onlyPages, language});
    parser.process(app);

    varnel::theme::installBundledFonts();
    // The pages read catalogue texts through `L`; the components get theirs injected.
    const QString languageName = parser.value(language);
    if (!languageName.isEmpty()) {
        const auto locale = varnel::l10n::localeFromSetting(languageName);
        if (locale)
            varnel::AppLocalizations::load(*locale);
    }
    QVariantMap componentTexts;
    const QVariantMap english = varnel::ui::ComponentTexts::englishTexts();
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        // Messages with an argument are handed over as their templates.
        const QString key = it.key();
        componentTexts.insert(
            key, it.value().toString().contains(QLatin1String("{label}"))
                     ? varnel::AppLocalizations::instance().textWithLabel(key, QStringLiteral("{label}"))
                     : varnel::AppLocalizations::instance().text(key));
    }
    if (languageName.startsWith(QLatin1String("zh"))) {
        // Han characters in their Simplified Chinese shapes.
        QFont font = QGuiApplication::font();
        font.setFamilies({font.family(), QStringLiteral("Noto Sans CJK SC")});
        QGuiApplication::setFont(font);
    }

    varnel::Theme* theme = varnel::Theme::instance();
    theme->setDark(!parser.isSet(light));

    const bool screenshotMode = parser.isSet(shots);
    varnel::ui::AnimationClock clock;
    if (screenshotMode)
        clock.setManual(true); // every entrance finished, every indicator at a fixed frame

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("L"), &varnel::AppLocalizations::instance());
    engine.rootContext()->setContextProperty(QStringLiteral("galleryComponentTexts"), componentTexts);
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
    QStringList wanted;
    for (const QString& name : parser.value(onlyPages).split(QLatin1Char(','), Qt::SkipEmptyParts))
        wanted << name.trimmed().toLower();
    QList<int> sizes;
    for (const QString& w : parser.value(widths).split(QLatin1Char(','), Qt::SkipEmptyParts))
        sizes << w.trimmed().toInt();
    const bool sized = !sizes.isEmpty();
    if (!sized)
        sizes << window->width();
    const QString suffix = languageName.isEmpty() ? QString() : QLatin1Char('-') + languageName;
    int written = 0, expected = 0;
    const int baseHeight = window->height();
    // The pointer stays off the pages, so no row shows a hover state.
    QCursor::setPos(window->screen(), window->screen()->geometry().bottomRight());
    settle(window, 300);
    for (int i = 0; i < pages.size(); ++i) {
        if (!wanted.isEmpty() && !wanted.contains(pages.at(i).toLower()))
            continue;
        for (int width : sizes) {
            window->setWidth(width);
            for (bool dark : {false, true}) {
                ++expected;
                theme->setDark(dark);
                window->setProperty("page", i);
                settle(window, 150);
                // Tall pages are grabbed whole: the window grows to the page.
                window->setHeight(std::max(baseHeight, int(window->property("contentHeight").toDouble())));
                settle(window, 150);
                clock.advance(1200);
                settle(window, 400);
                const QImage image = window->grabWindow();
                QString name = pages.at(i).toLower();
                name.replace(QLatin1Char(' '), QLatin1Char('-'));
                const QString file = QStringLiteral("%1/%2-%3-%4%5%6.png")
                                         .arg(dir)
                                         .arg(i + 1, 2, 10, QLatin1Char('0'))
                                         .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                              sized ? QStringLiteral("-w%1").arg(width) : QString(), suffix);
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
    }
    if (g_bindingLoops > 0)
        std::fprintf(stderr, "%d binding loop(s) reported\n", g_bindingLoops);
    return written == expected && g_bindingLoops == 0 ? 0 : 1;
}
