#pragma once
// Backup archives: one ZIP with "database.sqlite" (a consistent copy of the live database),
// "config.json" (the settings document with its data version, WebDAV password blanked), and
// profiles/<id>.yaml and scripts/<id>.js of the profiles and scripts the caller lists. A restore
// unpacks "backup.zip" of the home directory into the "restore" folder, converts version-0 data,
// copies the profile and script files into place and answers the records and settings; the caller
// writes them.
//
// Restores are confined: every entry must name a plain relative path inside the restore folder.
// An entry with "..", a backslash, a drive prefix, an absolute path or a link refuses the whole
// archive before anything is written.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "common/errors.h"
#include "models/json.h"
#include "models/profile.h"
#include "models/task_state.h"

namespace varnel {

class Database;
class Preferences;

inline constexpr auto kInvalidBackupFileText = "Invalid backup file";

// The archive has no settings, or an entry that would escape the restore folder. The text is the
// catalogue's "invalidBackupFile" message in English; screens show their own language's text.
class InvalidBackupFile : public FormatError {
public:
    InvalidBackupFile() : FormatError(kInvalidBackupFileText) {}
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

// The restore of the archive into restoreDir (emptied first), with homeDir as the target of the
// profile and script files. Any thread.
MigrationData restoreArchive(const QString& archivePath, const QString& restoreDir, const QString& homeDir);

// The restore of "backup.zip" in the home directory on a worker. The settings it answers have been
// through the WebDAV-password handling of the preferences: a password found in the archive is
// protected, the stored one is filled in only for the same account.
QCoro::Task<MigrationData> restoreTask(Preferences& preferences);
QCoro::Task<MigrationData> restoreTask();

} // namespace varnel
