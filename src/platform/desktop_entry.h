#pragma once
// Freedesktop helpers for the Linux services: desktop entries (autostart and the URL-scheme handler)
// and the per-user MIME defaults file "mimeapps.list". Pure text functions, so they are tested
// without a desktop.

#include <QString>
#include <QStringList>

#include <QtGlobal>

#include <optional>

namespace varnel::platform::xdg {

// The most a desktop entry of ours (the autostart entry, the URL-scheme handler) is read up to. What
// we write is a few short lines around the executable's path, which the system bounds at 4 KiB and
// the Exec escapes at most quadruple; anything larger at that path is not ours to read whole.
inline constexpr qint64 kMaxEntryBytes = 64 * 1024;

// One argument of an Exec line: always double-quoted, with the characters the desktop-entry format
// reserves inside quotes escaped, and written as a string value (backslashes doubled, "%" as "%%").
QString execArgument(const QString& argument);

// The key's value in the [Desktop Entry] group (string escapes undone), or nullopt.
std::optional<QString> entryValue(const QString& content, const QString& key);

// The content with key=value set in [group] (group appended when missing, key added at the group's end
// when missing); other lines are kept as they were.
QString setGroupValue(const QString& content, const QString& group, const QString& key, const QString& value);

// The value of key in [group], raw, or nullopt.
std::optional<QString> groupValue(const QString& content, const QString& group, const QString& key);

} // namespace varnel::platform::xdg
