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
#include "common/json_depth.h"
#include "models/json.h"
#include "models/profile.h"
#include "models/task_state.h"

namespace varnel {

class Database;
class Preferences;

inline constexpr auto kInvalidBackupFileText = "Invalid backup file";

// The archive has no settings, or an entry that would escape the restore folder, or settings no
// backup of ours can hold (nested too deeply): a damaged or foreign file. The text is the
// catalogue's "invalidBackupFile" message in English, with the reason when there is one, for the log;
// the user is told that key's text in the interface language.
class InvalidBackupFile : public FormatError {
public:
    InvalidBackupFile() : FormatError(kInvalidBackupFileText, "invalidBackupFile") {}
    explicit InvalidBackupFile(const std::string& reason)
        : FormatError((std::string(kInvalidBackupFileText) + ": " + reason).c_str(), "invalidBackupFile") {}
};

// The bounds of what a restore takes (RestoreLimits), by name.
enum class RestoreBound {
    archiveBytes,       // the archive file
    entries,            // its number of entries
    entryBytes,         // each entry
    totalBytes,         // its entries together
    settingsBytes,      // the settings entry
    settingsValues,     // the values the settings hold
    settingsObjectKeys, // the keys of any one object of the settings
    databaseBytes,      // the database entry
    databaseRows,       // the database's rows
};

// A backup that holds more than a restore takes, past one of its bounds: refused by the restore, or
// by the backup before it writes an archive that no restore would take. No damaged file: the user is
// told that the backup holds more than the client restores (or that none was made for that reason),
// and the bound, in the interface language (key(), then boundKey() with boundCount()), in what the user
// has: byte bounds in whole MiB, and a bound on the values of an old archive's settings or on a
// database's rows in about as many rules as it holds. what() keeps the English reason with the exact
// bound, for the log.
class BackupTooLarge : public std::runtime_error {
public:
    enum class Side { restore, backup };
    // `context` leads the logged text (a download's request).
    BackupTooLarge(RestoreBound bound, qint64 limit, Side side = Side::restore,
                   const std::string& context = {});

    RestoreBound bound() const { return m_bound; }
    qint64 limit() const { return m_limit; }
    Side side() const { return m_side; }
    QString key() const;
    QString boundKey() const;
    qint64 boundCount() const;

private:
    RestoreBound m_bound;
    qint64 m_limit;
    Side m_side;
};

// What a restore accepts of an archive, checked on the sizes the archive declares before anything
// is written (and held to while unpacking): each entry, all entries together, their number, and how
// long its database may take to read.
//
// Then what the restore holds in memory, checked before it is read. Every record an archive brings
// is held several times over (parsed, as a record, as the database write, in the lists that show
// it): about 1.0 to 1.3 KB a rule in all, and four to five times the bytes of its texts. The
// settings document (an old format's one carries every rule, profile and script) may be so large and
// hold so many values (a rule takes three), and no object of it more keys than its parse takes in
// reasonable time; the database entry so large, with so many rows (a rule and its link take two). At
// the limits that is some 130,000 rules from an old document and 200,000 from a database, or 64 MiB
// of text, a few hundred MB in all; a user's rules number in the thousands. Past them the restore is
// refused (BackupTooLarge), before the document is parsed, the database read, or (for the sizes)
// anything written; and the backup refuses to write what a restore would refuse.
struct RestoreLimits {
    qint64 maxEntryBytes = 128LL * 1024 * 1024;
    qint64 maxTotalBytes = 512LL * 1024 * 1024;
    int maxEntries = 10000;
    std::chrono::milliseconds databaseRead{30000};
    qint64 maxSettingsBytes = 16LL * 1024 * 1024;
    std::size_t maxSettingsValues = 400000;
    std::size_t maxSettingsObjectKeys = kMaxJsonObjectKeys;
    qint64 maxDatabaseBytes = 64LL * 1024 * 1024;
    qint64 maxDatabaseRows = 400000;

    // The largest archive file that can hold what these limits accept: every entry's content stored
    // uncompressed (deflate never grows data by more than a few bytes a block), plus room for the
    // archive's own records of each entry (its local and central headers and name, a few hundred
    // bytes for the names a backup uses), rounded up to whole MiB (as the user is told it). A
    // download larger than this cannot be a backup to restore.
    qint64 maxArchiveBytes() const {
        constexpr qint64 kMiB = 1024 * 1024;
        return (maxTotalBytes + static_cast<qint64>(maxEntries) * 1024 + kMiB - 1) / kMiB * kMiB;
    }

    // The defaults with the read limit of Timings (read on the calling thread).
    static RestoreLimits standard();
};

// "<id>.yaml" of every profile and "<id>.js" of every script.
QStringList backupFileNames(const QList<Profile>& profiles, const QList<Script>& scripts);

// Checks that the archive writeBackupArchive would write from these parts is one a restore under
// `limits` takes: its entries (their number, each one's size and all together), the settings' size,
// values and largest object, and the database copy's size and rows, each counted as the restore
// counts it. Raises BackupTooLarge (Side::backup) naming the first bound it passes, before anything
// is written. Reads the database copy: call it on a worker.
void requireRestorableBackup(const Json& settings, const QStringList& fileNames, const QString& databaseCopy,
                             const QString& profilesDir, const QString& scriptsDir,
                             const RestoreLimits& limits);

// Writes the archive at archivePath from a database copy already taken. Any thread.
void writeBackupArchive(const QString& archivePath, const Json& settings, const QStringList& fileNames,
                        const QString& databaseCopy, const QString& profilesDir, const QString& scriptsDir);

// The backup: a consistent copy of the database, then, on a worker, the check that a restore takes
// what it holds (requireRestorableBackup under `limits`) and the archive written.
// Answers the archive's path (a fresh private temporary file), complete once answered.
QCoro::Task<QString> backupTask(Json settings, QStringList fileNames, Database& db,
                                RestoreLimits limits = RestoreLimits::standard());
QCoro::Task<QString> backupTask(Json settings, QStringList fileNames);

// The entry's path relative to the restore folder, normalised; none when it is not a plain
// relative path inside it.
std::optional<QString> confinedEntryPath(const QString& entryName);

// An unpacked archive: its records and settings, and its profile and script files staged beside
// their places in the home directory (StagedCopy), so that nothing there has changed yet.
struct RestoredArchive {
    MigrationData data;
    std::vector<StagedCopy> files;

    // Each file to put in place and the copy kept of what it replaces (empty: nothing is there).
    using Placement = QList<std::pair<QString, QString>>;

    // Puts every staged file in place (one rename each), after keeping a copy of every file it
    // replaces beside it; beforeFirstRename is told what is about to be placed once every copy is
    // made (raising there stops it with nothing changed). A copy that cannot be made (a full disk)
    // stops it before anything changed; a rename that fails (a folder in the way) puts back what was
    // already replaced and raises. The copies go with this object.
    void install(const std::function<void(const Placement&)>& beforeFirstRename = {});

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
// directory). Refuses as the restore does: BackupTooLarge for a file too large, "Not a ZIP archive"
// (FileError) for anything else. Any thread.
void requireArchiveFile(const QString& path, qint64 maxBytes);

// Copies the chosen archive to target (owner-only, replacing it in one rename), refusing it as too
// large (BackupTooLarge) as soon as more than maxBytes were read: the file may grow meanwhile.
// Reads the whole file: call it on a worker.
void copyArchiveFile(const QString& source, const QString& target, qint64 maxBytes);

// Where a restore keeps what it needs in the home directory, as the calling thread's paths name
// them (each thread has its own appPath(): a worker is handed these).
struct RestorePlaces {
    QString home;       // the home directory, which the journal's paths are relative to
    QString archive;    // the archive's copy, "backup.zip"
    QString restoreDir; // the unpacked archive, "restore"
    QString journal;    // "restore.json"
    // Where a restore places files, and stages them beside their places: "<id>.yaml" of a profile,
    // "<id>.js" of a script.
    QString profilesDir;
    QString scriptsDir;
    static RestorePlaces here();
};

// How far a restore got, in "restore.json" in the home directory from before it fetches its archive
// until all it left is gone: a process that ends in between (the system ending it, a crash) leaves it
// for the next launch, which finishes the restore or puts back what it changed
// (finishInterruptedRestore). Written whole each time, never on the UI thread.
struct RestoreJournal {
    enum class Phase {
        // Nothing of the home has changed, or all of it has: only the restore's leftovers remain (the
        // unpacked folder, the archive's copy, staged copies beside their places).
        leftovers,
        // Files are being put in place (`placed`); no record has been written.
        installing,
        // Every file is in place; the records are being written with `mark` (Database::restore),
        // then `settings` saved.
        committing,
    };
    Phase phase = Phase::leftovers;
    bool keepArchive = false; // the archive's copy is the user's own file
    RestoredArchive::Placement placed;
    qint32 mark = 0;
    std::optional<Json> settings; // without the WebDAV password

    void write(const RestorePlaces& places) const;
    // None when there is none. A journal that cannot be read, or is not one a restore under `limits`
    // writes (larger, more values or files placed, nested deeper, a mark that does not fit the
    // database's 32 bits, a file outside the profiles and scripts or not named as a restore names its
    // files and the copies it keeps of them), is set aside for the user to look at (setAside:
    // "restore.json.damaged", ".too-large", ".too-deep"), logged and told once, and read as none: the
    // launch meets it once, not at every start.
    static std::optional<RestoreJournal> read(const RestorePlaces& places, const RestoreLimits& limits = {});
};

// The caller's part of a restore, once every file is in place. `settings` answers, on the caller's
// thread, the settings the restore leaves (saved by the next launch if the process ends once the
// records are committed; none: the settings stay); `records` writes the records into the live
// database with the mark (Database::restore), all or none: raising means nothing was stored, and
// fails the restore. Either may be empty.
struct RestoreCommit {
    std::function<QCoro::Task<std::optional<Json>>(const MigrationData&)> settings;
    std::function<QCoro::Task<void>(MigrationData, qint32 mark)> records;
};

// The restore of "backup.zip" in the home directory. On a worker the archive is unpacked and read,
// and its profile and script files are put in place (RestoredArchive::install); only then are the
// records written (commit.records). A failure at any step (a damaged or hostile archive, a full disk,
// a file that cannot be put in place, the commit raising) leaves the database, the profile and
// script files and the settings as they were; a file that could not be put back keeps the archive's
// content and the failure raised names it. The journal (the caller's, written before the archive
// was fetched) follows each step: `installing` before the first file is placed, `committing` before
// the records are written, `leftovers` again once a failure has put everything back; after a
// success it stays `committing` until the caller has saved the settings. Files are copied, put in
// place, put back and removed on workers, never on the caller's thread. The settings answered have
// been through the WebDAV-password handling of the preferences: a password found in the archive
// stays for the caller to protect, the stored one is filled in only for the same account. Applying
// and saving them is the caller's, after this.
QCoro::Task<MigrationData> restoreTask(Preferences& preferences, RestoreCommit commit,
                                       RestoreJournal journal = {});

// Removes what a restore leaves once it has ended: the unpacked folder, the archive's copy unless it
// is the user's own file, then the journal (unless keepJournal: it still has something for the next
// launch to finish). Both removals are tried; the first failure is raised. Call it on a worker: they
// may be hundreds of MB.
void removeRestoreLeftovers(const RestorePlaces& places, bool keepArchive, bool keepJournal = false);

// At launch, before the settings and the database are read: a restore that the process did not live
// to end is finished or undone as its journal tells. Files being put in place, or records being
// written that the database does not hold (their mark is not its own): the files placed are put back
// (each its kept copy, a file that was not there removed), so the restore is not begun; only in a
// profiles' or scripts' folder that resolves inside the home (one kept elsewhere through a link is
// left as it is, its files named in the log). Records the database holds: the restore is whole once
// its settings are saved (the WebDAV password kept only for the same account). Then its leftovers go,
// with any staged copy beside the profile and script files inside the home. An unpacked folder
// without a journal (an earlier version's) is removed. Each step is logged; files are handled on a
// worker.
QCoro::Task<void> finishInterruptedRestore(Preferences& preferences, Database& db);

} // namespace varnel
