/*
 * Keeps one process-wide map from page label to QML URL; registering a label again replaces its
 * URL.
 */
#include "ui/shell/screen_pages.h"

namespace varnel::ui {

namespace {
QMap<QString, QString>& table() {
    // Created on first use, so registration does not depend on static initialisation order.
    static QMap<QString, QString> pages;
    return pages;
}
} // namespace

void registerScreenPage(const QString& label, const QString& url) {
    table().insert(label, url);
}

QString screenPageUrl(const QString& label) {
    return table().value(label);
}

QMap<QString, QString> screenPages() {
    return table();
}

} // namespace varnel::ui
