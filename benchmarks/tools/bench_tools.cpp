// UI-thread cost of what the tools screens do per user action, without a scene:
//
// ColourGridSelect/N: the colour grid model taking a theme state in which another of N user colours is
// selected (the rows whose selection changed are told, nothing is reset).
// ColourGridAddRemove/N: the same model taking a state with one colour appended, then the state
// without it again (one inserted and one removed row per iteration).
// RecordKey: one key event of the recording dialog turned into a binding, with three keys held.
// BindingText: the text of a binding with two modifiers, as every hotkey row shows it.

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include "models/config.h"
#include "ui/app/tools/hotkey_recorder.h"
#include "ui/app/tools/tools_format.h"
#include "ui/app/tools/tools_view_models.h"

namespace {

using namespace varnel;

ThemeProps withColours(int n) {
    ThemeProps props = defaultThemeProps();
    props.primaryColors.clear();
    for (int i = 0; i < n; ++i) {
        props.primaryColors.push_back(0xFF000000u | quint32(i * 2654435761u % 0xFFFFFFu));
    }
    return props;
}

void ColourGridSelect(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ui::ThemeColorModel model;
    ThemeProps props = withColours(n);
    int i = 0;
    for (auto _ : state) {
        props.primaryColor = props.primaryColors[i++ % n];
        model.apply(props);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(ColourGridSelect)->Arg(7)->Arg(64)->Arg(512);

void ColourGridAddRemove(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    ui::ThemeColorModel model;
    const ThemeProps base = withColours(n);
    ThemeProps more = base;
    more.primaryColors.push_back(0xFF2E7D32u);
    model.apply(base);
    for (auto _ : state) {
        model.apply(more);
        model.apply(base);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(ColourGridAddRemove)->Arg(7)->Arg(64)->Arg(512);

void RecordKey(benchmark::State& state) {
    // Left Control, left Alt and A (USB HID usage codes) held; A is the event's key.
    const QSet<std::uint32_t> held{0x000700E0u, 0x000700E2u, 0x00070004u};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::recordKey(HotAction::start, 0x00070004u, held));
    }
}
BENCHMARK(RecordKey);

void BindingText(benchmark::State& state) {
    HotKeyAction binding;
    binding.action = HotAction::proxy;
    binding.key = 0x00070004u;
    binding.modifiers = {KeyboardModifier::control, KeyboardModifier::alt};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ui::hotKeyBindingText(binding));
    }
}
BENCHMARK(BindingText);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
