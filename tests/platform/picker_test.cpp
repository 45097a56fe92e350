/*
 * Exercises the platform picker end to end: QR codes rendered in memory, files opened and saved
 * under a temporary home, and the check on profile import text. ScriptedDialogs stands in for the
 * native dialogs, so a test queues its answers, builds a Picker on that object plus a
 * download-folder callback, and then runs the picker's coroutines through runTask. Queue order
 * must match call order, since each dialog consumes one answer whichever kind it is. Results are
 * judged by the returned optional, the recorded dialog requests and the bytes left on disk.
 */
#include "test_support.h"

#include "platform/picker.h"

#include <QDir>
#include <QFile>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <gtest/gtest.h>

using namespace varnel::platform;
using varnel::test::runTask;
using varnel::test::TempHome;

namespace {

QImage qrImage(const QString& text) {
    // A margin of 4 leaves a light border around the code, which readers need to find its edges.
    const ZXing::BitMatrix matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                        .setMargin(4)
                                        .encode(text.toStdWString(), 300, 300);
    // Size comes from the matrix rather than the requested 300, so the loops below set each pixel.
    // That matters because a new QImage holds uninitialised data.
    QImage image(matrix.width(), matrix.height(), QImage::Format_RGB32);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return image;
}

// Answers the queued paths in order (nullopt = cancelled) and records what it was asked.
class ScriptedDialogs : public FileDialogs {
public:
    QList<std::optional<QString>> answers;
    QStringList asked;
    QCoro::Task<std::optional<QString>> openFile(QString dir) override {
        asked << "open " + dir;
        co_return next();
    }
    QCoro::Task<std::optional<QString>> saveFile(QString name, QString dir) override {
        asked << "save " + name + " " + dir;
        co_return next();
    }
    QCoro::Task<std::optional<QString>> openImage(QString dir) override {
        asked << "image " + dir;
        co_return next();
    }

private:
    // An exhausted queue answers like a cancelled dialog, so a test that makes more calls than it
    // queued sees nullopt instead of a crash on takeFirst.
    std::optional<QString> next() { return answers.isEmpty() ? std::nullopt : answers.takeFirst(); }
};

// A file that cannot be opened and an empty file both give an empty array.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE leaves this helper alone, not the calling test, and it needs a void return type. The
// QFile destructor closes the file, so the bytes can be read back once this returns. Parent
// folders must already exist.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(QrImport, AUrlOrShareLinkIsAnsweredTrimmed) {
    ScriptedDialogs dialogs;
    Picker picker(dialogs, [] { return QStringLiteral("/downloads"); });
    EXPECT_EQ(readQrCodes(qrImage("https://sub.example/api?token=1")),
              QStringList({"https://sub.example/api?token=1"}));
    // The spaces are encoded into the QR code itself, so the trimming has to happen after
    // decoding.
    EXPECT_EQ(picker.qrImportText(qrImage("  https://sub.example/x  ")), "https://sub.example/x");
    EXPECT_EQ(picker.qrImportText(qrImage("ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#node")),
              "ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#node");
}

TEST(QrImport, PlainTextNoCodeOrAnUnknownSchemeRaiseTheInvalidQrMessage) {
    ScriptedDialogs dialogs;
    Picker picker(dialogs, {});
    QImage blank(200, 200, QImage::Format_RGB32);
    // Without the fill the pixels would be uninitialised and the image not reliably blank.
    blank.fill(Qt::white);
    for (const QImage& image :
         {qrImage("just some words"), qrImage("   "), qrImage("mailto:a@b.example"), blank}) {
        try {
            picker.qrImportText(image);
            // Reached when nothing was thrown. The failure is non-fatal, so the remaining images
            // are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const MessageError& error) {
            EXPECT_EQ(error.key(), "pleaseUploadValidQrcode");
            EXPECT_EQ(error.text(), "Please upload a valid QR code");
        }
    }
    // The message comes from the catalogue when one is installed.
    Picker translated(dialogs, {}, {}, [](const QString& key) { return "T:" + key; });
    try {
        translated.qrImportText(blank);
        ADD_FAILURE() << "accepted";
    } catch (const MessageError& error) {
        EXPECT_EQ(error.text(), "T:pleaseUploadValidQrcode");
    }
}

TEST(QrImport, PickerReadsTheChosenImageAndACancelAnswersNone) {
    TempHome home;
    const QString image = home.file("code.png");
    ASSERT_TRUE(qrImage("https://sub.example/p").save(image));
    ScriptedDialogs dialogs;
    dialogs.answers = {image, std::nullopt};
    Picker picker(dialogs, [&] { return home.file("Downloads"); });
    EXPECT_EQ(runTask(picker.pickerConfigQRCode()),
              std::optional<std::optional<QString>>(QString("https://sub.example/p")));
    // The outer optional belongs to runTask and the inner one to the picker. A cancel is therefore
    // a present outer value holding an empty inner one, which a plain nullopt would not match.
    EXPECT_EQ(runTask(picker.pickerConfigQRCode()), std::make_optional(std::optional<QString>()));
    // The cancelled call is recorded too, and both start in the folder given by the callback.
    EXPECT_EQ(dialogs.asked,
              QStringList({"image " + home.file("Downloads"), "image " + home.file("Downloads")}));
}

TEST(PickerFiles, OpenAnswersTheFileWithOrWithoutItsBytes) {
    TempHome home;
    const QString path = home.file("profile.yaml");
    writeAll(path, "proxies: []\n");
    ScriptedDialogs dialogs;
    dialogs.answers = {path, path, std::nullopt};
    Picker picker(dialogs, [] { return QStringLiteral("/dl"); });
    const auto withData = runTask(picker.pickerFile()).value();
    ASSERT_TRUE(withData.has_value());
    EXPECT_EQ(withData->name, "profile.yaml");
    // "proxies: []" is 11 characters and the newline makes 12.
    EXPECT_EQ(withData->size, 12);
    EXPECT_EQ(withData->bytes, QByteArray("proxies: []\n"));
    const auto withoutData = runTask(picker.pickerFile(false)).value();
    ASSERT_TRUE(withoutData.has_value());
    EXPECT_FALSE(withoutData->bytes.has_value());
    EXPECT_EQ(withoutData->path, path);
    EXPECT_FALSE(runTask(picker.pickerFile()).value().has_value());
    EXPECT_EQ(dialogs.asked.first(), "open /dl");
}

TEST(PickerFiles, SaveWritesTheBytesCreatingFolders) {
    TempHome home;
    // Nothing in the test creates out/deeper, so the save has to make both levels before writing.
    const QString target = home.file("out/deeper/export.yaml");
    ScriptedDialogs dialogs;
    dialogs.answers = {target, std::nullopt};
    Picker picker(dialogs, [] { return QStringLiteral("/dl"); });
    EXPECT_EQ(runTask(picker.saveFile("export.yaml", "a: 1\n")),
              std::optional<std::optional<QString>>(target));
    EXPECT_EQ(readAll(target), "a: 1\n");
    EXPECT_EQ(runTask(picker.saveFile("export.yaml", "b")), std::make_optional(std::optional<QString>()));
    EXPECT_EQ(dialogs.asked.first(), "save export.yaml /dl");
}

TEST(PickerFiles, SaveWithPathCopiesThenAlwaysRemovesTheTemporaryFile) {
    TempHome home;
    ScriptedDialogs dialogs;
    Picker picker(dialogs, [] { return QStringLiteral("/dl"); });

    const QString logs = home.file("tmp/Varnel_2026-12-14.log");
    // QFile does not create folders, so tmp must exist before the log is written. The "saved"
    // folder is left out on purpose for the picker to create.
    QDir().mkpath(home.file("tmp"));
    writeAll(logs, "line\n");
    const QString target = home.file("saved/Varnel_2026-12-14.log");
    writeAll(home.file("existing.log"), "old");
    // One answer for each of the three saves below: a new target, a cancel, then a file that
    // already holds "old".
    dialogs.answers = {target, std::nullopt, home.file("existing.log")};

    EXPECT_EQ(runTask(picker.saveFileWithPath("Varnel_2026-12-14.log", logs)),
              std::optional<std::optional<QString>>(target));
    EXPECT_EQ(readAll(target), "line\n");
    EXPECT_FALSE(QFile::exists(logs));

    // Cancelled: nothing saved and no temporary file left behind.
    writeAll(logs, "line\n");
    EXPECT_EQ(runTask(picker.saveFileWithPath("x.log", logs)), std::make_optional(std::optional<QString>()));
    EXPECT_FALSE(QFile::exists(logs));

    // A missing source is saved as an empty file; an existing target the user chose is replaced.
    EXPECT_EQ(runTask(picker.saveFileWithPath("x.log", home.file("tmp/missing/x.log"))),
              std::optional<std::optional<QString>>(home.file("existing.log")));
    EXPECT_EQ(readAll(home.file("existing.log")), "");
    EXPECT_FALSE(QFile::exists(home.file("tmp/missing/x.log")));
}

TEST(PickerFiles, SaveWithPathOnAFullDiskKeepsTheChosenFileAsItWas) {
    TempHome home;
    ScriptedDialogs dialogs;
    Picker picker(dialogs, [] { return QStringLiteral("/dl"); });
    const QString logs = home.file("tmp/big.log");
    QDir().mkpath(home.file("tmp"));
    // 256 KiB is four times the 64 KiB given to FullDisk, so the copy fails partway, while the
    // 15-byte earlier export fits.
    writeAll(logs, QByteArray(256 * 1024, 'l'));
    const QString folder = home.file("chosen");
    varnel::test::FullDisk disk(folder, 64 * 1024);
    const QString target = folder + "/kept.log";
    writeAll(target, "earlier export\n");
    dialogs.answers = {target};

    EXPECT_THROW(runTask(picker.saveFileWithPath("kept.log", logs)), std::runtime_error);
    EXPECT_EQ(readAll(target), "earlier export\n");
    // Hidden files are listed as well, so a partial copy left beside the target would show up as a
    // second entry.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.log"});
    // The temporary source is removed even when the save throws.
    EXPECT_FALSE(QFile::exists(logs));
}

TEST(ProfileImportInput, UrlsAndShareLinks) {
    struct Case {
        const char* text;
        bool accepted;
    };
    for (const Case& c :
         {Case{"https://a.example", true}, Case{"  http://a.example ", true}, Case{"ftp://a", false},
          Case{"HTTPS://a.example", false}, Case{"vless://id@host:443", true}, Case{"hy2://pw@host:1", true},
          Case{"", false}, Case{"plain words", false}, Case{"file:///etc/passwd", false}}) {
        EXPECT_EQ(isSupportedProfileImportInput(c.text), c.accepted) << c.text;
    }
}
