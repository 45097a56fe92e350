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
#include "common/errors.h"
#include "models/json.h"
#include "models/profile.h"

namespace varnel {

// A profile save that the core refused, that no core answered or that took too long; the message is
// shown to the user.
class ProfileFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The core read the text and refused it; what() is its words.
class ProfileRefusedByCore : public ProfileFileError {
public:
    using ProfileFileError::ProfileFileError;
};

// A subscription's answer the core refused that is no profile at all (a server's message in JSON, an
// error page, an empty body, a sentence): the user is told so in their language, with the server's
// own line after it when it has one (detail()). what() stays the core's words, for the log and for
// the rules that read failures.
class AnswerNotAProfile : public ProfileRefusedByCore, public KeyedFailure {
public:
    AnswerNotAProfile(const std::string& coreWords, const QString& serverLine);
};

// A profile deleted, or given another address, while its update downloaded: nothing of that update
// is written, neither the file nor the record.
class ProfileUpdateDropped : public std::runtime_error {
public:
    ProfileUpdateDropped() : std::runtime_error("the profile changed while its update ran") {}
};

// Answers whether an update's text may still go to its profile's file; asked right before the file is
// written.
using StillWanted = std::function<bool()>;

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
    // Downloads the profile's URL and saves the answer (saveAnswer); the profile answered carries the
    // new time, the subscription's figures and, when it had none, the name the answer gives.
    static QCoro::Task<Profile> update(Profile profile, StillWanted stillWanted = {});
    // Refuses a text whose YAML aliases expand past kMaxYamlAliasNodes before the core sees it. With
    // stillWanted, raises ProfileUpdateDropped instead of writing once it answers false.
    static QCoro::Task<Profile> saveFile(Profile profile, QByteArray bytes, StillWanted stillWanted = {});
    // saveFile for a text a server answered: a refused answer that does not even begin as a profile
    // raises AnswerNotAProfile.
    static QCoro::Task<Profile> saveAnswer(Profile profile, QByteArray bytes,
                                           std::optional<QString> contentType = std::nullopt,
                                           StillWanted stillWanted = {});
    // What an update owns, taken from `updated` onto the profile as stored now: the address it was
    // fetched from, its time and the subscription's figures, and the name it gave a profile that has
    // none. Everything else stays as stored (the user may have edited it while the update ran).
    static Profile withUpdate(const Profile& stored, const Profile& updated);
};

// A bare share link or node list becomes a complete configuration; anything else, and any failure
// on the way, keeps the bytes as they are (the validation then judges them). A core that does not
// finish reading the text within Timings::profileValidation fails the import (ProfileFileError).
QCoro::Task<QByteArray> normalizeImportedProfileBytes(QByteArray bytes);

} // namespace varnel
