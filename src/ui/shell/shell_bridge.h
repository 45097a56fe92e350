#pragma once
// `Shell`: what the shell's QML asks of C++. The window buttons (through the window service), the
// back-or-exit action, the page table, the short message on screen and the dialogs the controller
// opens (AppUi), the captions of the destinations, and the few settings the shell itself changes
// (label display in the rail, theme mode and language of the quick actions). One object per process,
// connected to the running shell by ShellHost; without a host every call does nothing.

#include <QHash>
#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

#include "app/app_ports.h"

namespace varnel {
class AppController;
class StatusMessageQueue;
namespace platform {
class WindowService;
}
} // namespace varnel

namespace varnel::ui {

// One open dialog of the controller: its answer arrives through done().
class DialogTicket : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QList<DialogAction> actions;
    bool finished = false;
signals:
    void done(const QVariant& value);
};

class ShellBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool maximized READ maximized NOTIFY maximizedChanged)
    // The short message on screen: none or one {id, text, actionLabel}.
    Q_PROPERTY(QVariantList messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(bool hosted READ hosted NOTIFY hostedChanged)
public:
    static ShellBridge& instance();

    struct Host {
        AppController* controller = nullptr;
        platform::WindowService* window = nullptr;
        StatusMessageQueue* messages = nullptr;
        std::function<void()> pointerHover;
        std::function<void(const QString&)> clipboard;
    };
    // Connects the bridge to a running shell (a default Host disconnects it).
    void setHost(Host host);
    bool hosted() const { return m_host.controller != nullptr; }

    bool maximized() const { return m_maximized; }
    QVariantList messages() const;

    // ---- window ----
    Q_INVOKABLE void minimize();
    // Restores a maximised window, maximises another; the flag then follows the window's answer.
    Q_INVOKABLE void toggleMaximize();
    Q_INVOKABLE void startDragging();
    // Reads the flag from the window service (when the title bar appears).
    Q_INVOKABLE void refreshMaximized();
    // The close button of the title bar and Ctrl+W: minimised, to the tray or out as the settings say,
    // whatever back block is held (a block holds the back action only).
    Q_INVOKABLE void backOrExit();
    Q_INVOKABLE void pointerHovered();
    // The root view's content size (logical pixels) and the width the side bar takes.
    Q_INVOKABLE void reportViewSize(double width, double height);
    Q_INVOKABLE void reportSideWidth(double width);
    Q_INVOKABLE void setBackBlocked(bool blocked);

    // ---- pages ----
    Q_INVOKABLE QString pageUrl(const QString& label) const;
    // The caption of a destination in the interface language.
    Q_INVOKABLE QString pageLabelText(const QString& label) const;
    Q_INVOKABLE void toPage(const QString& label);

    // ---- settings the shell changes ----
    Q_INVOKABLE void toggleShowLabel();
    Q_INVOKABLE void setThemeMode(const QString& mode);
    // A language setting ("en", "zh_CN", ...), or "" to follow the system.
    Q_INVOKABLE void setLocale(const QString& value);
    // The component library's texts in the interface language.
    Q_INVOKABLE QVariantMap componentTexts() const;

    // ---- short messages ----
    Q_INVOKABLE void cancelMessage(const QString& id);
    Q_INVOKABLE void pressMessageAction(const QString& id);

    // ---- dialogs ----
    // Asks the root view to show a message dialog; the answer comes through the ticket.
    DialogTicket* requestMessage(const MessageDialog& dialog);
    DialogTicket* requestUpdatingMessages(const QList<UpdatingMessage>& messages);
    Q_INVOKABLE void finishDialog(int id, const QVariant& value);
    Q_INVOKABLE void runDialogAction(int id, int index);
    int openDialogs() const { return int(m_tickets.size()); }
    Q_INVOKABLE void copyText(const QString& text);

signals:
    void maximizedChanged();
    void messagesChanged();
    void hostedChanged();
    // dialog: {title, message, cancelable, cancelText, confirmText, extraActions: [labels]}
    void messageRequested(int id, const QVariantMap& dialog);
    // messages: [{label, message}]
    void updatingMessagesRequested(int id, const QVariantList& messages);
    // Every route over the home shell is to close (the root navigator's and the current page's own).
    void popToFirstRequested();

private:
    explicit ShellBridge(QObject* parent = nullptr) : QObject(parent) {}
    void settleAll();
    int add(DialogTicket* ticket);

    Host m_host;
    bool m_maximized = false;
    QMetaObject::Connection m_queueConnection;
    int m_nextDialog = 1;
    QHash<int, QPointer<DialogTicket>> m_tickets;
};

// `Shell` in QML: the one bridge, never a second instance.
struct ShellForeign {
    Q_GADGET
    QML_FOREIGN(varnel::ui::ShellBridge)
    QML_NAMED_ELEMENT(Shell)
    QML_SINGLETON
public:
    static ShellBridge* create(QQmlEngine*, QJSEngine*) {
        ShellBridge* bridge = &ShellBridge::instance();
        QJSEngine::setObjectOwnership(bridge, QJSEngine::CppOwnership);
        return bridge;
    }
};

// The caption of a destination: the catalogue's text of its label, except the tools page ("设置" in
// Chinese, "Settings" otherwise) and the proxies page in Chinese ("节点").
QString localizedPageLabel(const QString& label, const QString& languageCode);

} // namespace varnel::ui
