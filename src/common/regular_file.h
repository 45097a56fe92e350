#pragma once
// Reading a file of the client's own (its settings, its records) without trusting what sits at the
// path: it is opened without waiting, since a named pipe with no writer would hold the open (and the
// thread that made it) for ever, and its kind is checked on the descriptor that was opened, so that
// nothing can be swapped in between. Anything but a regular file is never read: the caller moves it
// aside for the user to look at and goes on as though there were no file.

#include <QByteArray>
#include <QString>

namespace varnel {

struct RegularFileRead {
    enum class Kind {
        read,       // bytes holds the whole content
        missing,    // nothing at the path
        notAFile,   // a folder, a named pipe, a device, a socket
        tooLarge,   // a regular file past the caller's bound; not read
        unreadable, // there, but it could not be opened or read
    };
    Kind kind = Kind::missing;
    QByteArray bytes;
};

// Reads the whole file at path, up to maxBytes (none: no bound).
RegularFileRead readRegularFile(const QString& path, qint64 maxBytes = -1);

// What is at path, read no further than its kind: read (a regular file), missing, notAFile or
// unreadable. For a file another reader opens by its path (SQLite).
RegularFileRead::Kind fileKind(const QString& path);

// Moves what is at path (whatever its kind) to asidePath, replacing an earlier one there; answers
// whether it moved.
bool moveAside(const QString& path, const QString& asidePath);

// Where anything but a regular file at path is kept aside.
inline QString notAFilePath(const QString& path) {
    return path + QStringLiteral(".not-a-file");
}

// readRegularFile(), with anything but a regular file moved to notAFilePath() and logged (`what`
// names the file to the reader of the log): it then reads as missing, or as notAFile where it could
// not be moved.
RegularFileRead readOrSetAside(const QString& path, const QString& what, qint64 maxBytes = -1);

// The same for a file another reader opens by its path (SQLite): answers whether no such thing is in
// the way any more.
bool setAsideUnlessRegular(const QString& path, const QString& what);

} // namespace varnel
