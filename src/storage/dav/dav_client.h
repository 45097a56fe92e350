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
// The file name comes from the settings, which a restored archive also replaces: a name that would
// leave the folder ("/", a backslash or "..") is refused before any request. Basic authentication sends
// the password readable by anyone on the way, so over plain http it is given only to a server on
// this machine; elsewhere the request fails with a message asking for an https address.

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
    // directory), replacing it only once the download is complete. True, or DavError.
    QCoro::Task<bool> restore(QString target = QString());

signals:
    void readyChanged(bool ready);

private:
    struct Answer {
        int status = 0;
        QString errorText;
    };

    QUrl urlFor(const QString& path) const;
    QCoro::Task<Answer> send(QByteArray verb, QString path, QIODevice* body, QIODevice* sink,
                             std::chrono::milliseconds limit);
    QCoro::Task<bool> ping();
    QCoro::Task<void> ensureFolder();
    QCoro::Task<void> checkFile();
    void requireSafeFileName() const;

    DAVProps m_props;
    QNetworkAccessManager m_manager;
    std::optional<bool> m_ready;
    // Over plain http to another machine: whether the server offers Basic authentication alone
    // (none until a first answer told).
    std::optional<bool> m_basicOnly;
};

} // namespace varnel
