#include "platform/qt_services.h"

#include "common/disk_work.h"
#include "common/ordered_file_writer.h"
#include "common/print.h"
#include "platform/method_channel.h"
#include "platform/taskbar_hint.h"
#include "platform/window.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSessionManager>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <thread>

#ifndef Q_OS_WIN
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace varnel::platform {

// ---- Window -------------------------------------------------------------------------------------

QtWindowService::QtWindowService(QObject* parent) : QObject(parent) {}

void QtWindowService::attach(QWindow* window) {
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
    }
}

QWindow& QtWindowService::require() const {
    if (!m_window) {
        throw std::logic_error("the main window is not attached");
    }
    return *m_window;
}

void QtWindowService::ensureInitialized() {
    require();
}

void QtWindowService::setTitleBarHidden(bool windowButtonsVisible) {
    // The client draws its own title bar and window buttons.
    QWindow& w = require();
    w.setFlags(w.flags() | Qt::FramelessWindowHint);
}

void QtWindowService::setMaximizable(bool maximizable) {
    QWindow& w = require();
    Qt::WindowFlags flags = w.flags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    flags.setFlag(Qt::WindowMaximizeButtonHint, maximizable);
    w.setFlags(flags);
}

void QtWindowService::center(QSize size) {
    QWindow& w = require();
    QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // A window larger than the screen keeps its title bar and corner on it.
    const QPoint centred(area.x() + (area.width() - size.width()) / 2,
                         area.y() + (area.height() - size.height()) / 2);
    w.setPosition(QPoint(std::max(area.left(), centred.x()), std::max(area.top(), centred.y())));
}

void QtWindowService::setPosition(QPoint topLeft) {
    require().setPosition(topLeft);
}

QCoro::Task<void> QtWindowService::waitUntilReadyToShow(QSize size, QSize minimumSize) {
    QWindow& w = require();
    w.setMinimumSize(minimumSize);
    w.resize(size);
    if (!w.handle()) {
        w.create();
    }
    co_return;
}

bool QtWindowService::isFullScreen() {
    return require().windowStates().testFlag(Qt::WindowFullScreen);
}

void QtWindowService::setFullScreen(bool fullScreen) {
    QWindow& w = require();
    w.setWindowStates(fullScreen ? (w.windowStates() | Qt::WindowFullScreen)
                                 : (w.windowStates() & ~Qt::WindowFullScreen));
}

bool QtWindowService::isMaximized() {
    return require().windowStates().testFlag(Qt::WindowMaximized);
}

void QtWindowService::unmaximize() {
    QWindow& w = require();
    w.setWindowStates(w.windowStates() & ~Qt::WindowMaximized);
}

bool QtWindowService::isMinimized() {
    return require().windowStates().testFlag(Qt::WindowMinimized);
}

void QtWindowService::restore() {
    QWindow& w = require();
    w.setWindowStates(w.windowStates() & ~Qt::WindowMinimized);
}

void QtWindowService::setSize(QSize size) {
    require().resize(size);
}

void QtWindowService::setMinimumSize(QSize size) {
    require().setMinimumSize(size);
}

void QtWindowService::setPreventClose(bool prevent) {
    m_preventClose = prevent;
}

void QtWindowService::show() {
    QWindow& w = require();
    if (w.windowStates().testFlag(Qt::WindowMinimized)) {
        w.setWindowStates(w.windowStates() & ~Qt::WindowMinimized);
    }
    w.show();
    w.raise();
}

void QtWindowService::hide() {
    require().hide();
}

void QtWindowService::focus() {
    require().requestActivate();
}

void QtWindowService::setSkipTaskbar(bool skip) {
    setWindowSkipsTaskbar(require(), skip);
}

void QtWindowService::minimize() {
    QWindow& w = require();
    if (!windowsCanBeMinimized()) {
        // Nothing would act on the request, and Qt would still take the window for minimised while
        // it shows as before (a later minimise would then be no change at all): say why nothing
        // happens instead.
        commonPrint().log(QStringLiteral("window: no window manager runs on this display, so the window "
                                         "cannot be minimised and stays as it is"),
                          LogLevel::warning);
        return;
    }
    w.setWindowStates((w.windowStates() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
}

void QtWindowService::maximize() {
    QWindow& w = require();
    w.setWindowStates((w.windowStates() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

void QtWindowService::startDragging() {
    // Only where the window system offers a move driven by the pointer (not offscreen).
    if (!require().startSystemMove()) {
        commonPrint().log(QStringLiteral("window: this platform cannot move the window with the pointer"),
                          LogLevel::debug);
    }
}

QSize QtWindowService::size() {
    return require().size();
}

QPoint QtWindowService::position() {
    return require().position();
}

void QtWindowService::close() {
    m_closing = true;
    require().close();
}

bool QtWindowService::isVisible() {
    return m_window && m_window->isVisible();
}

bool QtWindowService::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Close:
        if (m_preventClose && !m_closing) {
            event->ignore();
            emit closeRequested();
            return true;
        }
        break;
    case QEvent::Move:
        emit moved();
        break;
    case QEvent::Resize:
        emit resized();
        break;
    case QEvent::WindowStateChange: {
        const bool minimizedNow = m_window->windowStates().testFlag(Qt::WindowMinimized);
        if (minimizedNow && !m_wasMinimized) {
            emit minimized();
        } else if (!minimizedNow && m_wasMinimized) {
            emit restored();
        }
        m_wasMinimized = minimizedNow;
        break;
    }
    case QEvent::FocusIn:
        emit focused();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

QList<QRect> QtScreenService::displays() {
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens()) {
        areas.append(screen->availableGeometry());
    }
    return areas;
}

// ---- Tray ---------------------------------------------------------------------------------------

namespace {

QIcon trayIcon(const QString& asset) {
    for (const QString& candidate :
         {QStringLiteral(":/") + asset, QCoreApplication::applicationDirPath() + u'/' + asset, asset}) {
        if (QFile::exists(candidate)) {
            return QIcon(candidate);
        }
    }
    // No asset shipped beside this build: a plain mark in the icon's colour keeps the tray usable.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(asset.contains(QLatin1String("red")) ? QColor(0xd3, 0x2f, 0x2f)
                                                          : QColor(0x21, 0x21, 0x21));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 2, 28, 28), 7, 7);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QtTrayService::QtTrayService(QObject* parent) : QObject(parent) {}

QtTrayService::~QtTrayService() = default;

QSystemTrayIcon& QtTrayService::icon() {
    if (!m_icon) {
        m_icon = std::make_unique<QSystemTrayIcon>();
        connect(m_icon.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger) {
                        emit leftClicked();
                    } else if (reason == QSystemTrayIcon::Context) {
                        emit rightClicked();
                    }
                });
        m_icon->show();
    }
    return *m_icon;
}

void QtTrayService::setIcon(const QString& asset) {
    icon().setIcon(trayIcon(asset));
}

void QtTrayService::setToolTip(const QString& text) {
    icon().setToolTip(text);
}

void QtTrayService::setContextMenu(std::vector<TrayMenuItem> items) {
    auto menu = std::make_unique<QMenu>();
    for (const TrayMenuItem& item : items) {
        if (item.kind == TrayMenuItem::Kind::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.label);
        action->setEnabled(!item.disabled);
        if (item.kind == TrayMenuItem::Kind::checkbox) {
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
        const int id = item.id;
        const bool checked = item.checked;
        const auto run = item.action;
        connect(action, &QAction::triggered, this, [this, action, id, checked, run] {
            // Qt flips the check on a click; the state decides it, and the next update shows the change.
            if (action->isCheckable()) {
                action->setChecked(checked);
            }
            if (run) {
                run();
            }
            emit menuItemTriggered(id);
        });
    }
    icon().setContextMenu(menu.get());
    m_menu = std::move(menu); // the previous menu goes only after the icon stopped using it
    m_items = std::move(items);
}

void QtTrayService::popUpContextMenu() {
    if (m_menu) {
        m_menu->popup(QCursor::pos());
    }
}

bool QtTrayService::isShown() const {
    return m_icon && m_icon->isVisible();
}

void QtTrayService::destroy() {
    if (m_icon) {
        m_icon->hide();
        m_icon.reset();
    }
    m_menu.reset();
    m_items.clear();
}

// ---- File dialogs -------------------------------------------------------------------------------

namespace {

QCoro::Task<std::optional<QString>> runDialog(std::unique_ptr<QFileDialog> owned) {
    QFileDialog* dialog = owned.release();
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    std::optional<QString> chosen;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        chosen = dialog->selectedFiles().first();
    }
    dialog->deleteLater();
    co_return chosen;
}

} // namespace

QCoro::Task<std::optional<QString>> QtFileDialogs::openFile(QString initialDir) {
    auto dialog = std::make_unique<QFileDialog>(nullptr, QString(), initialDir);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const auto chosen = co_await runDialog(std::move(dialog));
    co_return chosen;
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QString suggestedName, QString initialDir) {
    auto dialog = std::make_unique<QFileDialog>(nullptr, QString(), initialDir);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    const auto chosen = co_await runDialog(std::move(dialog));
    co_return chosen;
}

QCoro::Task<std::optional<QString>> QtFileDialogs::openImage(QString initialDir) {
    auto dialog = std::make_unique<QFileDialog>(nullptr, QString(), initialDir);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
    const auto chosen = co_await runDialog(std::move(dialog));
    co_return chosen;
}

void writeClipboardText(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

// ---- window_ext native side (Linux) -------------------------------------------------------------

#ifndef Q_OS_WIN
namespace {
int g_termPipe[2] = {-1, -1};

void onTerm(int) {
    // Only what is safe in a signal handler: one byte for the exit's own thread.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_termPipe[1], &byte, 1);
    errno = saved;
}

// The exit's own thread. It hears SIGTERM whatever holds the UI thread (a file dialog syncing its
// settings there, a huge text being read), arms the exit's limit at once, and only then hands the exit
// to the UI thread, where it runs as any other exit does.
void readTerminations(const std::function<void()>& notify) {
    while (true) {
        char byte = 0;
        const auto got = ::read(g_termPipe[0], &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        armExitLimit();
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, notify, Qt::QueuedConnection);
        }
    }
}
} // namespace
#endif

void installNativeWindowExt(MethodChannel& channel) {
    auto notify = [&channel] {
        [](MethodChannel& ch) -> QCoro::Task<void> {
            try {
                const QString method = QStringLiteral("shouldTerminate");
                co_await ch.invokeFromPlatform(method, QVariant());
            } catch (const std::exception& error) {
                commonPrint().log(QStringLiteral("window_ext: ") + QString::fromUtf8(error.what()),
                                  LogLevel::warning);
            }
        }(channel);
    };
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::commitDataRequest, app, [notify](QSessionManager&) {
            // The session ends: the limit holds from here, as for SIGTERM.
            armExitLimit();
            notify();
        });
    }
#ifndef Q_OS_WIN
    // SIGTERM is how the desktop and init systems ask a process to end: end through the client's own
    // exit so the system proxy is cleared and the core stopped.
    if (g_termPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_termPipe) == 0) {
        // A burst of signals never holds the handler: a byte that finds the buffer full is not needed.
        ::fcntl(g_termPipe[1], F_SETFL, ::fcntl(g_termPipe[1], F_GETFL) | O_NONBLOCK);
        // Made here, on the UI thread: arming the limit gives them the exit's deadline, and the exit's
        // thread must not be the one to make them.
        fileWriter();
        diskWork();
        std::thread(readTerminations, std::function<void()>(notify)).detach();
        struct sigaction action {};
        action.sa_handler = &onTerm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
    }
#endif
}

} // namespace varnel::platform
