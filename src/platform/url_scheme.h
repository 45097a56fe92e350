#pragma once
// Registration of the client's URL schemes for the current user, so that a clicked link starts the
// client with the link as its argument.

#include <QString>
#include <QStringList>

namespace varnel::platform {

// The schemes registered at every start.
inline const QStringList kUrlSchemes{QStringLiteral("kestrix"), QStringLiteral("kestrixmeta"),
                                     QStringLiteral("orvane")};

class UrlSchemeRegistrar {
public:
    virtual ~UrlSchemeRegistrar() = default;
    // Write failures throw and reach the caller.
    virtual void registerScheme(const QString& scheme) = 0;
};

// Linux: a hidden desktop entry that opens the executable with the link ("Exec=<exe> %u", one
// x-scheme-handler/<scheme> MIME type per scheme) and the per-user default handler in mimeapps.list.
class XdgUrlSchemeRegistrar : public UrlSchemeRegistrar {
public:
    // Empty folders mean $XDG_DATA_HOME/applications and $XDG_CONFIG_HOME.
    explicit XdgUrlSchemeRegistrar(QString executable, QString applicationsDir = {}, QString configDir = {});

    static inline const QString kDesktopId = QStringLiteral("varnel-links.desktop");

    QString entryPath() const;
    QString mimeAppsPath() const;
    void registerScheme(const QString& scheme) override;

    static QString entryContent(const QString& executable, const QStringList& schemes);

private:
    QString m_executable;
    QString m_applicationsDir;
    QString m_configDir;
};

// The facade the window's start-up calls once per scheme; repeated at every start, so a moved
// installation repairs its entries.
class Protocol {
public:
    explicit Protocol(UrlSchemeRegistrar& registrar) : m_registrar(registrar) {}
    void registerScheme(const QString& scheme) { m_registrar.registerScheme(scheme); }

private:
    UrlSchemeRegistrar& m_registrar;
};

} // namespace varnel::platform
