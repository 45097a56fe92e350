/*
 * Brings outside text into the editor through two coroutines, one awaiting a download and one
 * awaiting a file the user picks, and hands the result over by a signal. The invokable methods
 * only start them detached, so QML gets no result back from the call. Both coroutines need a
 * composition root and otherwise log a warning and stop.
 */
#include "ui/app/profiles/editor/editor_importer.h"

#include <QPointer>
#include <QQmlInfo>
#include <QStringDecoder>

#include "app/app_controller.h"
#include "app/composition_root.h"
#include "app/detached.h"
#include "app/profiles_screen.h"

namespace varnel::ui {

QString EditorImporter::validateUrl(const QString& text) const {
    return validateEditorImportUrl(text);
}

std::optional<QString> EditorImporter::decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The call yields a lazy proxy and the conversion to QString does the decoding, so hasError()
    // has to be asked after this line.
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

void EditorImporter::importUrl(const QString& url) {
    runDetached(runImportUrl(url), QStringLiteral("[QML] import from URL"));
}

// The url is taken by value so that the coroutine frame owns it across the co_await.
QCoro::Task<void> EditorImporter::runImportUrl(QString url) {
    CompositionRoot* root = CompositionRoot::current();
    if (!root) {
        qmlWarning(this) << "importUrl: the controller layer is not built";
        co_return;
    }
    // The object can be destroyed during the await, so self is checked before any member is used
    // again.
    QPointer<EditorImporter> self(this);
    const std::optional<QString> text = co_await root->controller().downloadEditorText(url);
    if (self && text) {
        emit textReady(*text);
    }
}

void EditorImporter::importFile() {
    runDetached(runImportFile(), QStringLiteral("[QML] import from file"));
}

QCoro::Task<void> EditorImporter::runImportFile() {
    CompositionRoot* root = CompositionRoot::current();
    if (!root) {
        qmlWarning(this) << "importFile: the controller layer is not built";
        co_return;
    }
    QPointer<EditorImporter> self(this);
    AppController& c = root->controller();
    const std::optional<platform::PickedFile> picked = co_await c.pickProfileFile();
    if (!self || !picked) {
        co_return;
    }
    const std::optional<QString> text = decodeUtf8(picked->bytes.value_or(QByteArray()));
    if (!text) {
        c.globalState().showNotifier(profilesText(ProfilesText::notUtf8Text));
        co_return;
    }
    emit textReady(*text);
}

} // namespace varnel::ui
