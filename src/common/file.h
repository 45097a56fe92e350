#pragma once
// Tolerant file operations: writers create missing files and parent directories, deleting or copying
// a missing file does nothing. Failures of the file system raise FileError. Temporary files are
// created exclusively inside a private per-process folder (owner-only permissions), never under a
// predictable name in the shared temporary directory.

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace varnel {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Deletes the file or directory when it exists (a directory with its contents only when recursive).
void safeDelete(const QString& path, bool recursive = false);

// Writes the whole content (text as UTF-8), creating the file and its parent directories first, and
// replacing what was there; a reader never sees a half-written file. Answers the path.
QString safeWriteAsString(const QString& path, const QString& text);
QString safeWriteAsBytes(const QString& path, const QByteArray& bytes);

// Copies the source over the target, creating the target's parent directories. A missing source
// copies nothing and raises nothing.
void safeCopy(const QString& source, const QString& target);

// The process's private temporary folder (created on first use, owner-only, removed at exit).
QString privateTempDir();

// Creates a new file exclusively in the private temporary folder, named by a random id followed by
// the suffix (e.g. ".yaml"), writes the content and answers its path. The caller deletes it after use.
QString createTempFile(const QString& suffix, const QByteArray& content = {});

} // namespace varnel
