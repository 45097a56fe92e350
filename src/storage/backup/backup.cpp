#include "storage/backup/backup.h"

#include "common/app_path.h"
#include "common/file.h"
#include "common/json_depth.h"
#include "common/timings.h"
#include "common/worker.h"
#include "platform/process_memory.h"
#include "storage/database/database.h"
#include "storage/migration/old_to_now.h"
#include "storage/prefs/preferences.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

namespace varnel {

namespace {

constexpr qint64 kChunk = 64 * 1024;

[[noreturn]] void archiveFail(const QString& what, int code) {
    throw FileError(QStringLiteral("%1 (zip error %2)").arg(what).arg(code).toStdString());
}

void addBytes(QuaZip& zip, const QString& name, const QByteArray& bytes) {
    QuaZipFile out(&zip);
    if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(name))) {
        archiveFail(QStringLiteral("Cannot add ") + name, out.getZipError());
    }
    if (out.write(bytes) != bytes.size()) {
        archiveFail(QStringLiteral("Cannot write ") + name, out.getZipError());
    }
    out.close();
    if (out.getZipError() != UNZ_OK) {
        archiveFail(QStringLiteral("Cannot write ") + name, out.getZipError());
    }
}

void addFile(QuaZip& zip, const QString& name, const QString& source) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        throw FileError(("Cannot read " + source + ": " + in.errorString()).toStdString());
    }
    QuaZipFile out(&zip);
    if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(name, source))) {
        archiveFail(QStringLiteral("Cannot add ") + name, out.getZipError());
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            throw FileError(("Cannot read " + source + ": " + in.errorString()).toStdString());
        }
        if (out.write(chunk) != chunk.size()) {
            archiveFail(QStringLiteral("Cannot write ") + name, out.getZipError());
        }
    }
    out.close();
    if (out.getZipError() != UNZ_OK) {
        archiveFail(QStringLiteral("Cannot write ") + name, out.getZipError());
    }
}

// Every regular file below dir whose name is listed, as "<prefix>/<relative path>". Links are not
// followed: a link in the profiles folder never pulls a file from elsewhere into the archive.
void addListed(QuaZip& zip, const QString& dir, const QString& prefix, const QSet<QString>& names) {
    if (!QFileInfo(dir).isDir()) {
        return;
    }
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (names.contains(it.fileName())) {
            found.append(path);
        }
    }
    found.sort();
    const QDir base(dir);
    for (const QString& path : found) {
        addFile(zip, prefix + QLatin1Char('/') + QDir::fromNativeSeparators(base.relativeFilePath(path)),
                path);
    }
}

// The target's replacement, in a folder of the owner's alone, the file itself the owner's alone before
// its first byte.
FileReplacement ownerOnlyReplacement(const QString& target) {
    if (!makeOwnerOnlyPath(QFileInfo(target).absolutePath())) {
        throw FileError(("Cannot create the folder of " + target).toStdString());
    }
    return FileReplacement(target, kOwnerOnlyFile);
}

// Unpacks the current entry to target, checking that it arrived whole.
void extractCurrent(QuaZip& zip, const QuaZipFileInfo64& info, const QString& target) {
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly)) {
        archiveFail(QStringLiteral("Cannot open entry ") + info.name, in.getZipError());
    }
    // Staged settings and profiles are the owner's alone while they wait here.
    FileReplacement out = ownerOnlyReplacement(target);
    quint64 total = 0;
    while (true) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty()) {
            break;
        }
        total += static_cast<quint64>(chunk.size());
        // Never more than the entry declared, which the limits were checked against.
        if (total > info.uncompressedSize) {
            archiveFail(QStringLiteral("Damaged entry ") + info.name, UNZ_BADZIPFILE);
        }
        out.write(chunk);
    }
    // A damaged entry does not make read() fail: ask the archive before close() forgets it.
    const int readError = in.getZipError();
    in.close();
    const int closeError = in.getZipError();
    if (readError != UNZ_OK || closeError != UNZ_OK || total != info.uncompressedSize) {
        archiveFail(QStringLiteral("Damaged entry ") + info.name,
                    readError != UNZ_OK ? readError : closeError);
    }
    out.commit();
}

// A link entry: the Unix file type in the high half of the external attributes, or a Windows
// reparse point in the low half.
bool isLink(const QuaZipFileInfo64& info) {
    constexpr quint32 kTypeMask = 0170000;
    constexpr quint32 kLinkType = 0120000;
    constexpr quint32 kReparsePoint = 0x400;
    return info.isSymbolicLink() || ((info.externalAttr >> 16) & kTypeMask) == kLinkType ||
           (info.externalAttr & kReparsePoint) != 0;
}

bool isInside(const QString& root, const QString& path) {
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanPath = QDir::cleanPath(path);
    return cleanPath.startsWith(cleanRoot + QLatin1Char('/'));
}

} // namespace

QStringList backupFileNames(const QList<Profile>& profiles, const QList<Script>& scripts) {
    QStringList names;
    for (const Profile& p : profiles) {
        names.append(QString::number(p.id) + QStringLiteral(".yaml"));
    }
    for (const Script& s : scripts) {
        names.append(s.fileName());
    }
    return names;
}

void writeBackupArchive(const QString& archivePath, const Json& settings, const QStringList& fileNames,
                        const QString& databaseCopy, const QString& profilesDir, const QString& scriptsDir) {
    Json document = settings;
    blankDavPassword(document);
    // The archive streams into a replacement of the file, which takes it only once every byte is on
    // disk. QuaZip must not close the device: closing a save file commits it unchecked.
    FileReplacement out = ownerOnlyReplacement(archivePath);
    QuaZip zip(&out.device());
    zip.setAutoClose(false);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate)) {
        archiveFail(QStringLiteral("Cannot create ") + archivePath, zip.getZipError());
    }
    addFile(zip, QStringLiteral("database.sqlite"), databaseCopy);
    addBytes(zip, QStringLiteral("config.json"), QByteArray::fromStdString(document.dump()));
    const QSet<QString> names(fileNames.begin(), fileNames.end());
    addListed(zip, profilesDir, QStringLiteral("profiles"), names);
    addListed(zip, scriptsDir, QStringLiteral("scripts"), names);
    zip.close();
    if (zip.getZipError() != UNZ_OK) {
        archiveFail(QStringLiteral("Cannot finish ") + archivePath, zip.getZipError());
    }
    out.commit();
}

QCoro::Task<QString> backupTask(Json settings, QStringList fileNames, Database& db) {
    // Temporary files are made here, on the caller's thread; the worker only fills them.
    const QString archive = createTempFile(QStringLiteral(".zip"));
    const QString databaseCopy = createTempFile(QStringLiteral(".sqlite"));
    const QString profilesDir = appPath().profilesPath();
    const QString scriptsDir = appPath().scriptsDirPath();
    try {
        // Through the database's own connection: a snapshot, never bytes of a file being written.
        co_await db.copyTo(databaseCopy);
        auto work = [=]() {
            writeBackupArchive(archive, settings, fileNames, databaseCopy, profilesDir, scriptsDir);
            return true;
        };
        co_await runOnWorker(std::move(work));
    } catch (...) {
        safeDelete(databaseCopy);
        safeDelete(archive);
        throw;
    }
    try {
        safeDelete(databaseCopy);
    } catch (const std::exception&) {
        // The copy lives in the private temporary folder, which goes at exit.
    }
    co_return archive;
}

QCoro::Task<QString> backupTask(Json settings, QStringList fileNames) {
    QString archive = co_await backupTask(std::move(settings), std::move(fileNames), database());
    co_return archive;
}

std::optional<QString> confinedEntryPath(const QString& entryName) {
    if (entryName.isEmpty() || entryName.contains(QLatin1Char('\\')) || entryName.contains(QChar(u'\0')) ||
        entryName.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    // A drive ("C:") or a stream name: never part of a plain relative path.
    if (entryName.contains(QLatin1Char(':'))) {
        return std::nullopt;
    }
    QStringList parts;
    for (const QString& part : entryName.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            return std::nullopt;
        }
        parts.append(part);
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QLatin1Char('/'));
}

RestoreLimits RestoreLimits::standard() {
    RestoreLimits limits;
    limits.databaseRead = timings().restoreDatabaseRead;
    return limits;
}

namespace {

// The failure of a restore whose files were put back: as it was, unless some could not be.
[[noreturn]] void failAfterUndo(std::exception_ptr failure, const QStringList& notPutBack) {
    if (notPutBack.isEmpty()) {
        std::rethrow_exception(failure);
    }
    QString reason = QStringLiteral("unknown error");
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
    }
    throw FileError((reason +
                     QStringLiteral("; these files could not be put back and hold the backup's "
                                    "content: ") +
                     notPutBack.join(QStringLiteral(", ")))
                        .toStdString());
}

} // namespace

void RestoredArchive::install() {
    // Every copy first: a full disk stops the restore here, before any file was replaced.
    std::vector<std::optional<StagedCopy>> previous;
    previous.reserve(files.size());
    for (const StagedCopy& file : files) {
        if (QFileInfo(file.target()).isFile()) {
            previous.emplace_back(std::in_place, file.target(), file.target());
        } else {
            previous.emplace_back();
        }
    }
    m_placed.clear();
    m_placed.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        try {
            files[i].commit();
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            failAfterUndo(failure, undo());
        }
        m_placed.push_back(Placed{files[i].target(), std::move(previous[i])});
    }
    files.clear();
}

QStringList RestoredArchive::undo() {
    QStringList notPutBack;
    for (auto it = m_placed.rbegin(); it != m_placed.rend(); ++it) {
        try {
            if (it->previous) {
                it->previous->commit();
            } else {
                safeDelete(it->target);
            }
        } catch (const std::exception&) {
            notPutBack.prepend(it->target);
        }
    }
    m_placed.clear();
    return notPutBack;
}

namespace {

// The archive's listed file staged for its place in the home directory; an archive member that is
// missing (or not a plain file) is restored without a file.
void stage(std::vector<StagedCopy>& files, const QString& source, const QString& target) {
    const QFileInfo info(source);
    if (info.isFile() && !info.isSymLink()) {
        files.emplace_back(source, target);
    }
}

} // namespace

namespace {

// The archive's settings document, parsed once; its text goes before anything is made of it.
Json readSettings(const QString& configPath, const RestoreLimits& limits) {
    QFile configFile(configPath);
    if (!configFile.open(QIODevice::ReadOnly)) {
        throw FileError(("Cannot read " + configPath + ": " + configFile.errorString()).toStdString());
    }
    const QByteArray bytes = configFile.readAll();
    const std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));
    // Copying or printing a value recurses once per level: settings nested deeper than any of ours
    // would end the process on the first copy.
    if (jsonTextNestsDeeperThan(text)) {
        throw InvalidBackupFile("its settings are nested too deeply (more than " +
                                std::to_string(kMaxJsonDepth) + " levels)");
    }
    // What the parse and the records made of it would take is known from the count of values.
    if (jsonTextHoldsMoreValuesThan(text, limits.maxSettingsValues)) {
        throw InvalidBackupFile("its settings hold more than a restore takes (more than " +
                                std::to_string(limits.maxSettingsValues) + " values)");
    }
    return Json::parse(text); // not JSON: the parser's error
}

} // namespace

RestoredArchive restoreArchive(const QString& archivePath, const QString& restoreDir, const QString& homeDir,
                               const RestoreLimits& limits) {
    QuaZip zip(archivePath);
    if (!zip.open(QuaZip::mdUnzip)) {
        archiveFail(QStringLiteral("Not a ZIP archive: ") + archivePath, zip.getZipError());
    }

    // Every entry is checked before anything is written: its name, and the sizes it declares (the
    // reader never hands out more than an entry declares).
    struct Entry {
        QString relative;
        bool directory;
    };
    QList<Entry> entries;
    quint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (entries.size() >= limits.maxEntries) {
            throw InvalidBackupFile();
        }
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            archiveFail(QStringLiteral("Cannot read the archive's entries"), zip.getZipError());
        }
        auto relative = confinedEntryPath(info.name);
        if (!relative || isLink(info) || !isInside(restoreDir, restoreDir + QLatin1Char('/') + *relative)) {
            throw InvalidBackupFile();
        }
        // Entries sharing one stored body still count once each.
        total += info.uncompressedSize;
        if (info.uncompressedSize > static_cast<quint64>(limits.maxEntryBytes) ||
            total > static_cast<quint64>(limits.maxTotalBytes)) {
            throw InvalidBackupFile();
        }
        // The settings are read into memory whatever their version.
        if (*relative == QLatin1String("config.json") &&
            info.uncompressedSize > static_cast<quint64>(limits.maxSettingsBytes)) {
            throw InvalidBackupFile("its settings are larger than a restore takes (more than " +
                                    std::to_string(limits.maxSettingsBytes) + " bytes)");
        }
        entries.append(Entry{*relative, info.name.endsWith(QLatin1Char('/'))});
    }
    if (zip.getZipError() != UNZ_OK) {
        archiveFail(QStringLiteral("Cannot read the archive's entries"), zip.getZipError());
    }

    // A folder left by an earlier restore must not lend this one its files.
    safeDelete(restoreDir, true);
    if (!makeOwnerOnlyPath(restoreDir)) {
        throw FileError(("Cannot create " + restoreDir).toStdString());
    }
    int index = 0;
    for (bool more = zip.goToFirstFile(); more && index < entries.size();
         more = zip.goToNextFile(), ++index) {
        const Entry& entry = entries.at(index);
        const QString target = restoreDir + QLatin1Char('/') + entry.relative;
        if (entry.directory) {
            makeOwnerOnlyPath(target);
            continue;
        }
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        extractCurrent(zip, info, target);
    }
    zip.close();

    const QDir restore(restoreDir);
    const QString configPath = restore.filePath(QStringLiteral("config.json"));
    if (!QFileInfo(configPath).isFile()) {
        throw InvalidBackupFile();
    }
    Json document = readSettings(configPath, limits);
    if (!document.is_null() && !document.is_object()) {
        throw InvalidBackupFile();
    }
    const QDir home(homeDir);
    RestoredArchive out;
    const qint64 version = document.is_object() ? json::getInt(document, "version", 0) : 0;
    if (version == 0 && !document.is_null()) {
        // Converted into a folder of its own that no archive entry can have made.
        QTemporaryDir converted(restore.filePath(QStringLiteral("converted-XXXXXX")));
        if (!converted.isValid()) {
            throw FileError(("Cannot create a folder in " + restoreDir).toStdString());
        }
        const QDir staging(converted.path());
        out.data = oldToNow(std::move(document), restoreDir, converted.path());
        for (const Profile& p : out.data.profiles) {
            const QString name =
                QStringLiteral("profiles/") + QString::number(p.id) + QStringLiteral(".yaml");
            stage(out.files, staging.filePath(name), home.filePath(name));
        }
        for (const Script& s : out.data.scripts) {
            const QString name = QStringLiteral("scripts/") + s.fileName();
            stage(out.files, staging.filePath(name), home.filePath(name));
        }
        return out;
    }

    const QString databasePath = restore.filePath(QStringLiteral("database.sqlite"));
    out.data.configMap = JsonValue(document);
    if (!QFileInfo(databasePath).isFile()) {
        return out;
    }
    // Read only for the current format (an old archive's database is ignored), so bounded here.
    if (QFileInfo(databasePath).size() > limits.maxDatabaseBytes) {
        throw InvalidBackupFile("its database is larger than a restore takes (more than " +
                                std::to_string(limits.maxDatabaseBytes) + " bytes)");
    }
    DatabaseContents contents;
    try {
        contents = readDatabaseFile(databasePath, limits.databaseRead, limits.maxDatabaseRows);
    } catch (const db::SchemaVersionError&) {
        throw InvalidBackupFile();
    } catch (const db::UnexpectedSchemaError&) {
        throw InvalidBackupFile();
    } catch (const TooManyRowsError&) {
        throw InvalidBackupFile("its database holds more than a restore takes (more than " +
                                std::to_string(limits.maxDatabaseRows) + " rows)");
    }
    // The names come from the database's integer ids: they cannot lead out of their folders.
    for (const Profile& p : contents.profiles) {
        const QString name = QStringLiteral("profiles/") + QString::number(p.id) + QStringLiteral(".yaml");
        stage(out.files, restore.filePath(name), home.filePath(name));
    }
    for (const Script& s : contents.scripts) {
        const QString name = QStringLiteral("scripts/") + s.fileName();
        stage(out.files, restore.filePath(name), home.filePath(name));
    }
    out.data.profiles = contents.profiles;
    out.data.scripts = contents.scripts;
    out.data.rules = contents.rules;
    out.data.links = contents.links;
    return out;
}

namespace {

[[noreturn]] void tooLarge(qint64 maxBytes) {
    throw InvalidBackupFile("the file is larger than a backup can be (more than " + std::to_string(maxBytes) +
                            " bytes)");
}

} // namespace

void requireArchiveFile(const QString& path, qint64 maxBytes) {
    const QFileInfo info(path);
    // A folder, a device or a pipe never is one (a pipe would not even end).
    if (!info.isFile()) {
        archiveFail(QStringLiteral("Not a ZIP archive: ") + path, UNZ_ERRNO);
    }
    if (info.size() > maxBytes) {
        tooLarge(maxBytes);
    }
    // Opening reads the end record (searched in the last 64 KiB) and where the central directory
    // starts, not the entries' contents.
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip)) {
        archiveFail(QStringLiteral("Not a ZIP archive: ") + path, zip.getZipError());
    }
    zip.close();
}

void copyArchiveFile(const QString& source, const QString& target, qint64 maxBytes) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        throw FileError(("Cannot read " + source + ": " + in.errorString()).toStdString());
    }
    // The archive holds the settings and the profiles: the owner's alone from its first byte.
    FileReplacement out = ownerOnlyReplacement(target);
    qint64 total = 0;
    while (true) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty()) {
            if (in.error() != QFileDevice::NoError) {
                throw FileError(("Cannot read " + source + ": " + in.errorString()).toStdString());
            }
            break;
        }
        total += chunk.size();
        if (total > maxBytes) {
            tooLarge(maxBytes);
        }
        out.write(chunk);
    }
    out.commit();
}

QCoro::Task<MigrationData> restoreTask(Preferences& preferences, RestoreCommit writeRecords) {
    const QString archive = appPath().backupFilePath();
    const QString restoreDir = appPath().restoreDirPath();
    const QString home = appPath().homeDirPath();
    const RestoreLimits limits = RestoreLimits::standard();
    // Every file is in place before the records are written: a record never points at a file the
    // restore could not bring. Until install(), the staged files are removed again whatever fails.
    auto work = [=]() {
        auto restored = std::make_shared<RestoredArchive>(restoreArchive(archive, restoreDir, home, limits));
        // The parsed settings are gone by now; what they took goes back before the records are written.
        platform::releaseFreedMemory();
        restored->install();
        return restored;
    };
    std::shared_ptr<RestoredArchive> restored = co_await runOnWorker(std::move(work));
    MigrationData& data = restored->data;
    std::exception_ptr failure;
    try {
        if (data.configMap && data.configMap->json().is_object()) {
            Json document = std::move(*data.configMap).take();
            preferences.adoptRestoredSettings(document);
            data.configMap = JsonValue(std::move(document));
        }
        if (writeRecords) {
            QCoro::Task<void> writing = writeRecords(data);
            co_await std::move(writing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        failAfterUndo(failure, restored->undo());
    }
    co_return data;
}

QCoro::Task<MigrationData> restoreTask(RestoreCommit writeRecords) {
    MigrationData data = co_await restoreTask(preferences(), std::move(writeRecords));
    co_return data;
}

} // namespace varnel
