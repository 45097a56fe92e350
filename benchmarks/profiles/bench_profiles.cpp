// The code editor on a profile of 100,000 lines (about 5 MB of YAML).
//
// OpenToFirstFrame: the text handed to a new editor and the first frame rendered (software scene graph,
// 1000 x 800). OpenEditorPage: the same through QML: the editor page (app bar, find bar, scroll bars)
// created with the text as its content, to its first frame. TypeOneKey: one character typed into the open
// profile and the frame after it, near the top and after a jump to the end. JumpToEnd: the first jump to the
// last line (every highlight state above it worked out) and its frame. OneLongLine: 5 MB on a single line,
// opened (0) and typed into at its end (1). FindAll: every match of a term, plain and as a regular
// expression. Run with QT_QPA_PLATFORM=offscreen.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <memory>

#include "ui/app/profiles/editor/code_editor_item.h"
#include "ui/app/profiles/editor/text_search.h"
#include "ui/app/qml_surface.h"

Q_IMPORT_QML_PLUGIN(Varnel_ProfilesPlugin)

namespace {

using varnel::ui::CodeEditorItem;

// A profile like the large ones subscriptions send: settings, then proxies, half of them written
// out in block style over eight lines and half as one flow mapping a line; about 5 MB of YAML.
QString makeProfile(int lines) {
    QString s;
    s.reserve(lines * 52);
    s += QStringLiteral(
        "mixed-port: 7890\nallow-lan: false\nmode: rule\nlog-level: info\n# proxies\nproxies:\n");
    int n = 0;
    int count = 6;
    while (count < lines - 9) {
        if (n % 2 == 0) {
            s += QStringLiteral(
                     "  - name: \"HK %1 | Premium-%2\"\n    type: vmess\n    server: node%1.example-cdn.net\n"
                     "    port: %3\n    uuid: 8f3c2a7e-5d1b-4c9a-b6e2-%4\n    alterId: 0\n"
                     "    cipher: auto\n    udp: true\n")
                     .arg(n)
                     .arg(n % 17)
                     .arg(10000 + n % 50000)
                     .arg(QString::number(100000000000LL + n, 16));
            count += 8;
        } else {
            s += QStringLiteral(
                     "  - {name: \"SG %1 | Standard-%2\", type: ss, server: sg%1.example-cdn.net, port: %3, "
                     "cipher: aes-256-gcm, password: \"p4ss-%4-word\", udp: true, plugin: obfs, "
                     "plugin-opts: {mode: tls, host: cdn%2.example.org}, skip-cert-verify: true, tfo: "
                     "false}\n")
                     .arg(n)
                     .arg(n % 23)
                     .arg(20000 + n % 40000)
                     .arg(n * 7919 % 1000003);
            count += 1;
        }
        ++n;
    }
    return s;
}

const QString& profile() {
    static const QString text = makeProfile(100000);
    return text;
}

struct Scene {
    QQuickWindow window;
    CodeEditorItem* editor = nullptr;

    Scene() {
        window.resize(1000, 800);
        editor = new CodeEditorItem(window.contentItem());
        editor->setSize(QSizeF(1000, 800));
        editor->setLanguage(QStringLiteral("yaml"));
        window.show();
        editor->forceActiveFocus();
    }
    // Renders one frame now (the software scene graph draws into the grabbed image).
    void frame() { benchmark::DoNotOptimize(window.grabWindow()); }
};

void OpenToFirstFrame(benchmark::State& state) {
    const QString& text = profile();
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();
        scene->frame();
        state.ResumeTiming();
        scene->editor->setText(text);
        scene->frame();
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = double(profile().count(QLatin1Char('\n')));
    state.counters["MB"] = double(profile().toUtf8().size()) / 1e6;
}
BENCHMARK(OpenToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void OpenEditorPage(benchmark::State& state) {
    const QString& text = profile();
    QQmlEngine engine;
    varnel::registerQmlSurface(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Varnel.Profiles\nEditorPage { width: 1000; height: 800 }",
                      QUrl());
    if (component.isError()) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<QQuickWindow>();
        window->resize(1000, 800);
        window->show();
        state.ResumeTiming();
        std::unique_ptr<QObject> page(
            component.createWithInitialProperties({{QStringLiteral("content"), text}}));
        auto* item = qobject_cast<QQuickItem*>(page.get());
        item->setParentItem(window->contentItem());
        benchmark::DoNotOptimize(window->grabWindow());
        state.PauseTiming();
        page.reset();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenEditorPage)->Unit(benchmark::kMillisecond)->Iterations(5);

void TypeOneKey(benchmark::State& state) {
    Scene scene;
    scene.editor->setText(profile());
    if (state.range(0) == 1) {
        scene.editor->setCursorPosition(scene.editor->lineCount() - 3, 4);
    } else {
        scene.editor->setCursorPosition(40, 8);
    }
    scene.frame();
    for (auto _ : state) {
        scene.editor->insertText(QStringLiteral("x"));
        scene.frame();
    }
}
BENCHMARK(TypeOneKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void TypeOneKeyFindOpen(benchmark::State& state) {
    Scene scene;
    scene.editor->setText(profile());
    scene.editor->setFindOpen(true);
    scene.editor->setFindTerm(QStringLiteral("premium"));
    scene.editor->refreshFind();
    scene.editor->setCursorPosition(40, 8);
    scene.frame();
    for (auto _ : state) {
        scene.editor->insertText(QStringLiteral("x"));
        scene.frame();
    }
}
BENCHMARK(TypeOneKeyFindOpen)->Unit(benchmark::kMillisecond);

void JumpToEnd(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene;
        scene.editor->setText(profile());
        scene.frame();
        state.ResumeTiming();
        scene.editor->setCursorPosition(scene.editor->lineCount() - 1, 0);
        scene.frame();
    }
}
BENCHMARK(JumpToEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

// A 5 MB profile on a single line (a minified JSON configuration): opened, then a key typed at its end.
void OneLongLine(benchmark::State& state) {
    QString line = QStringLiteral("{\"proxies\": [");
    for (int i = 0; line.size() < 5000000; ++i) {
        line += QStringLiteral("{\"name\": \"n%1\", \"type\": \"ss\", \"port\": %1}, ").arg(i);
    }
    line += QStringLiteral("{}]}");
    const bool typing = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();
        scene->editor->setLanguage(QStringLiteral("json"));
        scene->frame();
        if (typing) {
            scene->editor->setText(line);
            scene->editor->setCursorPosition(0, int(line.size()));
            scene->frame();
        }
        state.ResumeTiming();
        if (typing) {
            scene->editor->insertText(QStringLiteral("x"));
        } else {
            scene->editor->setText(line);
        }
        scene->frame();
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(OneLongLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void FindAll(benchmark::State& state) {
    varnel::ui::editor::TextBuffer buffer;
    buffer.setText(profile());
    const bool regex = state.range(0) == 1;
    const QString term = regex ? QStringLiteral("node\\d+\\.example") : QStringLiteral("premium");
    std::size_t found = 0;
    for (auto _ : state) {
        found = varnel::ui::editor::findAll(buffer, term, false, regex).matches.size();
    }
    state.counters["matches"] = double(found);
}
BENCHMARK(FindAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
