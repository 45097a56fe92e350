#include "platform/picker.h"

#include "common/errors.h"
#include "common/file.h"
#include "common/ordered_file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

// Texts as UTF-8 (the library's coming default) instead of wide strings.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace varnel::platform {

MessageError::MessageError(QString key, const QString& text)
    : std::runtime_error(text.toStdString()), m_key(std::move(key)) {}

QStringList readQrCodes(const QImage& image) {
    QStringList texts;
    if (image.isNull()) {
        return texts;
    }
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid()) {
            texts.append(QString::fromStdString(result.text()));
        }
    }
    return texts;
}

bool isSupportedProfileImportInput(const QString& text) {
    static const QStringList shareSchemes{
        QStringLiteral("anytls"), QStringLiteral("hysteria"), QStringLiteral("hysteria2"),
        QStringLiteral("hy2"),    QStringLiteral("ss"),       QStringLiteral("ssr"),
        QStringLiteral("socks"),  QStringLiteral("socks5"),   QStringLiteral("socks5h"),
        QStringLiteral("trojan"), QStringLiteral("tuic"),     QStringLiteral("vless"),
        QStringLiteral("vmess")};
    static const QRegularExpression urlPattern(QStringLiteral("^(http|https)://"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    if (urlPattern.match(trimmed).hasMatch()) {
        return true;
    }
    const QUrl url(trimmed);
    return url.isValid() && shareSchemes.contains(url.scheme());
}

namespace {

QString englishText(const QString& key) {
    if (key == kInvalidQrCodeKey) {
        return QStringLiteral("Please upload a valid QR code");
    }
    return key;
}

QString defaultDownloadDir() {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

} // namespace

Picker::Picker(FileDialogs& dialogs, std::function<QString()> initialDir, ImportInputCheck check,
               TextLookup text)
    : m_dialogs(dialogs)
    , m_initialDir(initialDir ? std::move(initialDir) : std::function<QString()>(&defaultDownloadDir))
    , m_check(check ? std::move(check) : ImportInputCheck(&isSupportedProfileImportInput))
    , m_text(text ? std::move(text) : TextLookup(&englishText)) {}

void Picker::setTextLookup(TextLookup text) {
    m_text = text ? std::move(text) : TextLookup(&englishText);
}

void Picker::setImportInputCheck(ImportInputCheck check) {
    m_check = check ? std::move(check) : ImportInputCheck(&isSupportedProfileImportInput);
}

QCoro::Task<std::optional<PickedFile>> Picker::pickerFile(bool withData) {
    const QString initialDir = m_initialDir();
    const auto path = co_await m_dialogs.openFile(initialDir);
    if (!path) {
        co_return std::nullopt;
    }
    const QFileInfo info(*path);
    PickedFile picked{info.fileName(), info.absoluteFilePath(), info.size(), std::nullopt};
    if (withData) {
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw UserError::byKey(QStringLiteral("failureFileRead"), *path);
        }
        picked.bytes = file.readAll();
        picked.size = picked.bytes->size();
    }
    co_return picked;
}

QCoro::Task<std::optional<QString>> Picker::saveFile(QString suggestedName, QByteArray bytes) {
    const QString initialDir = m_initialDir();
    const auto path = co_await m_dialogs.saveFile(suggestedName, initialDir);
    if (!path) {
        co_return std::nullopt;
    }
    QDir().mkpath(QFileInfo(*path).absolutePath());
    // The dialog has already asked whether to replace an existing file; a failed write (a full disk)
    // leaves it as it was, and the failure names the file and why. Written on a worker, so the window
    // goes on answering while the disk syncs. The file is the user's to place: a link they chose keeps
    // pointing where it did, and what it names gets the content.
    const QString chosen = *path;
    auto replacing = [chosen, bytes] {
        replaceFileContent(chosen, bytes, std::nullopt, FileReplacement::LinkAtPath::follow);
    };
    QCoro::Task<void> writing = fileWriter().write(chosen, std::move(replacing));
    co_await std::move(writing);
    co_return chosen;
}

QCoro::Task<std::optional<QString>> Picker::saveFileWithPath(QString suggestedName, QString sourcePath) {
    if (!QFile::exists(sourcePath)) {
        QDir().mkpath(QFileInfo(sourcePath).absolutePath());
        QFile created(sourcePath);
        created.open(QIODevice::WriteOnly);
    }
    std::optional<QString> path;
    const QString initialDir = m_initialDir();
    try {
        path = co_await m_dialogs.saveFile(suggestedName, initialDir);
    } catch (...) {
        QFile::remove(sourcePath);
        throw;
    }
    std::exception_ptr notCopied;
    const bool sameFile =
        path && QFileInfo(*path).absoluteFilePath() == QFileInfo(sourcePath).absoluteFilePath();
    if (path && !sameFile) {
        // The dialog has already asked whether to replace an existing file; it is replaced by one
        // rename, so a failed copy (a full disk) leaves it as it was.
        // On a worker: the copy may be large, and its sync waits for the disk.
        auto copying = [sourcePath, target = *path] { safeCopy(sourcePath, target); };
        try {
            QCoro::Task<void> writing = fileWriter().write(*path, std::move(copying));
            co_await std::move(writing);
        } catch (const FileError&) {
            notCopied = std::current_exception();
        }
    }
    if (!sameFile) {
        QFile::remove(sourcePath);
    }
    if (notCopied) {
        // Answering the path of a file that was never written would report a lost export as saved.
        // The failure names the chosen file and why it could not be written.
        std::rethrow_exception(notCopied);
    }
    co_return path;
}

QString Picker::qrImportText(const QImage& image) const {
    const QStringList codes = readQrCodes(image);
    const QString text = codes.isEmpty() ? QString() : codes.first().trimmed();
    if (text.isEmpty() || !m_check(text)) {
        throw MessageError(kInvalidQrCodeKey, m_text(kInvalidQrCodeKey));
    }
    return text;
}

QCoro::Task<std::optional<QString>> Picker::pickerConfigQRCode() {
    const QString initialDir = m_initialDir();
    const auto path = co_await m_dialogs.openImage(initialDir);
    if (!path) {
        co_return std::nullopt;
    }
    const QImage image(*path);
    co_return qrImportText(image);
}

} // namespace varnel::platform
