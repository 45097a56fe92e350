#pragma once
// Labels of profiles: the file name a subscription service suggests in "content-disposition", the
// next label of a counter sequence, and a list that never holds two profiles with the same label.

#include <QList>
#include <QString>

#include <optional>

#include "models/profile.h"
#include "models/vm.h"

namespace varnel {

// "Home" -> "Home(1)", "Home(99)" -> "Home(100)", "Plan (2024)" -> "Plan (2025)".
QString getOverwriteLabel(const QString& label);

// The file name of a "content-disposition" value: "filename*" (RFC 5987, percent-decoded as UTF-8)
// before "filename"; none when neither is given. Raises FormatError for a value that is not a header
// value or a malformed percent escape.
std::optional<QString> getFileNameForDisposition(const std::optional<QString>& value);

struct ProfilesExt {
    static std::optional<Profile> getProfile(const QList<Profile>& profiles, std::optional<qint64> id);
    // The list with the profile put in place of the one with its id (or appended), its label made
    // unique over the other profiles; and the profile as stored. The given list is not changed.
    static VM2<QList<Profile>, Profile> copyAndAddProfile(const QList<Profile>& profiles,
                                                          const Profile& profile);
};

} // namespace varnel
