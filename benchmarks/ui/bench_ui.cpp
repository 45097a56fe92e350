// UI-thread cost per frame of the dashboard's line chart and editable grid.
//
// LineChartSecond: one new list of samples arrives (one a second), is normalised and painted into the
// chart's image, for the list lengths the speed tile reaches over 10 minutes of one sample a second.
// LineChartTenMinutes: the whole 10 minutes, 600 updates; the figure is the mean per update, and the
// counter "worst_ms" the slowest single update.
// EditGridFrame: a 16-tile editable grid while its tiles shake and slide: one 16 ms step of the clock
// (bindings, translations, shake) and the polish pass, the work of the UI thread in each frame.
// LineChartSecondSoftware: the same chart update painted into an image, as the software scene graph
// has to (it cannot draw the chart's triangles).
// Run with QT_QPA_PLATFORM=offscreen.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "ui/components/animation_controller.h"
#include "ui/components/chart_items.h"

Q_IMPORT_QML_PLUGIN(Varnel_ComponentsPlugin)

namespace {

std::vector<QPointF> samples(int n) {
    std::vector<QPointF> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        out.emplace_back(i, 1e6 * (1.5 + std::sin(i * 0.37) + 0.3 * std::cos(i * 1.7)));
    return out;
}

// What the chart's scene-graph update does for a frame: interpolation, polyline and triangles.
size_t frameOnce(varnel::ui::LineChart& chart) {
    std::vector<varnel::ui::charts::ColoredVertex> fill, stroke;
    std::vector<quint32> indices;
    chart.buildGeometry(fill, stroke, indices);
    return fill.size() + stroke.size() + indices.size();
}

// The software fallback: the frame painted into an image.
void paintOnce(varnel::ui::LineChart& chart, QImage& image) {
    image.fill(Qt::transparent);
    QPainter p(&image);
    chart.paint(&p);
}

void LineChartSecond(benchmark::State& state) {
    varnel::ui::LineChart chart;
    chart.setSize(QSizeF(360, 140));
    chart.setColor(QColor(0x6750A4));
    QImage image(360, 140, QImage::Format_ARGB32_Premultiplied);
    const auto list = samples(int(state.range(0)));
    for (auto _ : state) {
        chart.setSeries(list);
        benchmark::DoNotOptimize(frameOnce(chart));
    }
}
BENCHMARK(LineChartSecond)->Arg(30)->Arg(60)->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond);

void LineChartSecondSoftware(benchmark::State& state) {
    varnel::ui::LineChart chart;
    chart.setSize(QSizeF(360, 140));
    chart.setColor(QColor(0x6750A4));
    QImage image(360, 140, QImage::Format_ARGB32_Premultiplied);
    const auto list = samples(int(state.range(0)));
    for (auto _ : state) {
        chart.setSeries(list);
        paintOnce(chart, image);
    }
}
BENCHMARK(LineChartSecondSoftware)->Arg(60)->Arg(600)->Unit(benchmark::kMicrosecond);

void LineChartTenMinutes(benchmark::State& state) {
    double worst = 0, total = 0;
    int updates = 0;
    for (auto _ : state) {
        varnel::ui::LineChart chart;
        chart.setSize(QSizeF(360, 140));
        chart.setColor(QColor(0x6750A4));
        std::vector<QPointF> list;
        for (int second = 0; second < 600; ++second) {
            list.emplace_back(second, 1e6 * (1.5 + std::sin(second * 0.37)));
            QElapsedTimer t;
            t.start();
            chart.setSeries(list);
            benchmark::DoNotOptimize(frameOnce(chart));
            const double ms = t.nsecsElapsed() / 1e6;
            worst = std::max(worst, ms);
            total += ms;
            ++updates;
        }
    }
    state.counters["worst_ms"] = worst;
    state.counters["mean_ms"] = updates ? total / updates : 0;
}
BENCHMARK(LineChartTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

struct GridScene {
    QQmlEngine engine;
    QQuickRenderControl control;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
    varnel::ui::AnimationClock clock;

    GridScene() {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window = std::make_unique<QQuickWindow>(&control);
        window->resize(1000, 900);
        QQmlComponent c(&engine);
        c.setData(R"(
import QtQuick
import Varnel.Components
SuperGrid {
    width: 1000
    crossAxisCount: 8
    mainAxisSpacing: 14
    crossAxisSpacing: 14
    tiles: {
        const t = []
        for (let i = 0; i < 16; ++i)
            t.push({ crossAxisCellCount: i % 5 === 4 ? 8 : 4, name: "Tile " + i })
        return t
    }
    tileDelegate: Component {
        CommonCard {
            property var tile
            implicitHeight: 90 + (tile ? (tile.name.length % 3) * 20 : 0)
            info: tile ? ({ label: tile.name, icon: "speed" }) : null
        }
    }
}
)",
                  QUrl());
        root = qobject_cast<QQuickItem*>(c.create());
        if (!root) {
            qFatal("%s", qPrintable(c.errorString()));
        }
        root->setParentItem(window->contentItem());
        clock.setManual(true);
        control.polishItems();
    }
    ~GridScene() { delete root; }

    // Starts a drag of tile 0 and rests it on tile 9 so that every tile slides.
    void startSlide() {
        QMetaObject::invokeMethod(root, "_dragStarted", Q_ARG(QVariant, 0), Q_ARG(QVariant, QPointF(20, 20)));
        QVariant cell;
        QMetaObject::invokeMethod(root, "_cell", Q_RETURN_ARG(QVariant, cell), Q_ARG(QVariant, 9));
        auto* nine = cell.value<QQuickItem*>();
        QMetaObject::invokeMethod(root, "_dragMoved",
                                  Q_ARG(QVariant, QPointF(nine->x() + 30, nine->y() + 30)));
        clock.advance(300);
    }
};

void EditGridFrame(benchmark::State& state) {
    GridScene scene;
    int frame = 0;
    for (auto _ : state) {
        if (frame++ % 20 == 0) {
            state.PauseTiming();
            QMetaObject::invokeMethod(scene.root, "_dragEnded");
            scene.clock.advance(3000);
            scene.startSlide();
            state.ResumeTiming();
        }
        scene.clock.advance(16);
        scene.control.polishItems();
    }
}
BENCHMARK(EditGridFrame)->Unit(benchmark::kMicrosecond);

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
