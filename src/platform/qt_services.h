#pragma once
// Qt implementations of the window, screen, tray and file-dialog services (used on every desktop:
// the main window, the tray and the dialogs are Qt's on Windows as well).

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWindow>

#include <memory>

#include "platform/picker.h"
#include "platform/tray.h"
#include "platform/window.h"

class QMenu;

namespace varnel::platform {

// The main window service over a QWindow (the root view's window, attached once it exists).
class QtWindowService : public QObject, public WindowService {
    Q_OBJECT
public:
    explicit QtWindowService(QObject* parent = nullptr);
    void attach(QWindow* window);
    QWindow* window() const { return m_window; }

    void ensureInitialized() override;
    void setTitleBarHidden(bool windowButtonsVisible) override;
    void setMaximizable(bool maximizable) override;
    void center(QSize size) override;
    void setPosition(QPoint topLeft) override;
    QCoro::Task<void> waitUntilReadyToShow(QSize size, QSize minimumSize) override;
    bool isFullScreen() override;
    void setFullScreen(bool fullScreen) override;
    bool isMaximized() override;
    void unmaximize() override;
    bool isMinimized() override;
    void restore() override;
    void setSize(QSize size) override;
    void setMinimumSize(QSize size) override;
    void setPreventClose(bool prevent) override;
    void show() override;
    void hide() override;
    void focus() override;
    void setSkipTaskbar(bool skip) override;
    void close() override;
    bool isVisible() override;
    void minimize() override;
    void maximize() override;
    void startDragging() override;
    QSize size() override;
    QPoint position() override;

signals:
    // The close button was used while closing is prevented.
    void closeRequested();
    // The window's events, as the window manager of the controller layer hears them.
    void moved();
    void resized();
    void minimized();
    // Back from minimised.
    void restored();
    void focused();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWindow& require() const;

    QPointer<QWindow> m_window;
    bool m_preventClose = false;
    bool m_closing = false;
    bool m_wasMinimized = false;
};

class QtScreenService : public ScreenService {
public:
    QList<QRect> displays() override;
};

// QSystemTrayIcon with a QMenu built from the menu model (needs a QApplication).
class QtTrayService : public QObject, public TrayService {
    Q_OBJECT
public:
    explicit QtTrayService(QObject* parent = nullptr);
    ~QtTrayService() override;

    void setIcon(const QString& asset) override;
    void setToolTip(const QString& text) override;
    void setContextMenu(std::vector<TrayMenuItem> items) override;
    void popUpContextMenu() override;
    void destroy() override;
    // The icon is on show in the system's tray.
    bool isShown() const;

signals:
    void leftClicked();
    void rightClicked();
    // After a menu item's own action ran.
    void menuItemTriggered(int id);

private:
    QSystemTrayIcon& icon();

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    std::vector<TrayMenuItem> m_items;
};

// QFileDialog, opened without a nested event loop and awaited.
class QtFileDialogs : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> openFile(QString initialDir) override;
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QString initialDir) override;
    QCoro::Task<std::optional<QString>> openImage(QString initialDir) override;
};

// Puts plain text on the system clipboard.
void writeClipboardText(const QString& text);

// Linux's native side of the "window_ext" channel: a session end (the session manager's commit request)
// and SIGTERM are reported as "shouldTerminate", each after arming the exit's limit (armExitLimit).
// SIGTERM is read by a thread of the exit's own, so the limit holds from the signal's arrival even
// while the UI thread is held; the report itself runs on the UI thread.
void installNativeWindowExt(MethodChannel& channel);

} // namespace varnel::platform
