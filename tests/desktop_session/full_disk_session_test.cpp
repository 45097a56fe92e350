// The client started on a full disk: its data folder, or its whole home (the desktop's configuration
// and data folders with it), is a small tmpfs with no room left but for the database's shared memory
// and a few small files. Nothing it could not write may cost the user anything or stop the launch: the
// desktop's proxy setting and the user's own desktop files are theirs afterwards, the user is told
// what could not be written, and once there is room again the settings read back whole and the user
// is still signed in.

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

#include "free_port.h"
#include "session_client.h"
#include "signed_in_home.h"
#include "standin.h"
#include "storage/prefs/key_value_store.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// One gsettings call; its standard output, or a null string (and a failed test) when it failed.
QString desktopSettings(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "gsettings " << arguments.join(u' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Every value of the desktop's proxy setting, one "schema key value" a line.
QString proxySetting() {
    return desktopSettings({QStringLiteral("list-recursively"), QStringLiteral("org.gnome.system.proxy")});
}

// The user's own manual proxy with a bypass list of their own.
void setUsersOwnProxy() {
    QStringList hosts;
    for (int i = 0; i < 100; ++i) {
        hosts << QStringLiteral("'host-%1.branch.corp.example'").arg(i);
    }
    const QString base = QStringLiteral("org.gnome.system.proxy");
    const QList<QStringList> values{
        {base + QStringLiteral(".http"), QStringLiteral("host"), QStringLiteral("'10.1.2.3'")},
        {base + QStringLiteral(".http"), QStringLiteral("port"), QStringLiteral("3128")},
        {base + QStringLiteral(".socks"), QStringLiteral("host"), QStringLiteral("'10.1.2.4'")},
        {base + QStringLiteral(".socks"), QStringLiteral("port"), QStringLiteral("1080")},
        {base, QStringLiteral("ignore-hosts"), u'[' + hosts.join(QStringLiteral(", ")) + u']'},
        {base, QStringLiteral("mode"), QStringLiteral("'manual'")},
    };
    for (const QStringList& value : values) {
        desktopSettings(QStringList{QStringLiteral("set")} + value);
    }
}

// The client's own bypass list: long enough that neither its settings nor the record of the
// desktop's setting fit in the room left (about 11 KB each, below 16 KiB, Qt's write buffer, which
// used to hide a failed write until the file was renamed).
QStringList clientsBypass() {
    QStringList hosts = kBypass;
    for (int i = 0; i < 300; ++i) {
        hosts << QStringLiteral("h%1.lan.example").arg(i);
    }
    return hosts;
}

// The room the database's shared memory takes (32 KiB, made as the database opens; without it the
// client could not read its profiles and would not start).
constexpr qint64 kDatabaseRoom = 32 * 1024;
// The room left on a full data folder: the database's, and two pages for small files (config.yaml).
constexpr qint64 kRoom = kDatabaseRoom + 2 * 4096;

// A small tmpfs on a folder (the client's data folder, or the whole home), undone at the end.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder) : m_folder(folder) {
        QDir().mkpath(folder);
        m_mounted = ::geteuid() == 0 && ::mount("varnel-full", QFile::encodeName(folder).constData(), "tmpfs",
                                                MS_NOSUID | MS_NODEV, "size=2m,mode=0700") == 0;
    }
    ~SmallDisk() {
        if (m_mounted) {
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }

    // Filled until not one more page fits, then `room` given back.
    void fill(qint64 room) {
        QFile filler(m_folder + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
        ASSERT_TRUE(filler.resize(filler.size() / page.size() * page.size() - room));
    }
    // Room again, with everything on the disk as the client left it.
    void makeRoom() {
        ASSERT_EQ(::mount("varnel-full", QFile::encodeName(m_folder).constData(), "tmpfs", MS_REMOUNT,
                          "size=64m,mode=0700"),
                  0);
        ASSERT_TRUE(QFile::remove(m_folder + QStringLiteral("/filler")));
    }

private:
    QString m_folder;
    bool m_mounted = false;
};

// The geo files an earlier run copied out.
void copyGeoFiles(const QString& home) {
    for (const QFileInfo& geo :
         QDir(QStringLiteral(VARNEL_SOURCE_DIR "/assets/data")).entryInfoList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(geo.filePath(), home + u'/' + geo.fileName()));
    }
}

// Once there is room again: the settings read back whole, the sign-in with them.
Config settingsReadBack(const QString& home) {
    const QString settings = home + QStringLiteral("/shared_preferences.json");
    EXPECT_TRUE(KeyValueStore::open(settings)) << fileBytes(settings).left(200).toStdString();
    Preferences prefs(settings,
                      std::make_shared<KeyFileDataProtection>(home + QStringLiteral("/secret.key")));
    const Config config = Config::realFromJson(prefs.getConfigMap().value_or(Json(nullptr)));
    EXPECT_EQ(config.currentProfileId, std::optional<qint64>(kProfileId));
    return config;
}

// Started again with room: the user is still signed in (the dashboard, not the sign-in).
void expectStillSignedIn(const QString& dataHome, const QProcessEnvironment& extra = {}) {
    ClientProcess again = startClient(dataHome, extra);
    ASSERT_TRUE(again.waitForOutput(QStringLiteral("first frame of dashboardPage"), kSettle))
        << again.output().toStdString();
    EXPECT_TRUE(again.output().contains(QStringLiteral("storeOpen=true")));
    again.terminate();
    EXPECT_EQ(again.waitForExit(), 0) << again.output().toStdString();
}

class FullDiskSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(requireProxySession()); }
    QTemporaryDir m_data;
};

TEST_F(FullDiskSessionTest, AStartOnAFullDiskCostsTheUserNeitherTheirProxySettingNorTheirSettings) {
    const QString home = m_data.filePath(QStringLiteral("Varnel"));
    SmallDisk disk(home);
    if (!disk.mounted()) {
        // A file-size limit cannot stand in: the database's shared memory needs 32 KiB of file, and
        // a limit that lets it be made lets the client's small files through.
        GTEST_SKIP() << "a tmpfs cannot be mounted here (root only)";
    }
    const quint16 port = freePort();
    seedHome(home, port, [](Config& config) {
        config.appSettingProps.autoRun = true;
        config.networkProps.bypassDomain = clientsBypass();
    });
    seedSignedIn(home);
    ASSERT_NO_FATAL_FAILURE(copyGeoFiles(home));
    setUsersOwnProxy();
    const QString usersOwn = proxySetting();
    ASSERT_TRUE(usersOwn.contains(QStringLiteral("'manual'")));
    ASSERT_NO_FATAL_FAILURE(disk.fill(kRoom));

    {
        // The proxy starts with the client (auto-run), the System proxy switch on: the desktop is
        // left alone and the user told that its record could not be written and why (not that the
        // desktop's setting could not be read or changed, which sends them to look for a fault of the
        // desktop's). Then the system ends the client.
        ClientProcess client = startClient(m_data.path());
        const QString notSet = QStringLiteral(
            "message: The system proxy was not set and the desktop's setting was left as it is: the file "
            "“system_proxy.json” could not be written. There is no room left on the disk.");
        QElapsedTimer sinceRead;
        sinceRead.start();
        bool changed = false;
        ASSERT_TRUE(waitUntil(
            [&] {
                if (sinceRead.elapsed() > 500) {
                    changed = proxySetting() != usersOwn;
                    sinceRead.restart();
                }
                return changed || client.count(notSet) > 0;
            },
            kSettle))
            << client.output().toStdString();
        EXPECT_FALSE(changed) << "changed without a record of the user's";
        // As the settings the user knows, not kept, and why; the log line before it keeps the whole
        // path.
        EXPECT_TRUE(client.output().contains(
            QStringLiteral("message: The changed settings are in force, but they could not be saved for the "
                           "next start. There is no room left on the disk.")))
            << "the settings were not written, and the user was not told";
        EXPECT_TRUE(client.output().contains(
            QStringLiteral("preferences not saved: Write failed: %1/shared_preferences.json").arg(home)));
        client.terminate();
        EXPECT_EQ(client.waitForExit(), 0) << client.output().toStdString();
        EXPECT_EQ(proxySetting(), usersOwn) << client.output().toStdString();
    }

    ASSERT_NO_FATAL_FAILURE(disk.makeRoom());
    const Config config = settingsReadBack(home);
    EXPECT_TRUE(config.networkProps.systemProxy);
    EXPECT_EQ(config.networkProps.bypassDomain, clientsBypass());

    // The desktop is still the user's once the client has gone again.
    ASSERT_NO_FATAL_FAILURE(expectStillSignedIn(m_data.path()));
    EXPECT_EQ(proxySetting(), usersOwn);
}

// The whole home on one full disk, as on a machine with one disk: the desktop's configuration folder
// (mimeapps.list, the autostart entry) and data folder (the URL-scheme entry) have no room either. What
// the client writes there at every launch is written only when it changes, and one that cannot be
// written is told; the launch reaches the dashboard, and the user's own mimeapps.list is as it was.
TEST_F(FullDiskSessionTest, AStartWithTheWholeHomeOnAFullDiskReachesTheDashboard) {
    const QString root = m_data.filePath(QStringLiteral("disk"));
    SmallDisk disk(root);
    if (!disk.mounted()) {
        GTEST_SKIP() << "a tmpfs cannot be mounted here (root only)";
    }
    const QString dataHome = root + QStringLiteral("/data");
    const QString home = dataHome + QStringLiteral("/Varnel");
    QProcessEnvironment folders;
    folders.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
    folders.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/home")));
    seedHome(home, freePort(), [](Config& config) { config.appSettingProps.autoLaunch = true; });
    seedSignedIn(home);
    ASSERT_NO_FATAL_FAILURE(copyGeoFiles(home));
    // The user's own defaults: more than the room a rewrite would find.
    const QString mimeApps = root + QStringLiteral("/config/mimeapps.list");
    QByteArray usersOwn = "[Default Applications]\n";
    for (int i = 0; usersOwn.size() < 6000; ++i) {
        usersOwn +=
            "x-scheme-handler/app" + QByteArray::number(i) + "=app" + QByteArray::number(i) + ".desktop\n";
    }
    writeFile(mimeApps, usersOwn);
    ASSERT_NO_FATAL_FAILURE(disk.fill(kDatabaseRoom));

    {
        ClientProcess client = startClient(dataHome, folders);
        ASSERT_TRUE(client.waitForOutput(QStringLiteral("first frame of dashboardPage"), kSettle))
            << client.output().toStdString();
        for (const QString& told :
             {QStringLiteral("message: Links for this client will not open it: its link registration could "
                             "not be written."),
              QStringLiteral("message: This client will not start with the system: its autostart entry "
                             "could not be written.")}) {
            EXPECT_TRUE(client.waitForOutput(told, kSettle)) << client.output().toStdString();
        }
        EXPECT_FALSE(client.output().contains(QStringLiteral("start-up failed")));
        client.terminate();
        EXPECT_EQ(client.waitForExit(), 0) << client.output().toStdString();
    }
    EXPECT_EQ(fileBytes(mimeApps), usersOwn);

    ASSERT_NO_FATAL_FAILURE(disk.makeRoom());
    EXPECT_TRUE(settingsReadBack(home).appSettingProps.autoLaunch);
    ASSERT_NO_FATAL_FAILURE(expectStillSignedIn(dataHome, folders));
}

} // namespace
