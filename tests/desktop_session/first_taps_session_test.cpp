// First taps through the real window under a real window manager: the client as a process on a
// virtual display with openbox managing it, pressed with xdotool where a user presses, and read back
// from the window's own pixels. Each tap is the first press after something changed: edit mode just
// left with Escape, a dialog just closed, the start button just turned into the run time under the
// pointer, the focus just back from another program's window, the window just minimised and shown
// again, maximised or restored. Every tap must land at once: one press, and the page or dialog it
// leads to shows.

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "free_port.h"
#include "session_client.h"
#include "standin.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// Rounds of every situation in each layout; VARNEL_TAP_ROUNDS asks for more (a hunt for a rare loss).
int rounds() {
    const int asked = qEnvironmentVariableIntValue("VARNEL_TAP_ROUNDS");
    return asked > 0 ? asked : 2;
}

// The window's pixels as the X server has them (xwd), or a null image when they cannot be read.
QImage capture(const QString& window) {
    QProcess xwd;
    xwd.start(QStringLiteral("xwd"), {QStringLiteral("-id"), window, QStringLiteral("-silent")});
    if (!xwd.waitForFinished(30000) || xwd.exitCode() != 0) {
        return {};
    }
    const QByteArray data = xwd.readAllStandardOutput();
    if (data.size() < 100) {
        return {};
    }
    // The dump's header is 25 big-endian 32-bit fields, the window's name after them.
    auto field = [&](int index) {
        const auto* p = reinterpret_cast<const uchar*>(data.constData()) + 4 * index;
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
    };
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const quint32 bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const qsizetype offset = qsizetype(headerSize) + qsizetype(colours) * 12;
    // A TrueColor screen of 24 bits in 32-bit pixels, least significant byte first (Xvfb's).
    if (bitsPerPixel != 32 || byteOrder != 0 || data.size() < offset + qsizetype(bytesPerLine) * height) {
        return {};
    }
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        memcpy(image.scanLine(int(y)), data.constData() + offset + qsizetype(y) * bytesPerLine, width * 4);
    }
    return image;
}

// Where a user presses in each layout of the home shell, in window coordinates: the navigation rail of
// the window's default size, and the bottom bar of a narrow window.
struct Layout {
    const char* name;
    QSize size;
    QPoint edit, coreStatus, start, settings, dashboard;
    // Spots inside the selection pill of the settings and dashboard destinations, clear of their
    // icons, and one of the bar beside the dashboard's pill.
    QPoint settingsPill, dashboardPill, besidePill;
    // A spot of plain page background, dimmed by a dialog's barrier.
    QPoint plain;
};

// The sign-in stage's email field in the default window.
constexpr QPoint kEmailField{468, 290};

// clang-format off
const Layout kLayouts[] = {
    //            size        edit       core status start       settings    dashboard
    {"rail",       {650, 570}, {621, 67}, {582, 67},  {606, 526}, {40, 282},  {40, 74},
    //            settings pill dashboard pill beside   plain
                   {16, 282},   {16, 74},      {4, 74}, {330, 95}},
    {"bottom bar", {500, 700}, {374, 67}, {334, 67},  {456, 576}, {450, 648}, {50, 648},
                   {424, 648},  {24, 648},     {8, 648}, {250, 95}},
};
// clang-format on

class Window {
public:
    explicit Window(QString id) : m_id(std::move(id)) {}
    const QString& id() const { return m_id; }

    QImage shot() const { return capture(m_id); }
    // The pointer moved to the spot and pressed there in one go, as a quick hand does.
    void tap(QPoint p) const {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), m_id, QString::number(p.x()),
                 QString::number(p.y()), QStringLiteral("click"), QStringLiteral("1")});
    }
    void moveTo(QPoint p) const {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), m_id, QString::number(p.x()),
                 QString::number(p.y())});
    }
    // Until what the window shows holds; on a failure the last picture is kept for a look.
    ::testing::AssertionResult shows(const std::function<bool(const QImage&)>& pred, const char* what) const {
        QImage last;
        if (waitUntil(
                [&] {
                    last = shot();
                    return !last.isNull() && pred(last);
                },
                kSettle)) {
            return ::testing::AssertionSuccess();
        }
        const QString kept = QDir::temp().filePath(
            QStringLiteral("varnel-first-taps-%1.png").arg(QCoreApplication::applicationPid()));
        last.save(kept);
        return ::testing::AssertionFailure()
               << what << " does not show (the window: " << kept.toStdString() << ")";
    }

private:
    QString m_id;
};

// A window of another program, to take the focus away from the client.
class OtherProgram {
public:
    OtherProgram() {
        m_process.start(QStringLiteral("xlogo"),
                        {QStringLiteral("-geometry"), QStringLiteral("120x120+1100+600")});
        m_window =
            xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--class"), QStringLiteral("xlogo")})
                .split(u'\n', Qt::SkipEmptyParts)
                .value(0);
    }
    ~OtherProgram() {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    // Takes the focus, through the window manager, and holds it once this returns.
    void activate() const { xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window}); }
    bool shown() const { return !m_window.isEmpty(); }

private:
    QProcess m_process;
    QString m_window;
};

class DesktopFirstTapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(clientPath()) && standinCoreBuilt())
            << "the client and its core are built with the test";
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through in_session.sh";
        for (const char* tool : {"openbox", "xwd", "xlogo"}) {
            ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                << tool << " is missing (scripts/install-deps.sh installs it)";
        }
        m_manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_manager.start(QStringLiteral("openbox"), {});
        ASSERT_TRUE(m_manager.waitForStarted());
    }
    void TearDown() override {
        m_manager.terminate();
        m_manager.waitForFinished(10000);
    }

    QTemporaryDir m_data;
    QProcess m_manager;
};

// The client's shown window: its largest visible one.
QString windowOf(qint64 pid) {
    QString best;
    int bestArea = 0;
    waitUntil(
        [&] {
            const QStringList ids =
                xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--pid"), QString::number(pid)})
                    .split(u'\n', Qt::SkipEmptyParts);
            for (const QString& id : ids) {
                const QImage image = capture(id);
                if (image.width() * image.height() > bestArea) {
                    bestArea = image.width() * image.height();
                    best = id;
                }
            }
            return bestArea > 100 * 100;
        },
        kSettle);
    return best;
}

// The stand-in panel on a port of its own, with nothing to announce (the notice would open over the
// first page).
class Panel {
public:
    explicit Panel(const QString& folder) {
        const QString portFile = folder + QStringLiteral("/panel.port");
        m_process.start(QStringLiteral(VARNEL_BIN_DIR "/standin_panel"),
                        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"),
                         portFile, QStringLiteral("--notice=none")});
        waitUntil([&] { return fileBytes(portFile).trimmed().toInt() > 0; }, kSettle);
        m_port = fileBytes(portFile).trimmed().toInt();
    }
    ~Panel() {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    bool listens() const { return m_port > 0; }

private:
    QProcess m_process;
    int m_port = 0;
};

TEST_F(DesktopFirstTapsTest, EveryFirstTapLandsAfterEscapeADialogAStartOrAFocusChange) {
    // A home with a mixed port of its own (no other client on the machine holds it) and no update
    // check (its dialog would come over the page at a moment of its own), signed in through the
    // sign-in stage as a user is.
    seedHome(m_data.filePath(QStringLiteral("Varnel")), freePort(),
             [](Config& config) { config.appSettingProps.autoCheckUpdate = false; });
    const Panel panel(m_data.path());
    ASSERT_TRUE(panel.listens());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("VARNEL_DEV_PANEL"), panel.url());
    ClientProcess client = startClient(m_data.path(), extra);
    ASSERT_TRUE(client.waitForOutput(QStringLiteral("[INIT] attach complete")))
        << client.output().toStdString();
    const Window window(windowOf(client.processId()));
    ASSERT_FALSE(window.id().isEmpty());
    // The window manager has taken the window over once it activates it on request (without one,
    // xdotool refuses: nothing answers for the active window).
    ASSERT_TRUE(waitUntil(
        [&] {
            QProcess activate;
            activate.start(QStringLiteral("xdotool"),
                           {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window.id()});
            return activate.waitForFinished(30000) && activate.exitCode() == 0;
        },
        kSettle));
    xdotool({QStringLiteral("windowmove"), window.id(), QStringLiteral("0"), QStringLiteral("0")});

    // The window's first frames may still show the session being read: the e-mail field is pressed
    // once the sign-in stage has been drawn.
    ASSERT_TRUE(client.waitForOutput(QStringLiteral("first frame of signInStage"), kSettle))
        << client.output().toStdString();
    window.tap(kEmailField);
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
             QStringLiteral("demo@varnel.test")});
    xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"),
             QStringLiteral("varnel-demo")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(client.waitForOutput(QStringLiteral("[AUTH] post-login subscription sync ok")))
        << client.output().toStdString();
    const OtherProgram other;
    ASSERT_TRUE(other.shown());

    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        xdotool({QStringLiteral("windowsize"), window.id(), QString::number(layout.size.width()),
                 QString::number(layout.size.height())});
        window.moveTo(layout.plain);
        // The dashboard is the shown page: its destination's pill stands out from the bar around it.
        ASSERT_TRUE(window.shows(
            [&](const QImage& s) {
                return s.size() == layout.size &&
                       s.pixel(layout.dashboardPill) != s.pixel(layout.besidePill) &&
                       s.pixel(layout.settingsPill) == s.pixel(layout.besidePill);
            },
            "the dashboard in this layout"));
        const QImage rest = window.shot();
        const QRgb selected = rest.pixel(layout.dashboardPill);
        const QRgb plain = rest.pixel(layout.plain);
        auto onSettings = [&](const QImage& s) { return s.pixel(layout.settingsPill) == selected; };
        auto onDashboard = [&](const QImage& s) { return s.pixel(layout.dashboardPill) == selected; };
        auto dimmed = [&](const QImage& s) { return s.pixel(layout.plain) != plain; };
        auto clear = [&](const QImage& s) { return s.pixel(layout.plain) == plain; };
        const QRect editBox(layout.edit - QPoint(14, 14), QSize(28, 28));

        for (int round = 0; round < rounds(); ++round) {
            SCOPED_TRACE(round);
            // The settings destination right after Escape left edit mode.
            window.moveTo(layout.edit);
            ASSERT_TRUE(window.shows([&](const QImage& s) { return s.copy(editBox) != rest.copy(editBox); },
                                     "the edit button's hover"));
            const QImage hovered = window.shot().copy(editBox);
            window.tap(layout.edit);
            ASSERT_TRUE(
                window.shows([&](const QImage& s) { return s.copy(editBox) != hovered; }, "edit mode"));
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            window.tap(layout.settings);
            ASSERT_TRUE(window.shows(onSettings, "the settings page, tapped right after Escape"));
            window.tap(layout.dashboard);
            ASSERT_TRUE(window.shows(onDashboard, "the dashboard"));
            ASSERT_TRUE(window.shows([&](const QImage& s) { return s.copy(editBox) == rest.copy(editBox); },
                                     "the edit button, edit mode left with Escape"));

            // The core status button, right after a dialog closed.
            for (int press = 0; press < 2; ++press) {
                window.tap(layout.coreStatus);
                ASSERT_TRUE(window.shows(dimmed, "the core status button's dialog")) << "press " << press;
                xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
                ASSERT_TRUE(window.shows(clear, "the dashboard without the dialog")) << "press " << press;
            }

            // The settings destination right after the start button was pressed, then the start button
            // again once it turned into the run time under the pointer.
            const qsizetype started = client.count(QStringLiteral("updateStatus complete isStart=true"));
            window.tap(layout.start);
            window.tap(layout.settings);
            ASSERT_TRUE(window.shows(onSettings, "the settings page, tapped right after the start"));
            ASSERT_TRUE(client.waitForCount(QStringLiteral("updateStatus complete isStart=true"), started + 1,
                                            kSettle))
                << client.output().toStdString();
            window.tap(layout.dashboard);
            ASSERT_TRUE(window.shows(onDashboard, "the dashboard"));
            // On the bottom bar the pages slide (300 ms) while the bar's pill has already moved: a tap
            // before the page is in place lands on whatever slides under it, as a user's would.
            ASSERT_TRUE(window.shows([&](const QImage& s) { return s.copy(editBox) == rest.copy(editBox); },
                                     "the dashboard in place"));
            const qsizetype stopped = client.count(QStringLiteral("updateStatus complete isStart=false"));
            window.tap(layout.start);
            ASSERT_TRUE(client.waitForCount(QStringLiteral("updateStatus complete isStart=false"),
                                            stopped + 1, kSettle))
                << "the run time pressed to stop\n"
                << client.output().toStdString();

            // The first press after another program's window had the focus.
            other.activate();
            window.tap(layout.settings);
            ASSERT_TRUE(window.shows(onSettings, "the settings page, tapped with the focus elsewhere"));
            other.activate();
            window.tap(layout.dashboard);
            ASSERT_TRUE(window.shows(onDashboard, "the dashboard, tapped with the focus elsewhere"));
        }

        if (layout.size != kLayouts[0].size) {
            continue;
        }
        // The first press after the window changed through its title bar's buttons and the window
        // manager: minimised and shown again, maximised (the rail stays at the same place), restored.
        // The title bar's buttons, from the window's right edge.
        auto titleButton = [](int width, int fromRight) { return QPoint(width - fromRight, 19); };
        const QPoint minimize = titleButton(layout.size.width(), 107);
        const QPoint maximize = titleButton(layout.size.width(), 67);
        window.tap(minimize);
        ASSERT_TRUE(waitUntil([&] { return window.shot().isNull(); }, kSettle)) << "the window minimised";
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window.id()});
        window.tap(layout.settings);
        ASSERT_TRUE(window.shows(onSettings, "the settings page, tapped after the window came back"));
        window.tap(maximize);
        ASSERT_TRUE(
            window.shows([&](const QImage& s) { return s.width() > layout.size.width(); }, "maximised"));
        window.tap(layout.dashboard);
        ASSERT_TRUE(window.shows(onDashboard, "the dashboard, tapped in the maximised window"));
        window.tap(titleButton(window.shot().width(), 67));
        ASSERT_TRUE(window.shows([&](const QImage& s) { return s.size() == layout.size; }, "restored"));
        window.tap(layout.settings);
        ASSERT_TRUE(window.shows(onSettings, "the settings page, tapped in the restored window"));
        window.tap(layout.dashboard);
        ASSERT_TRUE(window.shows(onDashboard, "the dashboard"));
    }
}

} // namespace
