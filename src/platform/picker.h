#pragma once
// File dialogs and the QR-code import from an image. Every dialog starts in the downloads folder.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

namespace varnel::platform {

// A failure whose text is a catalogue message; key() names it so callers and tests need not compare texts.
class MessageError : public std::runtime_error {
public:
    MessageError(QString key, const QString& text);
    const QString& key() const { return m_key; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    QString m_key;
};

// The platform's dialogs; each answers the chosen path or nullopt when cancelled.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual QCoro::Task<std::optional<QString>> openFile(QString initialDir) = 0;
    virtual QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QString initialDir) = 0;
    virtual QCoro::Task<std::optional<QString>> openImage(QString initialDir) = 0;
};

struct PickedFile {
    QString name;
    QString path;
    qint64 size = 0;
    std::optional<QByteArray> bytes; // present when asked for
};

// The texts of the QR codes found in the image (other barcode kinds are ignored), in reading order.
QStringList readQrCodes(const QImage& image);

// A text the profile import accepts: a URL ("http://" or "https://", lower case) or a share
// link of a supported scheme. The controller may install the pipeline's own check instead.
bool isSupportedProfileImportInput(const QString& text);

inline const QString kInvalidQrCodeKey = QStringLiteral("pleaseUploadValidQrcode");

class Picker {
public:
    using ImportInputCheck = std::function<bool(const QString&)>;
    using TextLookup = std::function<QString(const QString& key)>;

    // initialDir: the downloads folder (asked at every dialog); check and text default to the
    // built-in import check and the English texts.
    Picker(FileDialogs& dialogs, std::function<QString()> initialDir, ImportInputCheck check = {},
           TextLookup text = {});

    // The catalogue's texts and the profile import's own check, installed by the controller.
    void setTextLookup(TextLookup text);
    void setImportInputCheck(ImportInputCheck check);

    QCoro::Task<std::optional<PickedFile>> pickerFile(bool withData = true);
    // Writes the bytes to the chosen path (creating missing folders). A write that fails raises the
    // FileError that names the chosen file and why.
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes);
    // Copies the caller's temporary file to the chosen path; the temporary file is deleted in every case.
    // A copy that fails raises the FileError that names the chosen file and why.
    QCoro::Task<std::optional<QString>> saveFileWithPath(QString suggestedName, QString sourcePath);
    // The first QR code's text, trimmed, when it is something the profile import accepts; nullopt when
    // no image was chosen; otherwise raises MessageError with key pleaseUploadValidQrcode.
    QCoro::Task<std::optional<QString>> pickerConfigQRCode();

    // The decision of pickerConfigQRCode for a chosen image.
    QString qrImportText(const QImage& image) const;

private:
    FileDialogs& m_dialogs;
    std::function<QString()> m_initialDir;
    ImportInputCheck m_check;
    TextLookup m_text;
};

} // namespace varnel::platform
