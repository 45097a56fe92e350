// Screenshots of the real client: the shell with every destination and the screen modules' own cases
// (shot_*.qml files, see ScreenCase.qml), each in a seeded temporary home on the stand-in core, at
// the given window widths, light and dark, in the given languages. Runs on a real window system
// (xvfb with the xcb platform: the offscreen platform drops parts of the drawing).
//
//   varnel_screen_shots --out DIR [--widths 500,1000] [--themes light,dark] [--languages en,zh_CN]
//                       [--cases DIR] [--only NAME,...] [--height 700] [--variants full|quick]
//
// Files: DIR/<case>-<theme>-w<width>-<language>.png. Exit code 0 when every file was written and none
// is blank (one colour only).
//
// --variants full (the default) shoots every case in every language, theme and width. quick (what
// CTest runs) shoots each case once: what a shot proves (the page loads, its bindings hold, it is not
// blank or cut off) rarely depends on the combination, so the cases of one run take turns over the
// themes and over the narrowest and widest of their widths, and only the first case is also shot in
// the other languages. VARNEL_SCREENSHOTS=full in the environment turns quick into full (the whole
// set on demand: VARNEL_SCREENSHOTS=full ctest -L screenshots).

#include <QCommandLineParser>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/diagnostic_copy.h"
#include "app/failure_text.h"
#include "l10n/app_localizations.h"
#include "screen_rig.h"
#include "ui/app/qml_surface.h"
#include "ui/shell/screen_pages.h"
#include "ui/shell/startup_error_screen.h"

Q_IMPORT_QML_PLUGIN(Varnel_ScreenTestPlugin)

using varnel::screens::ScreenRig;

namespace {

struct Shot {
    QString language;
    QString theme;
    int width = 0;
};

struct Case {
    QString name;
    QStringList seeds{QStringLiteral("profiles")};
    QString page = QStringLiteral("dashboard");
    bool single = false;
    QList<int> widths;
    int height = 700;
    std::function<void(QQuickItem* frame)> prepare;
    // Whether the page shows what the case is about (its rows have come, say); none: at once.
    std::function<bool(QQuickItem* frame)> ready;
    QVariantMap environment;
};

void settle(QQuickWindow* window, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        window->requestUpdate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

constexpr int kReadyLimitMs = 15000;

// Runs the window until `done` holds and a frame drawn after that has reached the screen (false when
// it did not hold within the limit).
bool waitUntil(QQuickWindow* window, const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > kReadyLimitMs) {
            return false;
        }
        window->requestUpdate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // frameSwapped comes from the render thread, so each swap is a call queued to this thread; several
    // can be queued before the first is handled, and a disconnect does not take back those already
    // queued. They are queued to `receiver`, which goes with this frame and takes them along: none
    // reaches `swapped` after this returns.
    bool swapped = false;
    QObject receiver;
    QObject::connect(window, &QQuickWindow::frameSwapped, &receiver, [&swapped] { swapped = true; });
    window->update();
    while (!swapped && t.elapsed() <= kReadyLimitMs) {
        window->requestUpdate();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return swapped;
}

QList<int> numbers(const QString& text) {
    QList<int> out;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        out << part.trimmed().toInt();
    }
    return out;
}

QVariantList listOf(const QVariant& v) {
    return v.toList();
}

// A picture of one colour only: nothing was drawn (a page that did not load, or a scene that was not
// rendered).
bool blank(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (line[x] != first) {
                return false;
            }
        }
    }
    return true;
}

// The shots of the index-th case of a run (see --variants above).
QList<Shot> shotsOf(int index, bool full, const QStringList& languages, const QStringList& themes,
                    const QList<int>& widths) {
    QList<Shot> shots;
    if (full) {
        for (const QString& language : languages) {
            for (const QString& theme : themes) {
                for (int width : widths) {
                    shots.append({language, theme, width});
                }
            }
        }
        return shots;
    }
    if (languages.isEmpty() || themes.isEmpty() || widths.isEmpty()) {
        return shots;
    }
    const QString theme = themes.at(index % themes.size());
    const bool widest = (index / themes.size()) % 2 == 1;
    const int width = widest ? *std::max_element(widths.cbegin(), widths.cend())
                             : *std::min_element(widths.cbegin(), widths.cend());
    for (const QString& language : languages) {
        if (shots.isEmpty() || index == 0) {
            shots.append({language, theme, width});
        }
    }
    return shots;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("varnel_screen_shots"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder for the PNG files."),
                           QStringLiteral("dir"));
    QCommandLineOption widths(QStringLiteral("widths"), QStringLiteral("Window widths."),
                              QStringLiteral("list"), QStringLiteral("500,1000"));
    QCommandLineOption themes(QStringLiteral("themes"), QStringLiteral("light and/or dark."),
                              QStringLiteral("list"), QStringLiteral("light,dark"));
    QCommandLineOption languages(QStringLiteral("languages"),
                                 QStringLiteral("Languages (en, ja, ru, zh_CN)."), QStringLiteral("list"),
                                 QStringLiteral("en,zh_CN"));
    QCommandLineOption cases(QStringLiteral("cases"), QStringLiteral("Folder searched for shot_*.qml."),
                             QStringLiteral("dir"));
    QCommandLineOption only(QStringLiteral("only"), QStringLiteral("Only the cases of these names."),
                            QStringLiteral("list"));
    QCommandLineOption variants(
        QStringLiteral("variants"),
        QStringLiteral("full: every language, theme and width; quick: each case once."),
        QStringLiteral("set"), QStringLiteral("full"));
    QCommandLineOption noClient(QStringLiteral("no-client"),
                                QStringLiteral("Only the cases found under --cases (not the shell's own)."));
    parser.addOptions({out, widths, themes, languages, cases, only, variants, noClient});
    parser.process(app);
    if (!parser.isSet(out)) {
        std::fprintf(stderr, "--out is required\n");
        return 2;
    }
    const QString dir = parser.value(out);
    QDir().mkpath(dir);
    const QList<int> defaultWidths = numbers(parser.value(widths));
    const QStringList themeList = parser.value(themes).split(u',', Qt::SkipEmptyParts);
    const QStringList languageList = parser.value(languages).split(u',', Qt::SkipEmptyParts);
    const QStringList onlyList = parser.value(only).split(u',', Qt::SkipEmptyParts);
    const bool fullSet = parser.value(variants) != QLatin1String("quick") ||
                         qEnvironmentVariable("VARNEL_SCREENSHOTS") == QLatin1String("full");

    varnel::registerScreens();

    // The shell itself: every destination of the client, a short message and a dialog over it.
    QList<Case> all;
    const bool withClient = !parser.isSet(noClient);
    for (const char* page : {"dashboard", "proxies", "profiles", "account", "tools"}) {
        if (!withClient) {
            break;
        }
        Case c;
        c.name = QStringLiteral("client-") + QString::fromLatin1(page);
        c.page = QString::fromLatin1(page);
        all << c;
    }
    if (withClient) {
        Case c;
        c.name = QStringLiteral("client-message");
        c.prepare = [](QQuickItem*) {
            // Texts of the interface language, as the client's own messages are.
            ScreenRig::instance().showMessage(
                varnel::appLocalizations().text(QStringLiteral("backupSuccess")));
        };
        all << c;
        Case d;
        d.name = QStringLiteral("client-dialog");
        d.prepare = [](QQuickItem*) {
            ScreenRig::instance().showDialog(QString(), varnel::failureText(QStringLiteral("HTTP 503")),
                                             {varnel::diagnosticCopyLabelForInterface()});
        };
        all << d;
        Case e;
        e.name = QStringLiteral("client-empty");
        e.seeds = {};
        all << e;
    }

    // The screen modules' own cases.
    QQmlEngine caseEngine;
    varnel::registerQmlSurface(caseEngine);
    std::vector<std::unique_ptr<QObject>> caseObjects;
    if (parser.isSet(cases)) {
        QDirIterator it(parser.value(cases), {QStringLiteral("shot_*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext()) {
            files << it.next();
        }
        files.sort();
        for (const QString& file : files) {
            QQmlComponent component(&caseEngine, QUrl::fromLocalFile(file));
            std::unique_ptr<QObject> object(component.create());
            if (!object) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(component.errorString()));
                return 1;
            }
            Case c;
            c.name = object->property("name").toString();
            if (c.name.isEmpty()) {
                c.name = QFileInfo(file).completeBaseName().mid(5);
            }
            c.seeds = object->property("seeds").toStringList();
            c.page = object->property("page").toString();
            c.single = object->property("single").toBool();
            c.height = object->property("height").toInt();
            c.environment = object->property("environment").toMap();
            for (const QVariant& w : listOf(object->property("widths"))) {
                c.widths << w.toInt();
            }
            QObject* raw = object.get();
            if (raw->metaObject()->indexOfMethod("prepare(QVariant)") >= 0) {
                c.prepare = [raw](QQuickItem* frame) {
                    QMetaObject::invokeMethod(raw, "prepare", Q_ARG(QVariant, QVariant::fromValue(frame)));
                };
            }
            if (raw->metaObject()->indexOfMethod("ready(QVariant)") >= 0) {
                c.ready = [raw](QQuickItem* frame) {
                    QVariant answer;
                    QMetaObject::invokeMethod(raw, "ready", Q_RETURN_ARG(QVariant, answer),
                                              Q_ARG(QVariant, QVariant::fromValue(frame)));
                    return answer.toBool();
                };
            }
            caseObjects.push_back(std::move(object));
            all << c;
        }
    }

    int written = 0, expected = 0, caseIndex = 0;
    ScreenRig& rig = ScreenRig::instance();
    for (const Case& c : all) {
        if (!onlyList.isEmpty() && !onlyList.contains(c.name)) {
            continue;
        }
        const QList<Shot> shots = shotsOf(caseIndex++, fullSet, languageList, themeList,
                                          c.widths.isEmpty() ? defaultWidths : c.widths);
        // Read by the stand-in core the rig starts, so set before it and taken away after the case.
        for (auto it = c.environment.cbegin(); it != c.environment.cend(); ++it) {
            qputenv(it.key().toLocal8Bit().constData(), it.value().toString().toLocal8Bit());
        }
        if (!rig.start({{QStringLiteral("seeds"), c.seeds}})) {
            std::fprintf(stderr, "%s: the rig did not start\n", qPrintable(c.name));
            return 1;
        }
        QQmlApplicationEngine engine;
        varnel::registerQmlSurface(engine);
        engine.setInitialProperties({{QStringLiteral("height"), c.height}});
        engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Varnel/Shell/ShellWindow.qml")));
        auto* window = engine.rootObjects().isEmpty()
                           ? nullptr
                           : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
        if (!window) {
            std::fprintf(stderr, "%s: the window did not load\n", qPrintable(c.name));
            return 1;
        }
        auto* frame = window->property("frame").value<QQuickItem*>();
        if (c.single && frame) {
            frame->setProperty("screenPage", c.page);
        }
        rig.attachWindow(window);
        window->show();
        // The pointer stays off the window, so nothing shows a hover state.
        QCursor::setPos(window->screen(), window->screen()->geometry().bottomRight());
        settle(window, 200);
        if (!rig.attach()) {
            std::fprintf(stderr, "%s: the start-up steps did not finish\n", qPrintable(c.name));
        }
        if (!c.page.isEmpty() && !c.single) {
            rig.toPage(c.page);
        }
        QString language, theme;
        for (const Shot& shot : shots) {
            if (shot.language != language) {
                language = shot.language;
                rig.setLanguage(language == QLatin1String("en") ? QString() : language);
                if (language == QLatin1String("en")) {
                    rig.setLanguage(QStringLiteral("en"));
                }
            }
            if (shot.theme != theme) {
                theme = shot.theme;
                rig.setThemeMode(theme);
            }
            const int width = shot.width;
            ++expected;
            window->resize(width, c.height);
            settle(window, 500);
            if (c.ready && !waitUntil(window, [&] { return c.ready(frame); })) {
                std::fprintf(stderr, "%s: the page did not show its content within %d s\n",
                             qPrintable(c.name), kReadyLimitMs / 1000);
            }
            if (c.prepare) {
                c.prepare(frame);
                settle(window, 700);
            }
            const QImage image = window->grabWindow();
            const QString file =
                QStringLiteral("%1/%2-%3-w%4-%5.png").arg(dir, c.name, theme).arg(width).arg(language);
            if (image.isNull() || !image.save(file)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            } else if (blank(image)) {
                std::fprintf(stderr, "%s is blank: nothing was drawn\n", qPrintable(file));
            } else {
                std::printf("wrote %s\n", qPrintable(file));
                std::fflush(stdout);
                ++written;
            }
            // A dialog a case opened is closed before the next shot.
            if (frame) {
                if (auto* navigator = frame->property("navigator").value<QQuickItem*>()) {
                    while (navigator->property("depth").toInt() > 0) {
                        QMetaObject::invokeMethod(navigator, "pop", Q_ARG(QVariant, QVariant()));
                        settle(window, 300);
                    }
                }
            }
        }
        window->hide();
        rig.attachWindow(nullptr);
        rig.stop();
        for (auto it = c.environment.cbegin(); it != c.environment.cend(); ++it) {
            qunsetenv(it.key().toLocal8Bit().constData());
        }
    }

    // The start-up error screen in its bare frame.
    if (withClient && (onlyList.isEmpty() || onlyList.contains(QStringLiteral("init-error")))) {
        ++expected;
        varnel::ui::showStartupErrorScreen(
            QStringLiteral("the settings store could not be read: permission denied"),
            QStringLiteral("Varnel Diagnostics\nTitle: [INIT] init\nScope: startup\nAction: init\n\nError:\n"
                           "the settings store could not be read: permission denied"));
        QQuickWindow* errorWindow = nullptr;
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (auto* q = qobject_cast<QQuickWindow*>(w); q && q->isVisible()) {
                errorWindow = q;
            }
        }
        if (errorWindow) {
            settle(errorWindow, 400);
            const QString file = QStringLiteral("%1/init-error-light-w650-en.png").arg(dir);
            if (errorWindow->grabWindow().save(file)) {
                std::printf("wrote %s\n", qPrintable(file));
                ++written;
            }
        }
    }
    std::printf("%d of %d written\n", written, expected);
    return written == expected ? 0 : 1;
}
