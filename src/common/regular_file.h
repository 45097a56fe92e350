#pragma once
// Reading a file of the client's own (its settings, its records) without trusting what sits at the
// path: it is opened without waiting, since a named pipe with no writer would hold the open (and the
// thread that made it) for ever, and its kind is checked on the descriptor that was opened, so that
// nothing can be swapped in between. Anything but a regular file is never read: the caller moves it
// aside for the user to look at and goes on as though there were no file. So does a file past the
// bound of what the client ever writes there, which is never read whole.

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
    // Where readOrSetAside() moved what was at the path; empty when nothing was moved.
    QString keptAside;
};

// Reads the whole file at path, up to maxBytes (none: no bound).
RegularFileRead readRegularFile(const QString& path, qint64 maxBytes = -1);

// What is at path, read no further than its kind: read (a regular file), missing, notAFile or
// unreadable. For a file another reader opens by its path (SQLite).
RegularFileRead::Kind fileKind(const QString& path);

// Why what is at a path of the client's own was moved aside; each reason has a name of its own beside
// the file, so that the user can tell what happened from its name.
enum class AsideReason {
    notAFile,        // a folder, a named pipe, a device, a socket: "<name>.not-a-file"
    link,            // a link where the client writes in place (it would write a file elsewhere):
                     // "<name>.not-a-file" as well
    tooLarge,        // larger than anything the client writes there: "<name>.too-large"
    nestedTooDeeply, // JSON nested deeper than kMaxJsonDepth: "<name>.too-deep"
    damaged,         // a file of the client's own that does not read as one: "<name>.damaged"
};

// path with the name of the reason after it ("settings.json.too-large").
QString asidePath(const QString& path, AsideReason reason);

// Where anything but a regular file at path is kept aside (the first choice of name).
inline QString notAFilePath(const QString& path) {
    return asidePath(path, AsideReason::notAFile);
}

// Renames without replacing anything at `to` (a link that leads nowhere too), and never by copying the
// bytes into whatever `to` opens: false when something is there (or appears there).
bool renameWithoutReplacing(const QString& from, const QString& to);

// Moves what is at path (whatever its kind; a link as the link itself) to asidePath, or where that name
// is taken to the first free one of asidePath.1 to asidePath.99. Nothing already there is ever
// replaced or removed: an earlier one kept aside may be the user's only copy of their settings.
// Answers where it went; empty when it could not be moved.
QString moveAside(const QString& path, const QString& asidePath);

// Moves what is at path aside (moveAside to asidePath(path, reason)), logs where it went (`what` names
// the file to the reader of the log) and tells the user, by the file's name, that it was kept aside for
// them to look at: in the words of the catalogue's `notice`, whose label is the file's name, where
// what follows from it is more than that it was kept aside. What the file held is lost to the client,
// so the notice stays until the user closes it. Answers where it went; empty when it could not be
// moved and is still there.
QString setAside(const QString& path, const QString& what, AsideReason reason,
                 const QString& notice = QStringLiteral("homeFileKeptAside"));

// readRegularFile(), with anything but a regular file, and a file past maxBytes, set aside (setAside)
// and then read as missing; where it could not be moved it reads as notAFile or tooLarge.
// keptAside says where it went.
RegularFileRead readOrSetAside(const QString& path, const QString& what, qint64 maxBytes = -1);

// readOrSetAside() of a JSON file: one that nests more than kMaxJsonDepth arrays and objects is set
// aside too, unparsed (copying or printing such a value recurses once per level and would end the
// process), and reads as missing, or as unreadable where it could not be moved. Every JSON file the
// client reads from its home is read through this.
RegularFileRead readJsonOrSetAside(const QString& path, const QString& what, qint64 maxBytes);

// For a file that the client, or another reader by its path (SQLite), opens for writing in place:
// anything but a regular file there, and a link (through which the write would reach a file outside
// the home), is set aside. Answers whether nothing is in the way any more.
bool setAsideUnlessRegular(const QString& path, const QString& what);

} // namespace varnel
