#pragma once
// The tray icon and its context menu. The menu is built as a model (buildTrayMenu) from the tray state,
// so its items, labels, checks and actions are known without a tray; the tray service shows it.

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

#include "common/enums.h"

namespace varnel::platform {

// The fields of the tray state the icon and menu show.
struct TrayMenuState {
    Mode mode = Mode::rule;
    int port = 0; // the mixed port
    bool autoLaunch = false;
    bool systemProxy = false;
    bool tunEnable = false;
    bool isStart = false;
    bool showTrayTitle = false;
};

// What the menu's items do; the controller implements it.
class TrayActions {
public:
    virtual ~TrayActions() = default;
    virtual void show() = 0;
    virtual void updateStart() = 0;
    virtual void changeMode(Mode mode) = 0;
    virtual void updateTun() = 0;
    virtual void updateSystemProxy() = 0;
    virtual void updateAutoLaunch() = 0;
    virtual void handleExit() = 0;
};

struct TrayMenuItem {
    enum class Kind { normal, checkbox, separator };
    int id = 0;
    Kind kind = Kind::normal;
    QString key;   // message key of the label; empty for separators
    QString label; // the label's text in the current language
    bool checked = false;
    bool disabled = false;
    std::function<void()> action;
};

// Texts of message keys in the current language.
using TextLookup = std::function<QString(const QString& key)>;
// The English texts of the keys the tray uses (the catalogue's fallback).
QString englishTrayText(const QString& key);

// The tray icon's asset: red while the proxy is started, black otherwise.
QString trayIconAssetFor(bool started);
inline const QString kTrayToolTip = QStringLiteral("Varnel");

// The terminal setting the copy item puts on the clipboard.
QString proxyEnvText(int port);

// The menu: 11 items while stopped, 14 while started (TUN, system proxy and a separator only then).
// Every item gets a fresh id; separators are disabled and unlabelled.
std::vector<TrayMenuItem> buildTrayMenu(const TrayMenuState& state, TrayActions& actions,
                                        const std::function<void(int port)>& copyEnv, const TextLookup& text);

// The platform's tray service. Failures throw and reach the caller.
class TrayService {
public:
    virtual ~TrayService() = default;
    virtual void setIcon(const QString& asset) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setContextMenu(std::vector<TrayMenuItem> items) = 0;
    virtual void popUpContextMenu() = 0;
    virtual void destroy() = 0;
};

// The clipboard's plain-text slot.
using ClipboardWriter = std::function<void(const QString& text)>;

class Tray {
public:
    // actions may be set later (setActions); until then the items do nothing.
    Tray(TrayService& service, TrayActions* actions, ClipboardWriter clipboard, TextLookup text = {});
    void setActions(TrayActions* actions) { m_actions = actions; }
    void setTextLookup(TextLookup text);

    // Icon, tooltip, then the whole menu replaced.
    QCoro::Task<void> update(TrayMenuState state);
    // This platform's tray shows no title text.
    void updateTrayTitle(bool show) {}
    void destroy();
    void copyEnv(int port);

private:
    TrayService& m_service;
    TrayActions* m_actions;
    ClipboardWriter m_clipboard;
    TextLookup m_text;
};

} // namespace varnel::platform
