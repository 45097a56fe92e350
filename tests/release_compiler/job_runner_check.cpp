// The job runner as the release compiler builds it. The client ships compiled by g++ at -O2 while the
// tests' build uses clang at -O0, and g++ 12 at -O2 once compiled the runner's loop so that it never
// went idle after its first job: the desktop's proxy setting then kept the first start's port through
// every later stop. A plain program (no test framework) so that nothing but the runner and Qt needs
// the release compiler.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <cstdio>
#include <functional>

#include "app/managers/latest_job_runner.h"
#include "common/print.h"

namespace varnel {
// The runner logs a failed job; the program prints it instead of linking the logger.
void CommonPrint::log(const QString& text, LogLevel) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
}
CommonPrint& commonPrint() {
    static CommonPrint print;
    return print;
}
} // namespace varnel

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) {
        ++failures;
    }
}

// Runs events until `done` holds; only a hang reaches the limit.
bool waitFor(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return done();
}

// A job that waits for the event loop once, as a desktop call does, and notes that it ran.
QCoro::Task<void> note(QString* ran, QChar name) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
    ran->append(name);
}

// A job that waits until the gate opens.
QCoro::Task<void> held(QString* ran, QTimer* gate, QChar name) {
    co_await qCoro(gate, &QTimer::timeout);
    ran->append(name);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    varnel::LatestJobRunner runner(QStringLiteral("check"));
    QString ran;

    runner.request([&ran]() { return note(&ran, u'a'); });
    check(waitFor([&] { return ran == QLatin1String("a") && runner.idle(); }),
          "the first job runs and the runner goes idle");

    runner.request([&ran]() { return note(&ran, u'b'); });
    check(waitFor([&] { return ran == QLatin1String("ab") && runner.idle(); }),
          "a job asked for afterwards runs too");

    // While one job runs, a second and a third are asked for: the third replaces the second.
    QTimer gate;
    gate.setSingleShot(true);
    runner.request([&ran, &gate]() { return held(&ran, &gate, u'c'); });
    runner.request([&ran]() { return note(&ran, u'd'); });
    runner.request([&ran]() { return note(&ran, u'e'); });
    gate.start(0);
    check(waitFor([&] { return ran == QLatin1String("abce") && runner.idle(); }),
          "the last of the jobs asked for during a running one runs after it");

    // Coroutine jobs whose body awaits, as the system proxy's are.
    for (int round = 0; round < 20; ++round) {
        runner.request([&ran]() -> QCoro::Task<void> { co_await note(&ran, u'f'); });
    }
    check(waitFor([&] { return ran.endsWith(u'f') && runner.idle(); }),
          "coroutine jobs run and leave the runner idle");

    std::printf("%s\n", failures == 0 ? "all held" : "some failed");
    return failures == 0 ? 0 : 1;
}
