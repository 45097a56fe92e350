#pragma once
// Registration of the client's URL schemes for the current user, so that a clicked link starts the
// client with the link as its argument.

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

namespace varnel::platform {

// The schemes registered at every start.
inline const QStringList kUrlSchemes{QStringLiteral("kestrix"), QStringLiteral("kestrixmeta"),
                                     QStringLiteral("orvane")};

class UrlSchemeRegistrar {
public:
    virtual ~UrlSchemeRegistrar() = default;
    // Registers the schemes (with those registered before). Runs on a worker (each write is synced to
    // disk) and shares nothing with other threads but its own constant members. Writes only what
    // differs from what is there; write failures throw.
    virtual void registerSchemes(const QStringList& schemes) = 0;
};

// Linux: a hidden desktop entry that opens the executable with the link ("Exec=<exe> %u", one
// x-scheme-handler/<scheme> MIME type per scheme) and the per-user default handler in mimeapps.list.
class XdgUrlSchemeRegistrar : public UrlSchemeRegistrar {
public:
    // Empty folders mean $XDG_DATA_HOME/applications and $XDG_CONFIG_HOME.
    explicit XdgUrlSchemeRegistrar(QString executable, QString applicationsDir = {}, QString configDir = {});

    static inline const QString kDesktopId = QStringLiteral("varnel-links.desktop");
    // mimeapps.list is the user's, shared with every other program's default: one line per MIME type
    // and handler, a few hundred KiB even on a desktop with thousands of types. One past this is left
    // exactly as it is and our default is not set in it; below it, it is read and rewritten whole.
    static constexpr qint64 kMaxMimeAppsBytes = 1024 * 1024;

    QString entryPath() const;
    QString mimeAppsPath() const;
    void registerSchemes(const QStringList& schemes) override;

    static QString entryContent(const QString& executable, const QStringList& schemes);

private:
    QString m_executable;
    QString m_applicationsDir;
    QString m_configDir;
};

// The facade the window's start-up calls with the schemes; repeated at every start, so a moved
// installation repairs its entries.
class Protocol {
public:
    explicit Protocol(std::shared_ptr<UrlSchemeRegistrar> registrar);
    ~Protocol();
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    // Registers the schemes on a worker and ends once they are done (the window's start-up does not
    // wait for it). A registration that cannot be written (a full disk, no permission) is logged with
    // its detail and told to the user; nothing raises.
    QCoro::Task<void> registerSchemes(QStringList schemes);

private:
    std::shared_ptr<UrlSchemeRegistrar> m_registrar; // shared with the worker, which may outlive this
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace varnel::platform
