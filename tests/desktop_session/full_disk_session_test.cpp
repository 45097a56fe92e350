// The client started on a full disk: its data folder is a small tmpfs with no room left but for the
// database's shared memory and a few small files. It starts with the System proxy on and is ended by
// the system. Nothing it could not write may cost the user anything: the desktop's proxy setting is
// the user's afterwards, the user is told what could not be written, and once there is room again
// the settings read back whole and the user is still signed in.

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

// The room left on the full disk: the database's shared memory (32 KiB, made as the database opens;
// without it the client could not read its profiles and would not start), and two pages for small
// files (config.yaml).
constexpr qint64 kRoom = 32 * 1024 + 2 * 4096;

// A small tmpfs on the client's data folder, undone at the end.
class DataFolderDisk {
public:
    explicit DataFolderDisk(const QString& home) : m_home(home) {
        QDir().mkpath(home);
        m_mounted = ::geteuid() == 0 && ::mount("varnel-full", QFile::encodeName(home).constData(), "tmpfs",
                                                MS_NOSUID | MS_NODEV, "size=2m,mode=0700") == 0;
    }
    ~DataFolderDisk() {
        if (m_mounted) {
            ::umount2(QFile::encodeName(m_home).constData(), MNT_DETACH);
        }
    }
    DataFolderDisk(const DataFolderDisk&) = delete;
    DataFolderDisk& operator=(const DataFolderDisk&) = delete;
    bool mounted() const { return m_mounted; }

    // Filled until not one more page fits, then kRoom given back.
    void fill() {
        QFile filler(m_home + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
        ASSERT_TRUE(filler.resize(filler.size() / page.size() * page.size() - kRoom));
    }
    // Room again, with everything on the disk as the client left it.
    void makeRoom() {
        ASSERT_EQ(::mount("varnel-full", QFile::encodeName(m_home).constData(), "tmpfs", MS_REMOUNT,
                          "size=64m,mode=0700"),
                  0);
        ASSERT_TRUE(QFile::remove(m_home + QStringLiteral("/filler")));
    }

private:
    QString m_home;
    bool m_mounted = false;
};

class FullDiskSessionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(requireProxySession()); }
    QTemporaryDir m_data;
};

TEST_F(FullDiskSessionTest, AStartOnAFullDiskCostsTheUserNeitherTheirProxySettingNorTheirSettings) {
    const QString home = m_data.filePath(QStringLiteral("Varnel"));
    DataFolderDisk disk(home);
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
    // The geo files an earlier run copied out.
    for (const QFileInfo& geo :
         QDir(QStringLiteral(VARNEL_SOURCE_DIR "/assets/data")).entryInfoList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(geo.filePath(), home + u'/' + geo.fileName()));
    }
    setUsersOwnProxy();
    const QString usersOwn = proxySetting();
    ASSERT_TRUE(usersOwn.contains(QStringLiteral("'manual'")));
    ASSERT_NO_FATAL_FAILURE(disk.fill());

    {
        // The proxy starts with the client (auto-run), the System proxy switch on: the desktop is
        // left alone and the user told, since what it holds could not be put on record. Then the
        // system ends the client.
        ClientProcess client = startClient(m_data.path());
        const QString notSet = QStringLiteral("message: The system proxy could not be set");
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
        // By the file's name and why; the log line before it keeps the whole path.
        EXPECT_TRUE(
            client.output().contains(QStringLiteral("message: The file “shared_preferences.json” could "
                                                    "not be written. There is no room left on the disk.")))
            << "the settings were not written, and the user was not told";
        EXPECT_TRUE(client.output().contains(
            QStringLiteral("preferences not saved: Write failed: %1/shared_preferences.json").arg(home)));
        client.terminate();
        EXPECT_EQ(client.waitForExit(), 0) << client.output().toStdString();
        EXPECT_EQ(proxySetting(), usersOwn) << client.output().toStdString();
    }

    ASSERT_NO_FATAL_FAILURE(disk.makeRoom());
    // The settings read back whole: the user's own, the sign-in with them.
    const QString settings = home + QStringLiteral("/shared_preferences.json");
    ASSERT_TRUE(KeyValueStore::open(settings)) << fileBytes(settings).left(200).toStdString();
    Preferences prefs(settings,
                      std::make_shared<KeyFileDataProtection>(home + QStringLiteral("/secret.key")));
    const Config config = Config::realFromJson(prefs.getConfigMap().value_or(Json(nullptr)));
    EXPECT_TRUE(config.networkProps.systemProxy);
    EXPECT_EQ(config.networkProps.bypassDomain, clientsBypass());
    EXPECT_EQ(config.currentProfileId, std::optional<qint64>(kProfileId));

    // Started again with room: the user is still signed in (the dashboard, not the sign-in), and the
    // desktop is still theirs once the client has gone.
    ClientProcess again = startClient(m_data.path());
    ASSERT_TRUE(again.waitForOutput(QStringLiteral("first frame of dashboardPage"), kSettle))
        << again.output().toStdString();
    EXPECT_TRUE(again.output().contains(QStringLiteral("storeOpen=true")));
    again.terminate();
    EXPECT_EQ(again.waitForExit(), 0) << again.output().toStdString();
    EXPECT_EQ(proxySetting(), usersOwn);
}

} // namespace
