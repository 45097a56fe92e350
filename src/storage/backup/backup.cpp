#include "storage/backup/backup.h"

#include "common/app_path.h"
#include "common/file.h"
#include "common/json_depth.h"
#include "common/print.h"
#include "common/regular_file.h"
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
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>
#include <array>
#include <limits>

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

// Every regular file below dir whose name is listed, sorted. Links are not followed: a link in the
// profiles folder never pulls a file from elsewhere into the archive.
QStringList listedFiles(const QString& dir, const QSet<QString>& names) {
    QStringList found;
    if (!QFileInfo(dir).isDir()) {
        return found;
    }
    QDirIterator it(dir, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (names.contains(it.fileName())) {
            found.append(path);
        }
    }
    found.sort();
    return found;
}

// The listed files below dir, each as "<prefix>/<relative path>".
void addListed(QuaZip& zip, const QString& dir, const QString& prefix, const QSet<QString>& names) {
    const QDir base(dir);
    for (const QString& path : listedFiles(dir, names)) {
        addFile(zip, prefix + QLatin1Char('/') + QDir::fromNativeSeparators(base.relativeFilePath(path)),
                path);
    }
}

// The archive's settings entry: the document without the WebDAV password.
QByteArray settingsEntry(const Json& settings) {
    Json document = settings;
    blankDavPassword(document);
    return QByteArray::fromStdString(document.dump());
}

// The target's replacement, in a folder of the owner's alone, the file itself the owner's alone before
// its first byte. A link at the target (the carrier "backup.zip" is the client's own) is replaced,
// never written through.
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

namespace {

// Of each bound: the catalogue message that names it, the unit its count is told in, and the English
// reason for the log around the exact bound.
struct BoundWords {
    enum class Unit {
        count,
        mebibytes,
        // What the user has of the values of an old archive's settings, or of a database's rows:
        // rules. A rule takes up to four values of the settings (its object, id, text and order, which
        // a rule's own form writes even when it has none) and two rows (it and its link). Counted at
        // the most a rule takes, the bound told is never above the rules of an archive it refuses.
        rulesOfFourValues,
        rulesOfTwoRows,
    };
    const char* key;
    Unit unit;
    const char* before;
    const char* after;
};

BoundWords wordsOf(RestoreBound bound, BackupTooLarge::Side side) {
    using Unit = BoundWords::Unit;
    switch (bound) {
    case RestoreBound::archiveBytes:
        return {"restoreLimitArchiveMb", Unit::mebibytes, "the file is larger than a backup can be", "bytes"};
    case RestoreBound::entries:
        return {"restoreLimitEntries", Unit::count, "it has more entries than a restore takes", ""};
    case RestoreBound::entryBytes:
        return {"restoreLimitFileMb", Unit::mebibytes, "an entry of it is larger than a restore takes",
                "bytes"};
    case RestoreBound::totalBytes:
        return {"restoreLimitTotalMb", Unit::mebibytes,
                "its entries together are larger than a restore takes", "bytes"};
    case RestoreBound::settingsBytes:
        return {"restoreLimitSettingsMb", Unit::mebibytes, "its settings are larger than a restore takes",
                "bytes"};
    case RestoreBound::settingsValues:
        // Settings of so many values are an old archive's, which carry the rules; the settings a backup
        // writes now hold none, only lists such as the hosts.
        if (side == BackupTooLarge::Side::restore) {
            return {"restoreLimitSettingsRules", Unit::rulesOfFourValues,
                    "its settings hold more than a restore takes", "values"};
        }
        return {"restoreLimitSettingsValues", Unit::count, "its settings hold more than a restore takes",
                "values"};
    case RestoreBound::settingsObjectKeys:
        return {"restoreLimitSettingsKeys", Unit::count,
                "its settings hold an object of more keys than a restore takes", "keys"};
    case RestoreBound::databaseBytes:
        return {"restoreLimitDatabaseMb", Unit::mebibytes, "its database is larger than a restore takes",
                "bytes"};
    case RestoreBound::databaseRows:
        break;
    }
    return {"restoreLimitDatabaseRules", Unit::rulesOfTwoRows, "its database holds more than a restore takes",
            "rows"};
}

// About as many rules as a bound of that many values or rows holds: rounded down to a thousand once it
// runs into the tens of thousands, since the other values and rows beside the rules take a few.
qint64 rulesWithin(qint64 limit, qint64 perRule) {
    const qint64 rules = limit / perRule;
    return rules >= 10000 ? rules / 1000 * 1000 : rules;
}

} // namespace

BackupTooLarge::BackupTooLarge(RestoreBound bound, qint64 limit, Side side, const std::string& context)
    : std::runtime_error([&] {
        const BoundWords words = wordsOf(bound, side);
        const std::string lead = side == Side::backup ? "No backup made, as no restore would take it: "
                                                      : "The backup holds more than a restore takes: ";
        return (context.empty() ? std::string() : context + ": ") + lead + words.before + " (more than " +
               std::to_string(limit) + (*words.after ? std::string(" ") + words.after : std::string()) + ")";
    }())
    , m_bound(bound)
    , m_limit(limit)
    , m_side(side) {}

QString BackupTooLarge::key() const {
    return m_side == Side::backup ? QStringLiteral("backupNotMadeTooLarge")
                                  : QStringLiteral("backupTooLargeToRestore");
}

QString BackupTooLarge::boundKey() const {
    return QString::fromLatin1(wordsOf(m_bound, m_side).key);
}

qint64 BackupTooLarge::boundCount() const {
    switch (wordsOf(m_bound, m_side).unit) {
    case BoundWords::Unit::mebibytes:
        // Whole MiB, as every standard byte bound is; a smaller one still reads as 1.
        return std::max<qint64>(1, m_limit / (1024 * 1024));
    case BoundWords::Unit::rulesOfFourValues:
        return rulesWithin(m_limit, 4);
    case BoundWords::Unit::rulesOfTwoRows:
        return rulesWithin(m_limit, 2);
    case BoundWords::Unit::count:
        break;
    }
    return m_limit;
}

void requireRestorableBackup(const Json& settings, const QStringList& fileNames, const QString& databaseCopy,
                             const QString& profilesDir, const QString& scriptsDir,
                             const RestoreLimits& limits) {
    auto refuse = [](RestoreBound bound, qint64 limit) {
        throw BackupTooLarge(bound, limit, BackupTooLarge::Side::backup);
    };
    // The entries as writeBackupArchive adds them: the database, the settings, the listed files.
    const QSet<QString> names(fileNames.begin(), fileNames.end());
    const QStringList files = listedFiles(profilesDir, names) + listedFiles(scriptsDir, names);
    if (2 + files.size() > limits.maxEntries) {
        refuse(RestoreBound::entries, limits.maxEntries);
    }
    const QByteArray settingsText = settingsEntry(settings);
    const qint64 databaseBytes = QFileInfo(databaseCopy).size();
    QList<qint64> sizes{databaseBytes, settingsText.size()};
    for (const QString& file : files) {
        sizes.append(QFileInfo(file).size());
    }
    qint64 total = 0;
    for (const qint64 size : sizes) {
        if (size > limits.maxEntryBytes) {
            refuse(RestoreBound::entryBytes, limits.maxEntryBytes);
        }
        total += size;
    }
    if (total > limits.maxTotalBytes) {
        refuse(RestoreBound::totalBytes, limits.maxTotalBytes);
    }
    if (settingsText.size() > limits.maxSettingsBytes) {
        refuse(RestoreBound::settingsBytes, limits.maxSettingsBytes);
    }
    const std::string_view text(settingsText.constData(), static_cast<std::size_t>(settingsText.size()));
    switch (jsonTextExcess(text, limits.maxSettingsValues, limits.maxSettingsObjectKeys)) {
    case JsonTextExcess::values:
        refuse(RestoreBound::settingsValues, static_cast<qint64>(limits.maxSettingsValues));
        break;
    case JsonTextExcess::keysInOneObject:
        refuse(RestoreBound::settingsObjectKeys, static_cast<qint64>(limits.maxSettingsObjectKeys));
        break;
    case JsonTextExcess::none:
        break;
    }
    if (databaseBytes > limits.maxDatabaseBytes) {
        refuse(RestoreBound::databaseBytes, limits.maxDatabaseBytes);
    }
    if (databaseFileRows(databaseCopy) > limits.maxDatabaseRows) {
        refuse(RestoreBound::databaseRows, limits.maxDatabaseRows);
    }
}

void writeBackupArchive(const QString& archivePath, const Json& settings, const QStringList& fileNames,
                        const QString& databaseCopy, const QString& profilesDir, const QString& scriptsDir) {
    // The archive streams into a replacement of the file, which takes it only once every byte is on
    // disk. QuaZip must not close the device: closing a save file commits it unchecked.
    FileReplacement out = ownerOnlyReplacement(archivePath);
    try {
        QuaZip zip(&out.device());
        zip.setAutoClose(false);
        zip.setUtf8Enabled(true);
        if (!zip.open(QuaZip::mdCreate)) {
            archiveFail(QStringLiteral("Cannot create ") + archivePath, zip.getZipError());
        }
        addFile(zip, QStringLiteral("database.sqlite"), databaseCopy);
        addBytes(zip, QStringLiteral("config.json"), settingsEntry(settings));
        const QSet<QString> names(fileNames.begin(), fileNames.end());
        addListed(zip, profilesDir, QStringLiteral("profiles"), names);
        addListed(zip, scriptsDir, QStringLiteral("scripts"), names);
        zip.close();
        if (zip.getZipError() != UNZ_OK) {
            archiveFail(QStringLiteral("Cannot finish ") + archivePath, zip.getZipError());
        }
    } catch (const FileError&) {
        // The archive writer knows only its own error code: a write the file refused (a full disk)
        // is told by the file's own failure, which names it and why.
        out.raiseWriteFailure();
        throw;
    }
    out.commit();
}

QCoro::Task<QString> backupTask(Json settings, QStringList fileNames, Database& db, RestoreLimits limits) {
    // Temporary files are made here, on the caller's thread; the worker only fills them.
    const QString archive = createTempFile(QStringLiteral(".zip"));
    const QString databaseCopy = createTempFile(QStringLiteral(".sqlite"));
    const QString profilesDir = appPath().profilesPath();
    const QString scriptsDir = appPath().scriptsDirPath();
    try {
        // Through the database's own connection: a snapshot, never bytes of a file being written.
        co_await db.copyTo(databaseCopy);
        auto work = [=]() {
            // A backup that no restore would take is never written: the user learns it now, not
            // when the backup is all there is left.
            requireRestorableBackup(settings, fileNames, databaseCopy, profilesDir, scriptsDir, limits);
            writeBackupArchive(archive, settings, fileNames, databaseCopy, profilesDir, scriptsDir);
            return true;
        };
        co_await runOnDiskWorker(std::move(work));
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

void RestoredArchive::install(const std::function<void(const Placement&)>& beforeFirstRename) {
    // Every copy first: a full disk stops the restore here, before any file was replaced.
    std::vector<std::optional<StagedCopy>> previous;
    previous.reserve(files.size());
    Placement placement;
    for (const StagedCopy& file : files) {
        if (QFileInfo(file.target()).isFile()) {
            previous.emplace_back(std::in_place, file.target(), file.target());
        } else {
            previous.emplace_back();
        }
        placement.append({file.target(), previous.back() ? previous.back()->stagedPath() : QString()});
    }
    if (beforeFirstRename) {
        beforeFirstRename(placement);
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
    switch (jsonTextExcess(text, limits.maxSettingsValues, limits.maxSettingsObjectKeys)) {
    case JsonTextExcess::values:
        throw BackupTooLarge(RestoreBound::settingsValues, static_cast<qint64>(limits.maxSettingsValues));
    case JsonTextExcess::keysInOneObject:
        throw BackupTooLarge(RestoreBound::settingsObjectKeys,
                             static_cast<qint64>(limits.maxSettingsObjectKeys));
    case JsonTextExcess::none:
        break;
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
            throw BackupTooLarge(RestoreBound::entries, limits.maxEntries);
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
        if (info.uncompressedSize > static_cast<quint64>(limits.maxEntryBytes)) {
            throw BackupTooLarge(RestoreBound::entryBytes, limits.maxEntryBytes);
        }
        if (total > static_cast<quint64>(limits.maxTotalBytes)) {
            throw BackupTooLarge(RestoreBound::totalBytes, limits.maxTotalBytes);
        }
        // The settings are read into memory whatever their version.
        if (*relative == QLatin1String("config.json") &&
            info.uncompressedSize > static_cast<quint64>(limits.maxSettingsBytes)) {
            throw BackupTooLarge(RestoreBound::settingsBytes, limits.maxSettingsBytes);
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
        throw BackupTooLarge(RestoreBound::databaseBytes, limits.maxDatabaseBytes);
    }
    DatabaseContents contents;
    try {
        contents = readDatabaseFile(databasePath, limits.databaseRead, limits.maxDatabaseRows);
    } catch (const db::SchemaVersionError&) {
        throw InvalidBackupFile();
    } catch (const db::UnexpectedSchemaError&) {
        throw InvalidBackupFile();
    } catch (const TooManyRowsError&) {
        throw BackupTooLarge(RestoreBound::databaseRows, limits.maxDatabaseRows);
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
    throw BackupTooLarge(RestoreBound::archiveBytes, maxBytes);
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

namespace {

QString phaseName(RestoreJournal::Phase phase) {
    switch (phase) {
    case RestoreJournal::Phase::installing:
        return QStringLiteral("installing");
    case RestoreJournal::Phase::committing:
        return QStringLiteral("committing");
    case RestoreJournal::Phase::leftovers:
        break;
    }
    return QStringLiteral("leftovers");
}

// A mark no restore of this database used before, but by a chance of one in two thousand million.
qint32 newRestoreMark() {
    return static_cast<qint32>(QRandomGenerator::global()->bounded(1, std::numeric_limits<qint32>::max()));
}

// Writes the journal, logging rather than raising: for a step that has already put everything back.
void writeJournalQuietly(const RestoreJournal& journal, const RestorePlaces& places) {
    try {
        journal.write(places);
    } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("restore journal not written: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
    }
}

} // namespace

RestorePlaces RestorePlaces::here() {
    const AppPath& paths = appPath();
    return RestorePlaces{.home = paths.homeDirPath(),
                         .archive = paths.backupFilePath(),
                         .restoreDir = paths.restoreDirPath(),
                         .journal = QDir(paths.homeDirPath()).filePath(QStringLiteral("restore.json")),
                         .profilesDir = paths.profilesPath(),
                         .scriptsDir = paths.scriptsDirPath()};
}

namespace {

// A folder a restore places files in, with the ending of the names it gives them there.
struct PlacingDir {
    QString dir;
    QLatin1String extension;
};

std::array<PlacingDir, 2> placingDirs(const RestorePlaces& places) {
    return {{{places.profilesDir, QLatin1String("yaml")}, {places.scriptsDir, QLatin1String("js")}}};
}

// A name a restore gives a file it places: a profile's or a script's id and the folder's extension
// ("<id>.yaml", "<id>.js").
bool placedName(const QString& name, QLatin1String extension) {
    static const QRegularExpression id(QStringLiteral("^-?[0-9]+$"));
    return name.endsWith(QLatin1Char('.') + extension) &&
           id.match(name.chopped(extension.size() + 1)).hasMatch();
}

// The name of the file whose copy a restore staged or kept under this name (StagedCopy: the file's own
// name, six random letters or digits, ".part"); empty when it is no such name.
QString stagedCopyOf(const QString& name) {
    static const QRegularExpression staged(QStringLiteral("^(.+)\\.[A-Za-z0-9]{6}\\.part$"));
    const QRegularExpressionMatch match = staged.match(name);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Whether the folder, links followed, is inside the home: a profiles' folder the user keeps elsewhere
// (another disk, a synced folder) through a link is theirs, and the launch's clean-up never deletes
// or replaces a file there.
bool resolvesInsideHome(const QString& home, const QString& folder) {
    const QString root = QFileInfo(home).canonicalFilePath();
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    return !root.isEmpty() && !resolved.isEmpty() &&
           (resolved == root || resolved.startsWith(root + QLatin1Char('/')));
}

} // namespace

void RestoreJournal::write(const RestorePlaces& places) const {
    // Relative to the home, whose files they are wherever it is found.
    const QDir home(places.home);
    auto relative = [&home](const QString& path) {
        return path.isEmpty() ? std::string() : home.relativeFilePath(path).toStdString();
    };
    Json placedFiles = Json::array();
    for (const auto& [target, kept] : placed) {
        placedFiles.push_back({{"target", relative(target)}, {"kept", relative(kept)}});
    }
    Json document = {{"phase", phaseName(phase).toStdString()},
                     {"keepArchive", keepArchive},
                     {"placed", std::move(placedFiles)},
                     {"mark", mark}};
    if (settings) {
        document["settings"] = *settings;
    }
    safeWriteAsBytes(places.journal, QByteArray::fromStdString(document.dump()));
}

namespace {

// The largest journal a restore writes: the settings it saves (the caller decides them from the
// archive's, which a restore takes up to maxSettingsBytes; with defaults filled in they stay well
// below twice that) and one pair of names for each file it places (one for each archive entry at
// most; the names come from integer ids, a few hundred bytes with the JSON around them).
qint64 maxJournalBytes(const RestoreLimits& limits) {
    return 2 * limits.maxSettingsBytes + static_cast<qint64>(limits.maxEntries) * 1024;
}

// The most values in a journal: those of the settings, three for each file placed (its object and
// two names), and a few of its own.
std::size_t maxJournalValues(const RestoreLimits& limits) {
    return limits.maxSettingsValues + 3 * static_cast<std::size_t>(limits.maxEntries) + 64;
}

// A journal the launch does not follow, and why: it is set aside for the user, never read again.
struct RefusedJournal : FileError {
    RefusedJournal(AsideReason why, const std::string& what) : FileError(what), reason(why) {}
    AsideReason reason;
};

// The mark a restore wrote: the database holds it as a 32-bit number (SQLite's application_id), and
// a number that does not fit is no mark of ours (cut to 32 bits, 4294967296 would read as 0, the mark
// of every database no restore wrote).
qint32 journalMark(const Json& value) {
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<qint32>::max())) {
        return static_cast<qint32>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer() && !value.is_number_unsigned() &&
        value.get<std::int64_t>() >= std::numeric_limits<qint32>::min() &&
        value.get<std::int64_t>() <= std::numeric_limits<qint32>::max()) {
        return static_cast<qint32>(value.get<std::int64_t>());
    }
    throw RefusedJournal(AsideReason::damaged, std::string("its mark is not one a restore writes: ") +
                                                   (value.is_number() ? value.dump() : value.type_name()));
}

} // namespace

std::optional<RestoreJournal> RestoreJournal::read(const RestorePlaces& places, const RestoreLimits& limits) {
    // Read at the launch, which waits for it: a named pipe there is set aside, never waited on; so is
    // a file larger than any restore writes (never read whole) or nested deeper than any settings
    // (never parsed). Each is told, and the launch goes on as though there were none.
    const QString what = QStringLiteral("restore journal");
    const RegularFileRead file = readJsonOrSetAside(places.journal, what, maxJournalBytes(limits));
    if (file.kind == RegularFileRead::Kind::missing || file.kind == RegularFileRead::Kind::notAFile ||
        file.kind == RegularFileRead::Kind::tooLarge) {
        return std::nullopt; // none, or one that could not be moved aside (logged)
    }
    try {
        if (file.kind != RegularFileRead::Kind::read) {
            throw FileError("cannot be read");
        }
        // What the parse would build is known from the count of values: a journal of millions of
        // placed files held the launch for half a minute.
        const std::string_view text(file.bytes.constData(), static_cast<std::size_t>(file.bytes.size()));
        if (jsonTextExcess(text, maxJournalValues(limits), limits.maxSettingsObjectKeys) !=
            JsonTextExcess::none) {
            throw RefusedJournal(AsideReason::tooLarge, "holds more than any restore writes");
        }
        const Json document = Json::parse(text);
        RestoreJournal journal;
        const std::string phase = document.at("phase").get<std::string>();
        journal.phase = phase == "installing"   ? Phase::installing
                        : phase == "committing" ? Phase::committing
                                                : Phase::leftovers;
        journal.keepArchive = document.at("keepArchive").get<bool>();
        // Only what a restore places: a file directly in the profiles' or the scripts' folder, named as
        // a restore names it ("<id>.yaml", "<id>.js"), and the copy it kept of what was there, beside it
        // ("<id>.yaml.XXXXXX.part"). The journal never leads the launch to a file elsewhere, not even
        // through a folder of the home that is a link to one, nor to a file of the user's own that a
        // restore never gives its name.
        const QDir home(places.home);
        const std::array<PlacingDir, 2> dirs = placingDirs(places);
        auto placeable = [&home, &dirs](const Json& target, const Json& kept) {
            const QString text = QString::fromStdString(target.get<std::string>());
            const QString keptText = QString::fromStdString(kept.get<std::string>());
            const std::optional<QString> confined = confinedEntryPath(text);
            const QString file = confined ? home.filePath(*confined) : QString();
            const QString folder = QDir::cleanPath(QFileInfo(file).absolutePath());
            const auto dir = std::find_if(dirs.begin(), dirs.end(), [&folder](const PlacingDir& d) {
                return QDir::cleanPath(d.dir) == folder;
            });
            if (!confined || dir == dirs.end() || !placedName(QFileInfo(file).fileName(), dir->extension)) {
                throw FileError(("not a profile's or a script's file: " + text).toStdString());
            }
            if (keptText.isEmpty()) {
                return std::make_pair(file, QString());
            }
            const std::optional<QString> keptConfined = confinedEntryPath(keptText);
            const QString keptFile = keptConfined ? home.filePath(*keptConfined) : QString();
            if (!keptConfined || QDir::cleanPath(QFileInfo(keptFile).absolutePath()) != folder ||
                stagedCopyOf(QFileInfo(keptFile).fileName()) != QFileInfo(file).fileName()) {
                throw FileError(("not a copy kept of " + text + ": " + keptText).toStdString());
            }
            return std::make_pair(file, keptFile);
        };
        const Json& placed = document.at("placed");
        // A restore places at most one file for each entry of its archive.
        if (!placed.is_array()) {
            throw FileError("its placed files are not a list");
        }
        if (placed.size() > static_cast<std::size_t>(limits.maxEntries)) {
            throw RefusedJournal(AsideReason::tooLarge, "places more files than a restore takes");
        }
        for (const Json& file : placed) {
            journal.placed.append(placeable(file.at("target"), file.at("kept")));
        }
        journal.mark = journalMark(document.at("mark"));
        if (const auto it = document.find("settings"); it != document.end()) {
            journal.settings = *it;
        }
        return journal;
    } catch (const std::exception& e) {
        // Kept, it would be met and logged again at every launch: set aside once, for the user to
        // look at, and the launch goes on as though there were none.
        const auto* refused = dynamic_cast<const RefusedJournal*>(&e);
        commonPrint().log(QStringLiteral("restore journal unreadable: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
        setAside(places.journal, what, refused ? refused->reason : AsideReason::damaged);
        return std::nullopt;
    }
}

namespace {

// What the restore made and kept, large as the profiles may be (the copies kept of the files it
// replaced, staged files it did not place), goes on a worker; the restore has ended only once it is
// gone, so that nothing of it is left behind when the restore is told done or the process then ends.
QCoro::Task<void> releaseRestored(std::shared_ptr<RestoredArchive> restored) {
    auto release = [held = std::move(restored)]() mutable {
        held.reset();
        return true;
    };
    co_await runOnDiskWorker(std::move(release));
}

} // namespace

QCoro::Task<MigrationData> restoreTask(Preferences& preferences, RestoreCommit commit,
                                       RestoreJournal journal) {
    const RestorePlaces places = RestorePlaces::here();
    const QString home = appPath().homeDirPath();
    const RestoreLimits limits = RestoreLimits::standard();
    journal.phase = RestoreJournal::Phase::leftovers;
    // Every file is in place before the records are written: a record never points at a file the
    // restore could not bring. Until install(), the staged files are removed again whatever fails;
    // whatever fails, what was made goes here, on the worker.
    auto work = [=]() {
        auto restored = std::make_shared<RestoredArchive>(
            restoreArchive(places.archive, places.restoreDir, home, limits));
        // The parsed settings are gone by now; what they took goes back before the records are written.
        platform::releaseFreedMemory();
        RestoreJournal installing = journal;
        installing.phase = RestoreJournal::Phase::installing;
        try {
            restored->install([&installing, &places](const RestoredArchive::Placement& placement) {
                installing.placed = placement;
                installing.write(places);
            });
        } catch (...) {
            // Whatever install() placed it has put back.
            writeJournalQuietly(journal, places);
            throw;
        }
        return std::make_pair(restored, installing);
    };
    auto installed = co_await runOnDiskWorker(std::move(work));
    std::shared_ptr<RestoredArchive> restored = std::move(installed.first);
    RestoreJournal committing = std::move(installed.second);
    MigrationData& data = restored->data;
    std::exception_ptr failure;
    try {
        if (data.configMap && data.configMap->json().is_object()) {
            Json document = std::move(*data.configMap).take();
            preferences.adoptRestoredSettings(document);
            data.configMap = JsonValue(std::move(document));
        }
        if (commit.settings) {
            QCoro::Task<std::optional<Json>> deciding = commit.settings(data);
            committing.settings = co_await std::move(deciding);
            if (committing.settings) {
                blankDavPassword(*committing.settings);
            }
        }
        committing.phase = RestoreJournal::Phase::committing;
        committing.mark = newRestoreMark();
        auto record = [committing, places] {
            committing.write(places);
            return true;
        };
        co_await runOnDiskWorker(std::move(record));
        if (commit.records) {
            QCoro::Task<void> writing = commit.records(data, committing.mark);
            co_await std::move(writing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Putting back renames a kept copy over each file, which frees the file replaced: on a worker.
        // This frame holds the restore meanwhile; the worker borrows it.
        auto putBack = [archive = restored.get(), journal, places] {
            const QStringList notPutBack = archive->undo();
            writeJournalQuietly(journal, places);
            return notPutBack;
        };
        const QStringList notPutBack = co_await runOnDiskWorker(std::move(putBack));
        co_await releaseRestored(std::move(restored));
        failAfterUndo(failure, notPutBack);
    }
    MigrationData out = std::move(restored->data);
    co_await releaseRestored(std::move(restored));
    co_return out;
}

void removeRestoreLeftovers(const RestorePlaces& places, bool keepArchive, bool keepJournal) {
    std::exception_ptr failure;
    try {
        safeDelete(places.restoreDir, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!keepArchive) {
        try {
            safeDelete(places.archive);
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    // The journal goes last, once what it points at is gone: a process ending before leaves it for
    // the next launch to remove the rest.
    if (!failure && !keepJournal) {
        safeDelete(places.journal);
    }
    platform::releaseFreedMemory();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

namespace {

// Puts back what a restore that did not end placed: each file its kept copy, each file that was not
// there removed. A kept copy already gone was put back before. Only in a folder that resolves inside
// the home: one the user keeps elsewhere through a link is left as it is, and its files that are there
// are among those not put back. Answers the files that could not be.
QStringList putBackPlaced(const RestorePlaces& places, const RestoredArchive::Placement& placed) {
    QStringList notPutBack;
    for (auto it = placed.crbegin(); it != placed.crend(); ++it) {
        const auto& [target, kept] = *it;
        if (!resolvesInsideHome(places.home, QFileInfo(target).absolutePath())) {
            if (QFileInfo::exists(target)) {
                notPutBack.prepend(target);
            }
            continue;
        }
        try {
            if (kept.isEmpty()) {
                safeDelete(target);
            } else if (QFileInfo::exists(kept)) {
                moveOver(kept, target);
            }
        } catch (const std::exception&) {
            notPutBack.prepend(target);
        }
    }
    return notPutBack;
}

// The copies a restore staged or kept beside the profile and script files, when no restore runs:
// nothing else leaves such a file but a copy that never finished. Only names a restore gives them
// (StagedCopy: the file's own name, six random letters, ".part") of the files a restore places (a
// profile's "<id>.yaml", a script's "<id>.js"): a file of the user's own that merely ends in ".part"
// stays. Only in a folder that resolves inside the home: in one kept elsewhere, such a copy may be
// the one a restore that was not put back kept of the user's file.
void removeStagedCopies(const RestorePlaces& places) {
    for (const PlacingDir& dir : placingDirs(places)) {
        if (!resolvesInsideHome(places.home, dir.dir)) {
            continue;
        }
        const QDir folder(dir.dir);
        for (const QString& name : folder.entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden)) {
            if (placedName(stagedCopyOf(name), dir.extension)) {
                QFile::remove(folder.filePath(name));
            }
        }
    }
}

} // namespace

QCoro::Task<void> finishInterruptedRestore(Preferences& preferences, Database& db) {
    const RestorePlaces places = RestorePlaces::here();
    auto reading = [places] { return RestoreJournal::read(places, RestoreLimits{}); };
    const std::optional<RestoreJournal> journal = co_await runOnDiskWorker(std::move(reading));
    if (!journal) {
        if (QFileInfo::exists(places.restoreDir)) {
            // An unpacked folder without a journal: nothing of it was ever put in place.
            auto removing = [places] {
                safeDelete(places.restoreDir, true);
                return true;
            };
            co_await runOnDiskWorker(std::move(removing));
            commonPrint().log(QStringLiteral("removed the folder of an unfinished restore"));
        }
        co_return;
    }
    bool committed = false;
    // 0 is the mark of every database no restore wrote, never one a restore chooses.
    if (journal->phase == RestoreJournal::Phase::committing && journal->mark != 0) {
        QCoro::Task<qint32> marking = db.restoreMark();
        committed = co_await std::move(marking) == journal->mark;
    }
    if (committed && journal->settings && journal->settings->is_object()) {
        Json document = *journal->settings;
        preferences.adoptRestoredSettings(document);
        preferences.saveConfig(Config::realFromJson(document));
        // On disk before the journal that holds them goes (written on a worker).
        co_await preferences.written();
    }
    const bool undo = journal->phase != RestoreJournal::Phase::leftovers && !committed;
    auto settle = [places, placed = journal->placed, undo, keepArchive = journal->keepArchive] {
        const QStringList notPutBack = undo ? putBackPlaced(places, placed) : QStringList();
        removeStagedCopies(places);
        removeRestoreLeftovers(places, keepArchive);
        return notPutBack;
    };
    const QStringList notPutBack = co_await runOnDiskWorker(std::move(settle));
    commonPrint().log(
        committed ? QStringLiteral("a restore the process did not end is complete: its settings saved")
        : undo    ? QStringLiteral("a restore the process did not end is undone: %1 files put back%2")
                     .arg(journal->placed.size() - notPutBack.size())
                     .arg(notPutBack.isEmpty() ? QString()
                                               : QStringLiteral("; these keep the backup's content: ") +
                                                     notPutBack.join(QStringLiteral(", ")))
               : QStringLiteral("removed what an ended restore left"),
        notPutBack.isEmpty() ? LogLevel::info : LogLevel::warning);
}

} // namespace varnel
