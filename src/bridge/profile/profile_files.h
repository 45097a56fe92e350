#pragma once
// A profile's text file: download from the subscription URL, validation of any new text by the core
// in a temporary file, and the copy over profiles/<id>.yaml only when the core accepted it.

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

#include "bridge/http/request.h"
#include "models/json.h"
#include "models/profile.h"

namespace varnel {

// A profile save that the core refused, that no core answered or that took too long; the message is
// shown to the user.
class ProfileFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the profile operations need from elsewhere; the defaults reach the process-wide download
// client and core. The profile pipeline installs the standalone wrapping of a bare node list.
struct ProfileFileHooks {
    std::function<QCoro::Task<HttpResponse>(QString url)> download;
    // The core's verdict on the file: the empty text when it is a valid profile, none when no core
    // answered (not running, crashed, still starting, out of time).
    std::function<QCoro::Task<std::optional<QString>>(QString path)> validate;
    // The core's reading of a profile text (raises when it cannot be read).
    std::function<QCoro::Task<Json>(QString text)> parseConfig;
    // The complete configuration around a configuration that has proxies but neither groups nor
    // rules; none when it needs no wrapping.
    std::function<std::optional<Json>(const Json& config)> standaloneConfig;
};

ProfileFileHooks& profileFileHooks();

struct ProfileExtension {
    static constexpr const char* kValidationTimeoutText =
        "The imported subscription took too long to validate.";

    static QString fileName(const Profile& profile);
    static QString updatingKey(const Profile& profile);
    // The profile's file path, the file created with its parent directories when missing.
    static QCoro::Task<QString> file(Profile profile);
    // The profile downloaded again when its file is missing and it has a URL; none otherwise.
    static QCoro::Task<std::optional<Profile>> checkAndUpdateAndCopy(Profile profile);
    static QCoro::Task<Profile> update(Profile profile);
    // Refuses a text whose YAML aliases expand past kMaxYamlAliasNodes before the core sees it.
    static QCoro::Task<Profile> saveFile(Profile profile, QByteArray bytes);
};

// A bare share link or node list becomes a complete configuration; anything else, and any failure
// on the way, keeps the bytes as they are (the validation then judges them). A core that does not
// finish reading the text within Timings::profileValidation fails the import (ProfileFileError).
QCoro::Task<QByteArray> normalizeImportedProfileBytes(QByteArray bytes);

} // namespace varnel
