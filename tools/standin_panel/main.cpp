// standin_panel [--host 127.0.0.1] [--port 0] [--port-file <path>] [--public-url <url>]
//               [--state-file <path>] [--account <email>:<password>] [--<switch>=<value> ...]
// Prints "standin_panel listening on http://<host>:<port>" once it listens. Switches also come from
// STANDIN_PANEL_<NAME> environment variables (name upper-cased, "-" as "_"); the command line wins.
// With --state-file the sessions it gives and the subscription tokens are kept there across runs.

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QSaveFile>

#include <cstdio>

#include "panel.h"

namespace {

// These names are looked up in the environment only. The command line takes a switch of any name,
// so login-echo, subscribe-url and subscription-failures, which the panel also reads, can be given
// there.
const QStringList kSwitches{"login",       "login-status", "status",       "redirect",    "html",
                            "delay-ms",    "plan",         "session",      "only",        "subscription",
                            "invite-code", "request-log",  "quick-login",  "app-version", "app-links",
                            "notice",      "rules-status", "rule-contract"};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0;
    QString portFile;
    QString publicUrl;
    QString stateFile;
    // The demo account is there from the start; --account adds to it and does not replace it.
    QStringList accounts{QStringLiteral("demo@varnel.test:varnel-demo")};

    QMap<QString, QString> switches;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Read before the arguments, because a later insert under the same name replaces the value.
    // login-status, for example, is looked up as STANDIN_PANEL_LOGIN_STATUS.
    for (const QString& name : kSwitches) {
        const QString variable =
            QStringLiteral("STANDIN_PANEL_") + name.toUpper().replace(QLatin1Char('-'), QLatin1Char('_'));
        if (env.contains(variable)) {
            switches.insert(name, env.value(variable));
        }
    }
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString arg = args[i];
        // Takes the following argument and moves i past it. At the end of the line it gives an
        // empty text, so a trailing --port becomes 0, which lets the system choose.
        auto next = [&]() { return i + 1 < args.size() ? args[++i] : QString(); };
        if (arg == QLatin1String("--host")) {
            host = next();
        } else if (arg == QLatin1String("--port")) {
            port = static_cast<quint16>(next().toUInt());
        } else if (arg == QLatin1String("--port-file")) {
            portFile = next();
        } else if (arg == QLatin1String("--public-url")) {
            publicUrl = next();
        } else if (arg == QLatin1String("--state-file")) {
            stateFile = next();
        } else if (arg == QLatin1String("--account")) {
            accounts.append(next());
        } else if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            // For --delay-ms=500 the sign is at index 10: mid(2, 8) is the name delay-ms and
            // mid(11) the value 500. Only the first sign splits, so a value may hold more of them.
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            switches.insert(arg.mid(2, eq - 2), arg.mid(eq + 1));
        } else {
            std::fprintf(stderr, "standin_panel: unknown argument %s\n", qPrintable(arg));
            return 2;
        }
    }

    varnel::standin::Panel panel(switches);
    panel.setPublicUrl(publicUrl);
    // Accounts come before useStateFile, which gives saved tokens only to accounts that exist by
    // then. The first colon splits, so a password may contain colons; an entry without a colon or
    // an email is dropped.
    for (const QString& account : accounts) {
        const qsizetype colon = account.indexOf(QLatin1Char(':'));
        if (colon > 0) {
            panel.addAccount(account.left(colon), account.mid(colon + 1));
        }
    }
    if (!stateFile.isEmpty()) {
        QString error;
        if (!panel.useStateFile(stateFile, &error)) {
            // Tokens of a stand-in: the clients sign in again, and the next sign-in writes a new file.
            std::fprintf(stderr, "standin_panel: the state file %s %s; starting without it\n",
                         qPrintable(stateFile), qPrintable(error));
        }
    }
    const quint16 bound = panel.listen(host, port);
    if (bound == 0) {
        std::fprintf(stderr, "standin_panel: %s\n", qPrintable(panel.listenError()));
        return 1;
    }
    // Written once the port is bound, so a reader that finds the new number can connect. QSaveFile
    // puts the file in place at commit, so no half-written number is seen.
    if (!portFile.isEmpty()) {
        QSaveFile file(portFile);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray::number(bound) + '\n');
            file.commit();
        }
    }
    std::printf("standin_panel listening on http://%s:%u\n", qPrintable(host), bound);
    // stdout to a pipe or file is buffered, and exec does not return while the panel runs, so a
    // waiting parent process would not see the line without the flush.
    std::fflush(stdout);
    return app.exec();
}
