#pragma once
// The WebDAV transport of backups: the archive lives in the folder "/Varnel" below the account's
// address, under the account's file name ("backup.zip" unless set). Basic and digest
// authentication, as the server asks. Every request goes through the proxy given at construction
// (an explicit "no proxy" by default: the environment's proxy is never picked up by accident).
//
// Only answers the server gave as success count: a folder creation other than 201 (created) or
// 405 (already there), a check other than 200, an upload other than 200/201/204 or a download
// other than 200 is raised as DavError, and a failed download leaves the local archive untouched.
//
// A server may send without end or trickle: every request ends once it has run for
// Timings::davDeadline, whatever the idle limit; the archive streams to its file and is refused as
// soon as it is (or announces to be) larger than any archive a restore accepts; the bodies of the
// other answers are read and dropped as they come, and refused past a small size. Memory stays
// flat: the network stack reads only a little ahead of what has been written.
//
// The file name comes from the settings, which a restored archive also replaces: a name that would
// leave the folder ("/", a backslash or "..") is refused before any request. Basic authentication sends
// the password readable by anyone on the way, so over plain http it is given only to a server on
// this machine; elsewhere the request fails with a message asking for an https address.

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <stdexcept>

#include "common/errors.h"
#include "models/config.h"

class QIODevice;
class QNetworkReply;

namespace varnel {

// A failed WebDAV request, or a refusal. One raised with a catalogue key as well is told by that key;
// its text stays English for the log.
class DavError : public std::runtime_error, public KeyedFailure {
public:
    using std::runtime_error::runtime_error;
    DavError(const std::string& text, const char* key)
        : std::runtime_error(text), KeyedFailure(QString::fromLatin1(key)) {}
};

class DAVClient : public QObject {
    Q_OBJECT
public:
    static constexpr auto kFolder = "/Varnel";

    // Starts the connection check at once (its outcome is `ready`).
    explicit DAVClient(DAVProps props, QNetworkProxy proxy = QNetworkProxy(QNetworkProxy::NoProxy),
                       QObject* parent = nullptr);
    ~DAVClient() override;

    // "/Varnel/" followed by the file name ("backup.zip" when the settings name none).
    QString backupFile() const;
    // Whether a file name stays inside the folder: no "/", no backslash, no "..". An empty name is fine
    // (it means "backup.zip").
    static bool isSafeFileName(const QString& name);
    // Whether Basic authentication may be answered for this address: https, or a loopback host.
    static bool allowsBasicAuthentication(const QUrl& url);
    // The failure text of a refused Basic authentication (English, for the log) and the catalogue key
    // of what the user is told.
    static QString basicOverHttpRefusedText();
    static constexpr auto kBasicOverHttpRefusedKey = "failureDavBasicOverHttp";

    // The outcome of the connection check: true when the server answered the check with 200.
    QCoro::Task<bool> ready();
    std::optional<bool> readyResult() const { return m_ready; }

    // Creates the folder and uploads the archive, streamed with its length. True, or DavError.
    QCoro::Task<bool> backup(QString localArchive);
    // Creates the folder and downloads the archive into target (by default "backup.zip" in the home
    // directory; owner-only, as it holds the settings and profiles), replacing it only once the
    // download is complete. An archive larger than maxBytes (by default the largest a restore
    // accepts) is refused as one holding more than a restore takes (BackupTooLarge). True, or
    // DavError, or FileError when the archive cannot be written there.
    QCoro::Task<bool> restore(QString target = QString(), qint64 maxBytes = 0);

    // The most bytes of an answer other than the archive that are read (and dropped).
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

signals:
    void readyChanged(bool ready);

private:
    // Why the client ended a request itself.
    enum class Stop { none, tooLarge, deadline, writeFailed };
    struct Answer {
        int status = 0;
        QString errorText;
        Stop stopped = Stop::none;
    };

    QUrl urlFor(const QString& path) const;
    struct Transfer {
        qint64 received = 0;
        Stop stopped = Stop::none;
    };

    // limit: the idle time; due: the end of the whole operation. sink receives the body of a 200
    // answer, at most sinkLimit bytes (0: any).
    QCoro::Task<Answer> send(QByteArray verb, QString path, QIODevice* body, QIODevice* sink,
                             std::chrono::milliseconds limit, QDeadlineTimer due, qint64 sinkLimit = 0);
    // The DavError of a request the client ended itself.
    [[noreturn]] void raiseStopped(const QByteArray& verb, const QString& path, const Answer& answer,
                                   qint64 sinkLimit = 0) const;
    QCoro::Task<bool> ping();
    QCoro::Task<void> ensureFolder(QDeadlineTimer due);
    QCoro::Task<void> checkFile(QDeadlineTimer due);
    void requireSafeFileName() const;

    DAVProps m_props;
    QNetworkAccessManager m_manager;
    std::optional<bool> m_ready;
    // Over plain http to another machine: whether the server offers Basic authentication alone
    // (none until a first answer told).
    std::optional<bool> m_basicOnly;
};

} // namespace varnel
