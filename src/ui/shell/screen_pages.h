#pragma once
// The one table from a destination of the home shell (a page label's name: "dashboard", "proxies",
// ...) to the QML file of its page. Each screen module declares its pages in its CMakeLists.txt
// (varnel_add_screen_module(... PAGES dashboard=DashboardView.qml)); the build generates
// registerScreens(), which imports every screen module's plugin and fills this table. A label
// without an entry shows the shell's placeholder page with the destination's title.

#include <QMap>
#include <QString>

namespace varnel {

// Made by the build from the screen modules (src/ui/CMakeLists.txt); main and the screen harness call it.
void registerScreens();

namespace ui {

void registerScreenPage(const QString& label, const QString& url);
// Empty when no module has registered a page for the label.
QString screenPageUrl(const QString& label);
QMap<QString, QString> screenPages();

} // namespace ui
} // namespace varnel
