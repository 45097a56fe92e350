#include "theme/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

#include "common/print.h"

// Outside any namespace, as the resource initialiser requires. The fonts are a resource object of
// their own (several megabytes): this source is compiled alone so only programs that install the
// fonts carry them.
static void initFontResources() {
    Q_INIT_RESOURCE(varnel_fonts);
}

namespace varnel::theme {

namespace {
QStringList addFonts() {
    initFontResources();
    QStringList families;
    static const char* const files[] = {"Twemoji.ttf", "JetBrainsMono-Regular.ttf",
                                        "JetBrainsMono-Medium.ttf", "JetBrainsMono-Bold.ttf", "Icons.ttf"};
    for (const char* file : files) {
        const QString path = QStringLiteral(":/varnel/fonts/") + QLatin1String(file);
        const QResource resource(path);
        // Stored uncompressed: the font database reads the bytes in place, without a copy.
        const QByteArray data =
            resource.compressionAlgorithm() == QResource::NoCompression
                ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size())
                : resource.uncompressedData();
        const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
        if (id < 0) {
            commonPrint().log(QStringLiteral("font not loaded: ") + path, LogLevel::warning);
            continue;
        }
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family)) {
                families.append(family);
            }
        }
    }
    return families;
}
} // namespace

QStringList installBundledFonts() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return {};
    }
    static const QStringList families = addFonts();
    return families;
}

} // namespace varnel::theme
