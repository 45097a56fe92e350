// OrvaneCore, the stand-in proxy core. Started with the decimal port of the client's loopback
// listener as its only argument; it connects back and serves the control protocol until that
// connection closes or the client asks it to shut down.

#include "control_channel.h"
#include "core.h"

#include <QCoreApplication>

#include <cstdio>

#include <sys/resource.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // A connections reply under synthetic load is tens of megabytes, made and sent every second. Its
    // buffers are kept on the heap between replies instead of being mapped afresh (and every page
    // faulted in again) each time.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
#endif
    QCoreApplication app(argc, argv);
    using namespace varnel::standin;

    bool ok = false;
    const uint port = argc > 1 ? QString::fromLocal8Bit(argv[1]).toUInt(&ok) : 0;
    if (!ok || port == 0 || port > 65535) {
        std::fprintf(stderr, "usage: %s <control port>\n", argc > 0 ? argv[0] : "OrvaneCore");
        return 2;
    }
    if (const int files = qEnvironmentVariableIntValue("STANDIN_MAX_FILES"); files > 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(files);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (qEnvironmentVariableIntValue("STANDIN_EXIT_AT_ONCE") == 1) {
        Core::note("STANDIN_EXIT_AT_ONCE: exiting with code 3");
        return 3;
    }
    if (qEnvironmentVariableIntValue("STANDIN_NO_CONNECT") == 1) {
        Core::note("STANDIN_NO_CONNECT: not connecting back; waiting to be killed");
        return app.exec();
    }

    Core core;
    ControlChannel channel(static_cast<quint16>(port), Switches::fromEnvironment(), &core);
    QObject::connect(
        &channel, &ControlChannel::finished, &app, [&app](int code) { app.exit(code); },
        Qt::QueuedConnection);
    channel.start();
    Core::note(QStringLiteral("started; connecting to 127.0.0.1:%1").arg(port));
    return app.exec();
}
