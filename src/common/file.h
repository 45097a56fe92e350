#pragma once
// Tolerant file operations: writers create missing files and parent directories, deleting or copying
// a missing file does nothing. Failures of the file system raise FileError. A file is never replaced
// in place: the new content is written completely to a new file in the target's folder and then
// renamed over the target, so a failure (a full disk) leaves the old file exactly as it was.
// Temporary files are created exclusively inside a private per-process folder (owner-only
// permissions), never under a predictable name in the shared temporary directory.

#include <QByteArray>
#include <QFileDevice>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <stdexcept>

namespace varnel {

// A failure of the file system. what() is the English detail for the log: what failed, the full path
// and the system's words. A file that could not be written (created, replaced, copied or renamed onto)
// also names that file and carries the system's error number, so that the user can be told which file
// and why in their own language.
class FileError : public std::runtime_error {
public:
    // Why a file could not be written, in the terms the user is told.
    enum class Reason {
        other,
        noSpace,      // the disk (or the user's quota, or a file-size limit) has no room
        noPermission, // writing there is not allowed (also a read-only file system)
        notAFile,     // what is at the path is a folder or a device, no file
    };

    using std::runtime_error::runtime_error;
    // code: the system's error number (errno), 0 when none is known.
    FileError(const std::string& detail, QString unwritten, int code);

    // The file that could not be written; empty for any other failure.
    const QString& unwritten() const { return m_unwritten; }
    int code() const { return m_code; }
    Reason reason() const;

private:
    QString m_unwritten;
    int m_code = 0;
};

// The modes of what holds settings, profiles, addresses or credentials: readable by the owner alone
// (0600 for files, 0700 for folders).
inline constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kOwnerOnlyDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Creates the folder and its missing parents, each new one owner-only; folders already there keep
// their modes. False when one cannot be created.
bool makeOwnerOnlyPath(const QString& dir);

// Deletes the file or directory when it exists (a directory with its contents only when recursive).
void safeDelete(const QString& path, bool recursive = false);

// A file's new content, written beside it and put in place by commit() with one rename: until then,
// and whenever a step fails, the file keeps its old bytes, and a replacement never committed leaves
// nothing behind. The new file is made in the target's folder without a name where the system can
// (Linux: a process that ends while it writes or syncs leaves nothing there) and named only for the
// rename; elsewhere it is made exclusively under a random name beside the target. Every write
// is checked as it is made (the file is unbuffered, so no byte waits in a buffer whose later flush
// could fail unseen), and commit() syncs the bytes to disk once, then renames; a failed sync renames
// nothing. (Qt 6.4's QSaveFile is not used: its commit() answers true after its last flush failed, a
// full disk or a file-size limit, and renames the cut file over the old one; it also syncs a second
// time, which a slow disk pays for twice.) A link at the path is replaced by the new file, and what it
// named keeps its bytes, unless the caller asks to follow it (LinkAtPath::follow). The sync waits for
// the disk: on the UI thread, commit through the file writer (common/ordered_file_writer.h). Throws
// FileError.
class FileReplacement {
public:
    // What a replacement does with a link at its path.
    enum class LinkAtPath {
        // The new file takes the link's place: a link planted at a file of the client's own never
        // leads a write to a file elsewhere, outside the home.
        replace,
        // The file the link names (followed as far as links go) gets the new content, and the link
        // keeps pointing there: only for a file that is the user's to place (one they chose in a
        // dialog, their mimeapps.list).
        follow,
    };

    // permissions: the new file's mode from its first byte; none keeps the old file's mode (a new
    // file, and one in a link's place, gets the default one). The folder must exist.
    explicit FileReplacement(const QString& path,
                             std::optional<QFileDevice::Permissions> permissions = kOwnerOnlyFile,
                             LinkAtPath link = LinkAtPath::replace);
    ~FileReplacement();
    FileReplacement(FileReplacement&&) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void write(const QByteArray& bytes);
    // The new file for writers that stream into a device (an archive, a download). What they write is
    // checked the same way: a write that did not take all its bytes fails commit() even when the
    // writer missed it. Never close it (an archive writer must not close it either).
    QIODevice& device();
    // Raises the failure of the first write into device() that did not take all its bytes, and does
    // nothing when none failed: a streaming writer that stopped on an error of its own (an archive
    // writer's code) cannot say why its device refused the bytes (a full disk).
    void raiseWriteFailure() const;
    void commit();

private:
    class File;
    // Closes and removes the new file (nothing once committed).
    void discard();

    std::unique_ptr<File> m_file;
    QString m_path;
    QString m_target; // the name the rename replaces: path, or what a link there names when followed
    QString m_named;  // the name an unnamed new file was given for the rename
};

// Puts the written bytes of an open file on the disk (flush, then the system's sync), so that a rename
// after it names the whole file after a crash, never an empty one. It waits for the disk (a thread with
// a window to answer writes through fileWriter() instead). Answers whether both took.
bool syncToDisk(QFileDevice& file);

// The whole content put in place over path through one FileReplacement (the folder must exist).
void replaceFileContent(const QString& path, const QByteArray& bytes,
                        std::optional<QFileDevice::Permissions> permissions,
                        FileReplacement::LinkAtPath link = FileReplacement::LinkAtPath::replace);

// Writes the whole content (text as UTF-8), creating the file and its parent directories first, and
// replacing what was there (a FileReplacement): a reader never sees a half-written file, and a failed
// write leaves the old one as it was. The file is owner-only (what the client writes holds settings,
// profiles or addresses), and so are the folders it creates. A link at the path is never written
// through: it is kept aside (setAside, "<name>.not-a-file") and the user told. Answers the path.
QString safeWriteAsString(const QString& path, const QString& text);
QString safeWriteAsBytes(const QString& path, const QByteArray& bytes);

// Copies the source over the target, creating the target's parent directories (owner-only). A
// missing source copies nothing and raises nothing. The target is replaced by one rename (see
// StagedCopy).
void safeCopy(const QString& source, const QString& target,
              std::optional<QFileDevice::Permissions> permissions = std::nullopt);

// Renames from over to in one step, replacing what is at `to` (never deleting it first).
void moveOver(const QString& from, const QString& to);

// A copy of the source written completely into a new file beside the target (same folder, so the
// same file system) and put in place by commit() with one rename over the target. Until commit, and
// whenever a step fails, the target is untouched; a staged copy never committed is removed. Several
// staged copies committed one after the other replace a set of files with no write left to fail in
// between. The copy gets the given permissions, by default the source's. A link at the target is
// replaced by the copy, never written through. Throws FileError.
class StagedCopy {
public:
    StagedCopy(const QString& source, const QString& target,
               std::optional<QFileDevice::Permissions> permissions = std::nullopt);
    ~StagedCopy();
    StagedCopy(StagedCopy&& other) noexcept;
    StagedCopy& operator=(StagedCopy&&) = delete;
    StagedCopy(const StagedCopy&) = delete;
    StagedCopy& operator=(const StagedCopy&) = delete;

    void commit();
    const QString& target() const { return m_target; }
    // Where the copy waits until commit (empty once committed).
    const QString& stagedPath() const { return m_staged; }

private:
    QString m_staged;
    QString m_target;
};

// The folders a process makes for itself in a temporary folder and must not leave behind however it
// ends: its private folder, and folders of their own (a bootstrap run's home of the core). Each is made
// and removed under one lock, and once the end has removed them none is made any more: a folder asked
// for while the end runs (a worker's temporary file, a bootstrap run starting on the UI thread while the
// exit's watchdog ends the process from its own thread) is refused, never made after the end looked.
class OwnedTempFolders {
public:
    // The private folder goes in privateRoot; empty: the system's temporary folder at its first use.
    explicit OwnedTempFolders(QString privateRoot = {});
    // Removes what it still keeps (the end of a process that runs its static destructors).
    ~OwnedTempFolders();
    OwnedTempFolders(const OwnedTempFolders&) = delete;
    OwnedTempFolders& operator=(const OwnedTempFolders&) = delete;

    // The private folder "varnel-<pid>-XXXXXX", owner-only, made on first use. Raises FileError when
    // it cannot be made, and once the end has begun.
    QString privateFolder();
    // A new owner-only folder root/<prefix><random id>, never one that was there; kept until remove()
    // or the end. Raises FileError when it cannot be made, and once the end has begun.
    QString make(const QString& root, const QString& prefix);
    // Removes a folder make() answered, with what is in it, and forgets it. Raises FileError when it
    // cannot be removed (the end then tries again).
    void remove(const QString& path);
    // The process ends: removes the private folder and every kept folder now, and makes none from here
    // on. An end that skips static destructors (std::_Exit) calls this first. Any thread.
    void end();

private:
    void removeAll();

    mutable QMutex m_mutex;
    QString m_privateRoot;
    std::unique_ptr<QTemporaryDir> m_private;
    QStringList m_kept;
    bool m_ended = false;
};

// The process's own (its private folder is privateTempDir()).
OwnedTempFolders& ownedTempFolders();

// The process's private temporary folder (created on first use, owner-only, removed at exit).
QString privateTempDir();

// Whether a process with this id runs now (of any user).
bool processIsRunning(qint64 pid);

// Removes the private temporary folders that processes no longer running left in tempRoot (a killed
// process cannot remove its own): only folders named as privateTempDir() names them, owned by this
// user, themselves and not links. Answers how many went.
int sweepStaleTempDirs(const QString& tempRoot);

// Creates a new file exclusively in the private temporary folder, named by a random id followed by
// the suffix (e.g. ".yaml"), writes the content and answers its path. The caller deletes it after use.
QString createTempFile(const QString& suffix, const QByteArray& content = {});

} // namespace varnel
