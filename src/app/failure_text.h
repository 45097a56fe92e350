#pragma once
// What a user is shown for a failure that ends an operation: always a sentence in the interface
// language. A UserError brings its own (by catalogue key, with its data after it), and so does a
// failure of another layer's type that carries a KeyedFailure key (common/errors.h), and a backup that
// holds more than a restore takes (BackupTooLarge) is told so with the bound it passes. A file that
// could not be written (FileError naming it) is told by its name alone, never its folders, and why (no
// room on the disk, no permission, no file at its place), and a database write the full disk refused
// says so; the system's and the database's English words stay in the log. Any other failure (a library's or
// the system's words, a fault of our own) is shown as the catalogue's "could not be completed" sentence with
// those words after it as data.

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

#include "common/enums.h"
#include "common/file.h"

namespace varnel {

// Empty for a failure without words (one that is logged but not shown).
QString failureText(const std::exception& error);
// For a place whose own sentence already says what failed ("…could not be saved: %1"): a UserError's
// or a keyed failure's text, else the failure's own words as data.
QString failureDetail(const std::exception& error);
// A failure known only by its text (a caught exception that is no std::exception counts as unknown).
QString failureText(const QString& detail);
// A list change the database refused (state::Root::storeFailed): the sentence of `notStored` (the
// catalogue key that says what was not stored: a change to the profiles, a profile's update), naming
// `profile` (a profile's label) when one is given, and why when the disk had no room, known by the
// database's words alone. The database's English words and the statement they name stay in the log
// (a refused change is logged where it failed), never in the interface language's sentence.
QString storeFailureText(const QString& notStored, const QString& profile, const QString& error);
// A file that could not be written told as what it holds: the sentence of `key`, which names `label`
// (a profile's file by the profile's label, never its numbered name), and why.
QString fileFailureText(const QString& key, const QString& label, const FileError& error);
// A profile's new text that its file could not take, raised as the write's FileError (the same file,
// reason and what(), so that whatever reads client-file failures still knows it): the user knows the
// profile by its label, not by the file's numbered name. `kept`: the profile had a working text,
// which stays (its update was not saved); otherwise the profile was being made, and its new content
// was not saved.
class ProfileTextNotSaved : public FileError {
public:
    ProfileTextNotSaved(const FileError& cause, QString label, bool kept)
        : FileError(cause), m_label(std::move(label)), m_kept(kept) {}
    const QString& label() const { return m_label; }
    bool kept() const { return m_kept; }

private:
    QString m_label;
    bool m_kept;
};
// What the user is told of it: which profile and what of it was not saved, why, and what stands.
QString profileTextNotSavedText(const ProfileTextNotSaved& error);
// Why a file could not be written, as the catalogue says it ("failureNoRoomOnDisk", ...); none for a
// reason without words of its own.
std::optional<QString> fileFailureReasonKey(FileError::Reason reason);
// For a write of the client's own file (the settings): a file that could not be written is told as
// everywhere, by its name and why; any other failure by the catalogue's "could not be written"
// sentence with its words after it.
QString fileWriteFailureText(const std::exception& error);
// Settings the store could not write, told as what the user knows of them, never as the file they
// live in: the mode the user chose by its name when that is what is not kept (`modeInForce`), else the
// changed settings, each in force for this run; then why, as for a file (no room, no permission,
// something else in its place), or a failure's own words as data.
QString settingsNotSavedText(const std::optional<Mode>& modeInForce, const std::exception& error);
// What the start-up error screen says of a failure before the first frame, in the interface language
// where the catalogue can tell it: a database that could not be opened for want of room names its
// folder, an instance lock that could not be made its file, and any other is told as failureDetail()
// tells it (a failure of no known kind in its own words). The words of the layer below stay in the log
// and the report.
QString startupFailureText(const std::exception& error);
// A catalogue sentence followed by data from outside (nothing follows when it is blank).
QString sentenceWithDetail(const QString& key, const QString& detail);
// Catalogue sentences one after the other, then data from outside.
QString sentencesWithDetail(const QStringList& keys, const QString& detail);

} // namespace varnel
