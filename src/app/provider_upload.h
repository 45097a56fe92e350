#pragma once
// Where an uploaded provider file may be written. The path comes from the running configuration as
// the core reports it, so it is outside input: only a file inside the profile area of the home
// directory (below a folder of the profiles folder: downloaded providers and the local files a
// profile names) is ever replaced, whatever the path says (parent steps, symbolic links, absolute
// paths elsewhere). The profiles themselves, directly in the profiles folder, are never a target.

#include <QString>

#include <optional>

namespace varnel {

// The file to write for a provider whose reported path is `providerPath` (relative paths count from
// the home directory, where the core runs), with every symbolic link of the existing part resolved;
// none when that file is not inside a folder below `profilesDir` or is a directory.
std::optional<QString> providerUploadTarget(const QString& providerPath, const QString& homeDir,
                                            const QString& profilesDir);

// The bytes as text when they are well-formed UTF-8 (a leading byte-order mark is dropped); none
// otherwise.
std::optional<QString> decodeUtf8Strict(const QByteArray& bytes);

} // namespace varnel
