/*
 * Passes QML calls for adding profiles to the controller and answers the forms' checks through
 * free functions. The add methods first ask for a controller and do nothing when it is null;
 * otherwise they give start() a task under the method's own name.
 */
#include "ui/app/profiles/profiles_facade.h"

#include "app/app_controller.h"
#include "app/profiles_screen.h"

namespace varnel::ui {

void ProfilesFacade::addFromText(const QString& text) {
    if (AppController* c = controller("addFromText")) {
        // The lambda captures nothing, since a coroutine can outlive its lambda object. The text
        // is a by-value parameter, so the coroutine keeps its own copy after the caller's
        // reference ends.
        start("addFromText", [](AppController& controller, QString t) -> QCoro::Task<void> {
            co_await controller.addProfileFromText(t);
        }(*c, text));
    }
}

void ProfilesFacade::addFromFile() {
    if (AppController* c = controller("addFromFile")) {
        start("addFromFile", [](AppController& controller) -> QCoro::Task<void> {
            co_await controller.addProfileFormFile();
        }(*c));
    }
}

void ProfilesFacade::addFromQrCode() {
    if (AppController* c = controller("addFromQrCode")) {
        start("addFromQrCode", c->addProfileFormQrCode());
    }
}

QString ProfilesFacade::validateImportInput(const QString& text) const {
    // The qualified name is needed: unqualified, it would find this member and call itself without
    // end.
    return ::varnel::validateImportInput(text);
}

QString ProfilesFacade::validateName(const QString& text) const {
    return validateProfileName(text);
}

QString ProfilesFacade::validateUrl(const QString& text) const {
    return validateProfileUrl(text);
}

QString ProfilesFacade::validateInterval(const QString& text) const {
    return validateUpdateInterval(text);
}

QString ProfilesFacade::text(const QString& name) const {
    return profilesText(name);
}

} // namespace varnel::ui
