#pragma once
// Backup archives: one ZIP with "database.sqlite" (a consistent copy of the live database),
// "config.json" (the settings document with its data version, WebDAV password blanked), and
// profiles/<id>.yaml and scripts/<id>.js of the profiles and scripts the caller lists. A restore
// unpacks "backup.zip" of the home directory into the "restore" folder, converts version-0 data,
// moves the profile and script files into place (keeping what they replace aside), has the caller
// write the records, and answers the records and settings; a failure puts the files back.
//
// An archive is outside input. Restores are confined: every entry must name a plain relative path
// inside the restore folder; an entry with "..", a backslash, a drive prefix, an absolute path or a
// link, or sizes beyond RestoreLimits, refuse the whole archive before anything is written.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "common/errors.h"
#include "common/file.h"
#include "models/json.h"
#include "models/profile.h"
#include "models/task_state.h"

namespace varnel {

class Database;
class Preferences;

inline constexpr auto kInvalidBackupFileText = "Invalid backup file";

// The archive has no settings, or an entry that would escape the restore folder, or settings no
// backup of ours can hold. The text is the catalogue's "invalidBackupFile" message in English, with
// the reason when there is one, for the log; the user is told that key's text in the interface language.
class InvalidBackupFile : public FormatError {
public:
    InvalidBackupFile() : FormatError(kInvalidBackupFileText, "invalidBackupFile") {}
    explicit InvalidBackupFile(const std::string& reason)
        : FormatError((std::string(kInvalidBackupFileText) + ": " + reason).c_str(), "invalidBackupFile") {}
};

// "<id>.yaml" of every profile and "<id>.js" of every script.
QStringList backupFileNames(const QList<Profile>& profiles, const QList<Script>& scripts);

// Writes the archive at archivePath from a database copy already taken. Any thread.
void writeBackupArchive(const QString& archivePath, const Json& settings, const QStringList& fileNames,
                        const QString& databaseCopy, const QString& profilesDir, const QString& scriptsDir);

// The backup: a consistent copy of the database, then the archive written on a worker. Answers the
// archive's path (a fresh private temporary file), complete once answered.
QCoro::Task<QString> backupTask(Json settings, QStringList fileNames, Database& db);
QCoro::Task<QString> backupTask(Json settings, QStringList fileNames);

// The entry's path relative to the restore folder, normalised; none when it is not a plain
// relative path inside it.
std::optional<QString> confinedEntryPath(const QString& entryName);

// What a restore accepts of an archive, checked on the sizes the archive declares before anything
// is written (and held to while unpacking): each entry, all entries together, their number, and how
// long its database may take to read.
//
// Then what the restore holds in memory, checked before it is read. Every record an archive brings
// is held several times over (parsed, as a record, as the database write, in the lists that show
// it): about 1.0 to 1.3 KB a rule in all, and four to five times the bytes of its texts. The
// settings document (an old format's one carries every rule, profile and script) may be so large and
// hold so many values (a rule takes three); the database entry so large, with so many rows (a rule
// and its link take two). At the limits that is some 130,000 rules from an old document and 200,000
// from a database, or 64 MiB of text, a few hundred MB in all; a user's rules number in the
// thousands. Past them the restore is refused as an invalid backup, before the document is parsed,
// the database read, or (for the sizes) anything written.
struct RestoreLimits {
    qint64 maxEntryBytes = 128LL * 1024 * 1024;
    qint64 maxTotalBytes = 512LL * 1024 * 1024;
    int maxEntries = 10000;
    std::chrono::milliseconds databaseRead{30000};
    qint64 maxSettingsBytes = 16LL * 1024 * 1024;
    std::size_t maxSettingsValues = 400000;
    qint64 maxDatabaseBytes = 64LL * 1024 * 1024;
    qint64 maxDatabaseRows = 400000;

    // The largest archive file that can hold what these limits accept: every entry's content stored
    // uncompressed (deflate never grows data by more than a few bytes a block), plus room for the
    // archive's own records of each entry (its local and central headers and name, a few hundred
    // bytes for the names a backup uses). A download larger than this cannot be a backup to restore.
    qint64 maxArchiveBytes() const { return maxTotalBytes + static_cast<qint64>(maxEntries) * 1024; }

    // The defaults with the read limit of Timings (read on the calling thread).
    static RestoreLimits standard();
};

// An unpacked archive: its records and settings, and its profile and script files staged beside
// their places in the home directory (StagedCopy), so that nothing there has changed yet.
struct RestoredArchive {
    MigrationData data;
    std::vector<StagedCopy> files;

    // Puts every staged file in place (one rename each), after keeping a copy of every file it
    // replaces beside it. A copy that cannot be made (a full disk) stops it before anything changed;
    // a rename that fails (a folder in the way) puts back what was already replaced and raises. The
    // copies go with this object.
    void install();

    // Puts back what install() replaced, when a later step of the restore failed: each replaced file
    // its copy, each file that was not there removed. Answers the files that could not be put back;
    // each still holds the archive's content, so a record never loses its file.
    QStringList undo();

private:
    struct Placed {
        QString target;
        std::optional<StagedCopy> previous; // none: nothing was there
    };
    std::vector<Placed> m_placed;
};

// Unpacks the archive into restoreDir (emptied first) and reads it, treating it as hostile (see the
// limits above; the database through readDatabaseFile); a version-0 archive is converted. The files
// are staged for homeDir; nothing in homeDir changes. Any thread.
RestoredArchive restoreArchive(const QString& archivePath, const QString& restoreDir, const QString& homeDir,
                               const RestoreLimits& limits);

// Checks, without reading it through, that the file the user chose can be an archive to restore: a
// plain file no larger than maxBytes that opens as a ZIP archive (its end record and central
// directory). Refuses as the restore does: InvalidBackupFile for a file too large, "Not a ZIP
// archive" (FileError) for anything else. Any thread.
void requireArchiveFile(const QString& path, qint64 maxBytes);

// Copies the chosen archive to target (owner-only, replacing it in one rename), refusing it as too
// large (InvalidBackupFile) as soon as more than maxBytes were read: the file may grow meanwhile.
// Reads the whole file: call it on a worker.
void copyArchiveFile(const QString& source, const QString& target, qint64 maxBytes);

// Writes the restored records into the live database, all or none: raising means nothing was stored,
// and fails the restore.
using RestoreCommit = std::function<QCoro::Task<void>(MigrationData)>;

// The restore of "backup.zip" in the home directory. On a worker the archive is unpacked and read,
// and its profile and script files are put in place (RestoredArchive::install); only then are the
// records written (writeRecords). A failure at any step (a damaged or hostile archive, a full disk, a
// file that cannot be put in place, writeRecords raising) leaves the database, the profile and script
// files and the settings as they were; a file that could not be put back keeps the archive's content
// and the failure raised names it. The settings answered have been through the WebDAV-password
// handling of the preferences: a password found in the archive stays for the caller to protect, the
// stored one is filled in only for the same account. Applying them is the caller's, after this.
QCoro::Task<MigrationData> restoreTask(Preferences& preferences, RestoreCommit writeRecords);
QCoro::Task<MigrationData> restoreTask(RestoreCommit writeRecords);

} // namespace varnel
