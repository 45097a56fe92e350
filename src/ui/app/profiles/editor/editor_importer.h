#pragma once
// `EditorImporter` (QML, import Varnel.App): the text-editor page's imports. importUrl() downloads a
// text with the download client, importFile() reads a file the user picks; either answers through
// textReady(text) (the page puts it in as one undoable step), and only while the page is still there.
// A failed download, a cancelled dialog or a file that is not UTF-8 text leaves the text alone (the
// first and the last are reported as short messages).

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace varnel::ui {

class EditorImporter : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // The import dialog's check: empty, or not a URL, gives its message; "" when fine.
    Q_INVOKABLE QString validateUrl(const QString& text) const;
    Q_INVOKABLE void importUrl(const QString& url);
    Q_INVOKABLE void importFile();

    QCoro::Task<void> runImportUrl(QString url);
    QCoro::Task<void> runImportFile();

    // The bytes as UTF-8 text; none when they are not valid UTF-8.
    static std::optional<QString> decodeUtf8(const QByteArray& bytes);

signals:
    void textReady(const QString& text);
};

} // namespace varnel::ui
