// One settings row's write as the configuration pages make it, with every row of the basic, DNS and
// geo pages watching its own field (41 watchers over four containers):
//
// WriteOneField: a switch row's tap (the patch record copied with one field changed and stored), the
// comparison of every watcher's selection and the one notification that follows.
// WriteListField: the same for a nameserver list of n entries, as the list page hands it back.
// Run with QT_QPA_PLATFORM=offscreen.

#include <QCoreApplication>
#include <QVariantList>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "state/containers/settings.h"
#include "ui/app/config/config_field.h"
#include "ui/app/config/config_fields.h"

using namespace varnel;
using namespace varnel::ui;

namespace {

struct Rows {
    state::Root root;
    std::vector<std::unique_ptr<ConfigField>> watchers;
    int told = 0;
    Rows() {
        for (const QString& name : config::fieldNames()) {
            auto watcher = std::make_unique<ConfigField>();
            watcher->bind(root);
            watcher->setField(name);
            QObject::connect(watcher.get(), &ConfigField::valueChanged, [this] { ++told; });
            watchers.push_back(std::move(watcher));
        }
    }
    void write(const QString& field, const QVariant& value) {
        root.update<KestrixConfig>(state::patchKestrixConfigProvider, [&](const KestrixConfig& c) {
            return config::writePatchField(c, field, value);
        });
    }
};

void WriteOneField(benchmark::State& state) {
    Rows rows;
    bool on = false;
    for (auto _ : state) {
        on = !on;
        rows.write(QStringLiteral("dns.ipv6"), on);
    }
    state.counters["told_per_write"] = double(rows.told) / double(state.iterations());
}
BENCHMARK(WriteOneField)->Unit(benchmark::kMicrosecond);

void WriteListField(benchmark::State& state) {
    Rows rows;
    QVariantList a, b;
    for (int i = 0; i < state.range(0); ++i) {
        a << QStringLiteral("https://resolver-%1.test/dns-query").arg(i);
        b << QStringLiteral("tls://10.0.%1.%2").arg(i / 256).arg(i % 256);
    }
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        rows.write(QStringLiteral("dns.nameserver"), flip ? a : b);
    }
    state.counters["told_per_write"] = double(rows.told) / double(state.iterations());
}
BENCHMARK(WriteListField)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
