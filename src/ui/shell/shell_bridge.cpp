/*
 * Connects the QML views with the host that setHost() installs. Calls from QML go to the host's
 * window, controller or message queue when that part is set, and changes come back as signals.
 * Dialogs run the other way: a request creates a ticket under a new id and signals QML with the id
 * and the contents, and finishDialog() later emits the answer on that ticket. Setting changes are
 * applied as updates to the controller's store.
 */
#include "ui/shell/shell_bridge.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

#include "app/app_controller.h"
#include "app/detached.h"
#include "app/status_messages.h"
#include "common/text.h"
#include "l10n/app_localizations.h"
#include "platform/window.h"
#include "state/containers/runtime.h"
#include "state/containers/settings.h"
#include "ui/components/component_texts.h"
#include "ui/shell/screen_pages.h"

namespace varnel::ui {

ShellBridge& ShellBridge::instance() {
    // Owned by C++ for the life of the process; every engine's `Shell` is this object.
    static ShellBridge* bridge = new ShellBridge();
    return *bridge;
}

// The order matters. The old queue is disconnected first so it can no longer signal, and open
// dialogs are settled while m_host still holds the old host. Only then is the host replaced and
// its queue connected.
void ShellBridge::setHost(Host host) {
    QObject::disconnect(m_queueConnection);
    settleAll();
    const bool wasHosted = hosted();
    m_host = std::move(host);
    if (m_host.messages) {
        m_queueConnection =
            connect(m_host.messages, &StatusMessageQueue::shownChanged, this, &ShellBridge::messagesChanged);
    }
    // Sent even when the new host has no queue, because messages() then becomes empty and the view
    // has to drop what it shows.
    emit messagesChanged();
    if (wasHosted != hosted()) {
        emit hostedChanged();
    }
    // Comes last because it reads the new host's window.
    refreshMaximized();
}

// Builds a fresh snapshot on each call. A message without an action carries an invalid QVariant as
// its actionLabel, which sets it apart from an action whose label is empty.
QVariantList ShellBridge::messages() const {
    QVariantList out;
    if (!m_host.messages) {
        return out;
    }
    for (const CommonMessage& m : m_host.messages->shown()) {
        out.append(QVariantMap{
            {QStringLiteral("id"), m.id},
            {QStringLiteral("text"), m.text},
            {QStringLiteral("actionLabel"), m.actionState ? QVariant(m.actionState->first) : QVariant()}});
    }
    return out;
}

// ---- window ----

void ShellBridge::minimize() {
    if (m_host.window) {
        m_host.window->minimize();
    }
}

void ShellBridge::toggleMaximize() {
    if (!m_host.window) {
        return;
    }
    if (m_host.window->isMaximized()) {
        m_host.window->unmaximize();
    } else {
        m_host.window->maximize();
    }
    // Reads the state back from the window instead of assuming that the request took effect.
    refreshMaximized();
}

void ShellBridge::startDragging() {
    if (m_host.window) {
        m_host.window->startDragging();
    }
}

// Compares the window's state with the cached m_maximized and signals only on a difference.
// Without a window, or when the query throws std::logic_error, the state counts as not maximized.
void ShellBridge::refreshMaximized() {
    bool now = false;
    try {
        now = m_host.window && m_host.window->isMaximized();
    } catch (const std::logic_error&) {
        // The window service has no window yet: the title bar asks again once it exists.
    }
    if (now != m_maximized) {
        m_maximized = now;
        emit maximizedChanged();
    }
}

void ShellBridge::backOrExit() {
    if (m_host.controller) {
        runDetached(m_host.controller->handleCloseOrExit(), QStringLiteral("handleCloseOrExit"));
    }
}

void ShellBridge::pointerHovered() {
    if (m_host.pointerHover) {
        m_host.pointerHover();
    }
}

void ShellBridge::reportViewSize(double width, double height) {
    if (m_host.controller) {
        m_host.controller->updateViewSize(QSizeF(width, height));
    }
}

void ShellBridge::reportSideWidth(double width) {
    if (!m_host.controller) {
        return;
    }
    // Published after the frame that measured it, like the view size.
    AppController* c = m_host.controller;
    QPointer<ShellBridge> self(this);
    // The host may be replaced before the frame arrives. The controller pointer is compared before
    // it is used, so a width measured for an earlier host is dropped and c is not dereferenced.
    c->globalState().ui().afterNextFrame([self, c, width] {
        if (self && self->m_host.controller == c) {
            c->store().root().set(state::sideWidthProvider, width);
        }
    });
}

void ShellBridge::setBackBlocked(bool blocked) {
    if (!m_host.controller) {
        return;
    }
    if (blocked) {
        m_host.controller->backBlock();
    } else {
        m_host.controller->unBackBlock();
    }
}

// ---- pages ----

QString ShellBridge::pageUrl(const QString& label) const {
    return screenPageUrl(label);
}

QString ShellBridge::pageLabelText(const QString& label) const {
    // localizedPageLabel() compares bare language codes, so "zh_CN" is cut to "zh" here.
    const QString language = AppLocalizations::instance().localeName().section(u'_', 0, 0);
    return localizedPageLabel(label, language);
}

void ShellBridge::toPage(const QString& label) {
    // A name that matches no PageLabel is ignored, so the current page stays.
    const auto page = enumFromName<PageLabel>(label);
    if (m_host.controller && page) {
        m_host.controller->toPage(*page);
    }
}

// ---- settings ----

void ShellBridge::toggleShowLabel() {
    if (!m_host.controller) {
        return;
    }
    // The new value is derived from the stored one inside the update, so QML need not pass, or
    // even know, the current state.
    m_host.controller->store().root().update<AppSettingProps>(
        state::appSettingProvider, [](const AppSettingProps& p) {
            return std::optional<AppSettingProps>(p.copyWith({.showLabel = !p.showLabel}));
        });
}

void ShellBridge::setThemeMode(const QString& mode) {
    // An unknown mode name leaves the stored theme unchanged.
    const auto value = enumFromName<ThemeMode>(mode);
    if (!m_host.controller || !value) {
        return;
    }
    m_host.controller->store().root().update<ThemeProps>(
        state::themeSettingProvider, [v = *value](const ThemeProps& p) {
            return std::optional<ThemeProps>(p.copyWith({.themeMode = v}));
        });
}

void ShellBridge::setLocale(const QString& value) {
    if (!m_host.controller) {
        return;
    }
    // An empty string from QML means no chosen locale and is stored as nullopt, not as a locale
    // with an empty name.
    const std::optional<QString> locale = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    m_host.controller->store().root().update<AppSettingProps>(
        state::appSettingProvider, [locale](const AppSettingProps& p) {
            return std::optional<AppSettingProps>(p.copyWith({.locale = locale}));
        });
}

// The English texts decide which keys are sent, and the catalogue supplies the wording for the
// current language. A message that exists only in the catalogue therefore does not reach the
// components until it has an English entry here.
QVariantMap ShellBridge::componentTexts() const {
    QVariantMap texts;
    const QVariantMap english = ComponentTexts::englishTexts();
    const AppLocalizations& catalogue = AppLocalizations::instance();
    const QStringList ownPair{QStringLiteral("expires"), QStringLiteral("expired")};
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        if (ownPair.contains(it.key())) {
            continue; // set below; asking the catalogue for them only logs unknown keys
        }
        // Messages with an argument go over as their templates, "{label}" in place of the argument.
        const bool takesLabel = it.value().toString().contains(QLatin1String("{label}"));
        // The placeholder is passed as its own argument, so it comes out of the formatting intact
        // and can be filled in later, when the label is known.
        texts.insert(it.key(), takesLabel ? catalogue.textWithLabel(it.key(), QStringLiteral("{label}"))
                                          : catalogue.text(it.key()));
    }
    // The expiry labels are the screens' own pair, not catalogue messages.
    const bool chinese = catalogue.localeName().startsWith(QLatin1String("zh"));
    texts.insert(QStringLiteral("expires"),
                 chinese ? QStringLiteral("到期") : english.value("expires").toString());
    texts.insert(QStringLiteral("expired"),
                 chinese ? QStringLiteral("已到期") : english.value("expired").toString());
    return texts;
}

// ---- short messages ----

void ShellBridge::cancelMessage(const QString& id) {
    if (m_host.messages) {
        m_host.messages->cancel(id);
    }
}

void ShellBridge::pressMessageAction(const QString& id) {
    if (m_host.messages) {
        m_host.messages->pressAction(id);
    }
}

// ---- dialogs ----

int ShellBridge::add(DialogTicket* ticket) {
    const int id = m_nextDialog++;
    m_tickets.insert(id, ticket);
    connect(ticket, &QObject::destroyed, this, [this, id] { m_tickets.remove(id); });
    return id;
}

namespace {

QString styleName(MessageTextStyle style) {
    switch (style) {
    case MessageTextStyle::headlineSmall:
        return QStringLiteral("headlineSmall");
    case MessageTextStyle::link:
        return QStringLiteral("link");
    case MessageTextStyle::bodyMedium:
        break;
    }
    // Reached by bodyMedium and also by a value outside the enum, so a span always gets a usable
    // style name.
    return QStringLiteral("bodyMedium");
}

} // namespace

// The ticket is filled in and registered before the signal goes out, because a directly connected
// handler may call back with the id at once. QML receives only the labels of the extra actions;
// their order is the index that runDialogAction() takes, so index 1 runs the second entry of
// extraActions.
DialogTicket* ShellBridge::requestMessage(const MessageDialog& dialog) {
    auto* ticket = new DialogTicket(this);
    ticket->actions = dialog.extraActions;
    const int id = add(ticket);
    QStringList labels;
    for (const DialogAction& a : dialog.extraActions) {
        labels << a.label;
    }
    QVariantList pieces;
    for (const MessageTextSpan& span : dialog.styledMessage) {
        pieces.append(QVariantMap{{QStringLiteral("text"), span.text},
                                  {QStringLiteral("style"), styleName(span.style)}});
    }
    // Titles and messages often carry names from outside (a profile's label, a panel's notice).
    emit messageRequested(id, QVariantMap{{QStringLiteral("title"), shownText(dialog.title)},
                                          {QStringLiteral("message"), shownText(dialog.message, true)},
                                          {QStringLiteral("styledMessage"), pieces},
                                          {QStringLiteral("cancelable"), dialog.cancelable},
                                          {QStringLiteral("cancelText"), dialog.cancelText},
                                          {QStringLiteral("confirmText"), dialog.confirmText},
                                          {QStringLiteral("extraActions"), labels}});
    return ticket;
}

// Works like requestMessage(), but the ticket has no actions, so runDialogAction() does nothing
// for its id.
DialogTicket* ShellBridge::requestUpdatingMessages(const QList<UpdatingMessage>& messages) {
    auto* ticket = new DialogTicket(this);
    const int id = add(ticket);
    QVariantList rows;
    for (const UpdatingMessage& m : messages) {
        rows.append(QVariantMap{{QStringLiteral("label"), m.label}, {QStringLiteral("message"), m.message}});
    }
    emit updatingMessagesRequested(id, rows);
    return ticket;
}

void ShellBridge::finishDialog(int id, const QVariant& value) {
    // Taking the ticket out of the map first makes a second call with the same id, or one with an
    // unknown id, do nothing. The QPointer is checked again below because code run by done() may
    // delete the ticket.
    QPointer<DialogTicket> ticket = m_tickets.take(id);
    if (ticket && !ticket->finished) {
        // Set before the signal, so code that done() runs already sees the ticket as finished.
        ticket->finished = true;
        emit ticket->done(value);
    }
    if (ticket) {
        // Deletion waits for the event loop, because this call may come from one of the ticket's
        // own action callbacks or from code still using the ticket.
        ticket->deleteLater();
    }
}

void ShellBridge::runDialogAction(int id, int index) {
    DialogTicket* ticket = m_tickets.value(id);
    // An id that is no longer open yields a null ticket, and an index outside the list or an
    // action without a callback is ignored.
    if (ticket && index >= 0 && index < ticket->actions.size() && ticket->actions.at(index).onPressed) {
        // The dialog stays open.
        ticket->actions.at(index).onPressed();
    }
}

void ShellBridge::settleAll() {
    // Nobody is left to answer: every open dialog counts as dismissed.
    const auto ids = m_tickets.keys();
    for (int id : ids) {
        finishDialog(id, QVariant());
    }
}

void ShellBridge::copyText(const QString& text) {
    // A clipboard function supplied by the host takes precedence; the desktop clipboard is used
    // only without one.
    if (m_host.clipboard) {
        m_host.clipboard(text);
    } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

// Handles the labels whose wording differs from the catalogue and looks up the rest there. The
// code must be the bare language: "zh_CN" would not count as Chinese. "tools" bypasses the
// catalogue in every language, so any language other than Chinese gets "Settings", whereas
// "proxies" and "account" are overridden for Chinese only.
QString localizedPageLabel(const QString& label, const QString& languageCode) {
    const bool chinese = languageCode == QLatin1String("zh");
    if (label == QLatin1String("tools")) {
        return chinese ? QStringLiteral("设置") : QStringLiteral("Settings");
    }
    if (label == QLatin1String("proxies") && chinese) {
        return QStringLiteral("节点");
    }
    // The account page calls itself "账号"; the catalogue's "账户" names the WebDAV account.
    if (label == QLatin1String("account") && chinese) {
        return QStringLiteral("账号");
    }
    return AppLocalizations::instance().text(label);
}

} // namespace varnel::ui
