// Screenshots of the real client: the shell with every destination and the screen modules' own cases
// (shot_*.qml files, see ScreenCase.qml), each in a seeded temporary home on the stand-in core, at
// the given window widths, light and dark, in the given languages. Runs on a real window system
// (xvfb with the xcb platform: the offscreen platform drops parts of the drawing).
//
//   varnel_screen_shots --out DIR [--widths 500,1000] [--themes light,dark] [--languages en,zh_CN]
//                       [--cases DIR] [--only NAME,...] [--height 700] [--variants full|quick]
//
// Files: DIR/<case>-<theme>-w<width>-<language>.png. Exit code 0 when every file was written, none is
// blank (one colour only) and every shot was taken on a settled screen.
//
// A shot is taken once its screen has settled, never after a fixed time (a busy machine stretches any
// time): the window has the shot's size, the client has published that size and laid itself out for
// it (bottom bar or side rail), the interface is in the shot's language, no route is opening or
// closing, no animation, transition or motion of the component library runs (endless ones, such as a
// busy indicator, aside), no page or image is loading, the case's ready(frame) holds, and all of this
// still holds after a frame drawn since has reached the screen. What a case's prepare(frame) opens is
// waited for the same way; prepare may answer a function, called once the screen has settled again
// (and so on with what that answers), for a step that needs the one before it finished (a dialog over
// a page that has slid in). Before prepare and after each shot the routes of every navigator and the
// short messages are taken away, so no shot shows what the one before it left.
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
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QJSValue>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <tuple>

#include "app/composition_root.h"
#include "app/diagnostic_copy.h"
#include "app/failure_text.h"
#include "app/managers/view_managers.h"
#include "app/status_messages.h"
#include "l10n/app_localizations.h"
#include "screen_rig.h"
#include "state/containers/runtime.h"
#include "ui/app/qml_surface.h"
#include "ui/components/animation_controller.h"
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
    // Answers the next step (a callable QJSValue) or nothing.
    std::function<QJSValue(QQuickItem* frame)> prepare;
    // Whether the page shows what the case is about (its rows have come, say); none: at once.
    std::function<bool(QQuickItem* frame)> ready;
    // Whether what prepare made shows (the shell's own cases); none: what settles is what it made.
    std::function<bool(QQuickItem* frame)> shows;
    QVariantMap environment;
};

// Only a hang reaches it: a busy machine stretches a transition, never to this.
constexpr int kReadyLimitMs = 30000;

// What the shot is to show: the window's size and the interface language ("" for the error screen,
// which has no client behind it).
struct Expect {
    QSize size;
    QString language;
};

QString nameOf(const QObject* o) {
    const QString name = o->objectName();
    return QString::fromLatin1(o->metaObject()->className()) +
           (name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name));
}

// Why the items under `root` are not at rest yet ("" when they are): something still moves there, a
// route is on its way in or out, or a page or image is still loading.
QString motionUnder(QQuickItem* root) {
    QString reason;
    QSet<const QObject*> seen;
    std::function<void(QObject*)> walk = [&](QObject* o) {
        if (!o || !reason.isEmpty() || seen.contains(o)) {
            return;
        }
        seen.insert(o);
        if (o->inherits("QQuickAbstractAnimation")) {
            // A Behavior's animation also says whether it runs; Animation.Infinite is -1: a busy
            // indicator turns for ever and is part of the picture.
            if (o->property("running").toBool() && o->property("loops").toInt() >= 0) {
                reason = QStringLiteral("an animation runs (%1 in %2)")
                             .arg(nameOf(o), o->parent() ? nameOf(o->parent()) : QStringLiteral("?"));
            }
        } else if (o->inherits("QQuickTransition")) {
            if (o->property("running").toBool()) {
                reason = QStringLiteral("a transition runs (in %1)")
                             .arg(o->parent() ? nameOf(o->parent()) : QStringLiteral("?"));
            }
        } else if (auto* item = qobject_cast<QQuickItem*>(o)) {
            if (item->isVisible() && item->property("varnelRouteHost").toBool() &&
                (item->property("closing").toBool() || !item->property("completed").toBool())) {
                reason = QStringLiteral("a route is opening or closing (%1)").arg(nameOf(item));
            } else if ((item->inherits("QQuickLoader") || item->inherits("QQuickImageBase")) &&
                       item->property("status").toInt() == 2) {
                // Loader.Loading and Image.Loading are both 2.
                reason = QStringLiteral("%1 is loading").arg(nameOf(item));
            }
            for (QQuickItem* child : item->childItems()) {
                walk(child);
            }
        }
        for (QObject* child : o->children()) {
            walk(child);
        }
    };
    walk(root);
    if (reason.isEmpty() && varnel::ui::AnimationClock::endingCount() > 0) {
        reason = QStringLiteral("%1 motions of the component library run")
                     .arg(varnel::ui::AnimationClock::endingCount());
    }
    return reason;
}

// Lets the window run for a moment: its events, a frame asked for, and the objects handed to
// deleteLater() (a closed route's host): outside a running event loop those would stay for ever, and
// the client's loop deletes them.
void runEvents(QQuickWindow* window) {
    window->requestUpdate();
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
}

// Why the screen is not ready for its shot ("" when it is): see the file's head.
QString unsettled(QQuickWindow* window, QQuickItem* frame, const Expect& expect,
                  const std::function<bool()>& ready) {
    if (window->size() != expect.size) {
        return QStringLiteral("the window is %1x%2").arg(window->width()).arg(window->height());
    }
    if (frame && frame->size() != QSizeF(expect.size)) {
        return QStringLiteral("the root item is %1x%2").arg(frame->width()).arg(frame->height());
    }
    if (!expect.language.isEmpty() &&
        varnel::AppLocalizations::instance().localeName().left(2) != expect.language.left(2)) {
        return QStringLiteral("the interface is in %1")
            .arg(varnel::AppLocalizations::instance().localeName());
    }
    if (varnel::CompositionRoot* root = ScreenRig::instance().root(); root && frame) {
        // The client lays itself out for the size it has published, one frame after it measured it.
        const QSizeF published = root->stateRoot().read(varnel::state::viewSizeProvider);
        if (published != frame->size()) {
            return QStringLiteral("the client has published %1x%2")
                .arg(published.width())
                .arg(published.height());
        }
    }
    if (QQuickItem* home = ScreenRig::instance().findShown(QStringLiteral("homeShell"))) {
        const bool narrow = expect.size.width() <= 600;
        if (home->property("mobile").toBool() != narrow) {
            return narrow ? QStringLiteral("the home shell still has its side rail")
                          : QStringLiteral("the home shell still has its bottom bar");
        }
    }
    if (QString moving = motionUnder(window->contentItem()); !moving.isEmpty()) {
        return moving;
    }
    if (ready && !ready()) {
        return QStringLiteral(
            "what the case shows is not there yet (its ready or the message or dialog it made)");
    }
    return {};
}

// Runs the window until the screen is ready for its shot and a frame drawn after that has reached the
// screen, with the screen still ready then (a frame can set off what waited for it: the published
// size, a layout change). Answers why it did not get there within the limit ("" when it did).
QString waitSettled(QQuickWindow* window, QQuickItem* frame, const Expect& expect,
                    const std::function<bool()>& ready = {}) {
    QElapsedTimer t;
    t.start();
    QString reason;
    while (t.elapsed() <= kReadyLimitMs) {
        reason = unsettled(window, frame, expect, ready);
        if (!reason.isEmpty()) {
            runEvents(window);
            continue;
        }
        // frameSwapped comes from the render thread, so each swap is a call queued to this thread;
        // several can be queued before the first is handled, and a disconnect does not take back
        // those already queued. They are queued to `receiver`, which goes with this pass and takes
        // them along: none reaches `swapped` after it.
        bool swapped = false;
        QObject receiver;
        QObject::connect(window, &QQuickWindow::frameSwapped, &receiver, [&swapped] { swapped = true; });
        window->update();
        while (!swapped && t.elapsed() <= kReadyLimitMs) {
            runEvents(window);
        }
        if (!swapped) {
            return QStringLiteral("no frame reached the screen");
        }
        reason = unsettled(window, frame, expect, ready);
        if (reason.isEmpty()) {
            return {};
        }
    }
    return reason.isEmpty() ? QStringLiteral("time") : reason;
}

// Takes away what a shot left: every route of every navigator in the frame (at once, without its
// closing run) and the short messages, shown and waiting.
void clearScreen(QQuickItem* frame) {
    if (frame) {
        QList<QPointer<QQuickItem>> navigators;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->property("varnelNavigator").toBool()) {
                navigators.append(item);
            }
            for (QQuickItem* child : item->childItems()) {
                walk(child);
            }
        };
        walk(frame);
        // Innermost first: a page taken from an outer navigator takes its nested ones with it.
        std::reverse(navigators.begin(), navigators.end());
        for (const QPointer<QQuickItem>& navigator : std::as_const(navigators)) {
            for (int guard = 0; navigator && navigator->property("depth").toInt() > 0 && guard < 64;
                 ++guard) {
                QVariant removed;
                QMetaObject::invokeMethod(navigator.data(), "removeRoute", Q_RETURN_ARG(QVariant, removed),
                                          Q_ARG(QVariant, navigator->property("topRoute")));
                if (!removed.toBool()) {
                    break;
                }
            }
        }
    }
    if (varnel::CompositionRoot* root = ScreenRig::instance().root()) {
        varnel::StatusMessageQueue& messages = root->messages();
        for (int guard = 0;
             guard <= varnel::StatusMessageQueue::kMaxWaiting + 1 && !messages.shown().isEmpty(); ++guard) {
            messages.cancel(messages.shown().constFirst().id);
        }
    }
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
            return QJSValue();
        };
        // This message, not one an earlier shot left in another language.
        c.shows = [](QQuickItem*) {
            const QQuickItem* text = ScreenRig::instance().findShown(QStringLiteral("statusMessageText"));
            return text && text->property("text").toString() ==
                               varnel::appLocalizations().text(QStringLiteral("backupSuccess"));
        };
        all << c;
        Case d;
        d.name = QStringLiteral("client-dialog");
        d.prepare = [](QQuickItem*) {
            ScreenRig::instance().showDialog(QString(), varnel::failureText(QStringLiteral("HTTP 503")),
                                             {varnel::diagnosticCopyLabelForInterface()});
            return QJSValue();
        };
        d.shows = [](QQuickItem*) {
            return ScreenRig::instance().findShown(QStringLiteral("messageDialog")) != nullptr;
        };
        all << d;
        // Start on a full disk: the record of the desktop's proxy setting finds no room, the desktop is
        // left as it is, and the card says so and why.
        Case f;
        f.name = QStringLiteral("client-start-no-room");
        f.seeds = {QStringLiteral("profiles"), QStringLiteral("systemProxy"),
                   QStringLiteral("systemProxyRecordNoRoom")};
        f.widths = {500, 650};
        f.prepare = [](QQuickItem*) {
            // Each shot's own Start: the one of the shot before is stopped first.
            ScreenRig::instance().setRunning(false);
            ScreenRig::instance().setRunning(true);
            return QJSValue();
        };
        f.shows = [](QQuickItem*) {
            const QQuickItem* text = ScreenRig::instance().findShown(QStringLiteral("statusMessageText"));
            return text &&
                   text->property("text").toString() ==
                       varnel::systemProxyNotSetText(varnel::platform::SystemProxyStart::recordNoSpace);
        };
        all << f;
        // Started where the key of the secrets cannot be used (an empty file: kept aside, a new key
        // made; the session it protected reads no more, so the sign-in stage shows) or cannot be had
        // at all, and a sign-in that could not be kept: the notice that stays says what follows for
        // what the user saved or enters, at the window's narrowest and its default width. The launch
        // told it once, in the language it started in; each shot has the controller tell it again in
        // its own, as the launch composes it.
        struct KeyCase {
            const char* name;
            QStringList seeds;
            const char* key;
            const char* label;
        };
        const KeyCase keyCases[] = {
            {"client-secret-key-replaced",
             {QStringLiteral("profiles"), QStringLiteral("secretKeyEmpty")},
             "secretKeyReplaced",
             "secret.key"},
            {"client-secret-key-unavailable",
             {QStringLiteral("profiles"), QStringLiteral("secretKeyUnobtainable")},
             "secretKeyUnavailable",
             ""},
            {"client-secret-sign-in-not-kept", {QStringLiteral("profiles")}, "secretSignInNotKept", ""},
        };
        for (const KeyCase& keyCase : keyCases) {
            const QString key = QLatin1String(keyCase.key);
            const QString label = QLatin1String(keyCase.label);
            const auto text = [key, label] {
                return label.isEmpty() ? varnel::appLocalizations().text(key)
                                       : varnel::appLocalizations().textWithLabel(key, label);
            };
            Case k;
            k.name = QLatin1String(keyCase.name);
            k.seeds = keyCase.seeds;
            // The first screen the launch shows (the sign-in stage where the session went).
            k.page = QString();
            k.widths = {380, 500};
            k.prepare = [key, label](QQuickItem*) {
                ScreenRig::instance().tellLastingNotice(key, label);
                return QJSValue();
            };
            k.shows = [text](QQuickItem*) {
                const QQuickItem* shown = ScreenRig::instance().findShown(QStringLiteral("messageText"));
                return shown && shown->property("text").toString() == text();
            };
            all << k;
        }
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
                    QVariant answer;
                    QMetaObject::invokeMethod(raw, "prepare", Q_RETURN_ARG(QVariant, answer),
                                              Q_ARG(QVariant, QVariant::fromValue(frame)));
                    return answer.value<QJSValue>();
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
        // The start-up steps run after the first frame, as the root view runs them.
        if (const QString why = waitSettled(window, nullptr, {window->size(), QString()}); !why.isEmpty()) {
            std::fprintf(stderr, "%s: the window did not come up: %s\n", qPrintable(c.name), qPrintable(why));
        }
        if (!rig.attach()) {
            std::fprintf(stderr, "%s: the start-up steps did not finish\n", qPrintable(c.name));
        }
        if (!c.page.isEmpty() && !c.single) {
            rig.toPage(c.page);
        }
        const std::function<bool()> ready =
            c.ready ? std::function<bool()>([&] { return c.ready(frame); }) : std::function<bool()>();
        const std::function<bool()> shown = [&] {
            return (!c.ready || c.ready(frame)) && (!c.shows || c.shows(frame));
        };
        QString language, theme;
        for (const Shot& shot : shots) {
            if (shot.language != language) {
                language = shot.language;
                rig.setLanguage(language);
            }
            if (shot.theme != theme) {
                theme = shot.theme;
                rig.setThemeMode(theme);
            }
            ++expected;
            const Expect expect{QSize(shot.width, c.height), language};
            window->resize(expect.size);
            clearScreen(frame);
            QString why = waitSettled(window, frame, expect, ready);
            if (why.isEmpty() && c.prepare) {
                // Each step once the screen has settled after the one before.
                for (QJSValue step = c.prepare(frame); why.isEmpty();) {
                    why = waitSettled(window, frame, expect, shown);
                    if (!why.isEmpty() || !step.isCallable()) {
                        break;
                    }
                    step = step.call();
                    if (step.isError()) {
                        why = QStringLiteral("a step failed: ") + step.toString();
                    }
                }
            }
            // What the picture shows is checked once more as it is taken.
            if (why.isEmpty()) {
                why = unsettled(window, frame, expect, c.prepare ? shown : ready);
            }
            const QImage image = window->grabWindow();
            const QString file =
                QStringLiteral("%1/%2-%3-w%4-%5.png").arg(dir, c.name, theme).arg(shot.width).arg(language);
            if (image.isNull() || !image.save(file)) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(file));
            } else if (!why.isEmpty()) {
                std::fprintf(stderr, "%s was taken before the screen settled: %s\n", qPrintable(file),
                             qPrintable(why));
            } else if (blank(image)) {
                std::fprintf(stderr, "%s is blank: nothing was drawn\n", qPrintable(file));
            } else {
                std::printf("wrote %s\n", qPrintable(file));
                std::fflush(stdout);
                ++written;
            }
            clearScreen(frame);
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
            const QString file = QStringLiteral("%1/init-error-light-w650-en.png").arg(dir);
            if (const QString why = waitSettled(errorWindow, nullptr, {errorWindow->size(), QString()});
                !why.isEmpty()) {
                std::fprintf(stderr, "%s: the error screen did not settle: %s\n", qPrintable(file),
                             qPrintable(why));
            } else if (errorWindow->grabWindow().save(file)) {
                std::printf("wrote %s\n", qPrintable(file));
                ++written;
            }
        }
    }
    std::printf("%d of %d written\n", written, expected);
    return written == expected ? 0 : 1;
}
