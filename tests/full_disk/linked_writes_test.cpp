// Every writer of the client's own files with a link planted at its path, to a file elsewhere (outside
// the home) and to nothing there: what the link names is never written, emptied or made; the writer's
// file takes the link's place (or the writer refuses). Only a file that is the user's to place follows
// a link there: one they chose in a dialog, their mimeapps.list.

#include <QCryptographicHash>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include <functional>
#include <stdexcept>
#include <vector>

#include "chosen_path.h"
#include "common/file.h"
#include "common/ordered_file_writer.h"
#include "models/profile.h"
#include "picture_server.h"
#include "platform/autolaunch.h"
#include "platform/picker.h"
#include "platform/secret/data_protection.h"
#include "platform/single_instance_lock.h"
#include "platform/url_scheme.h"
#include "storage/backup/backup.h"
#include "storage/database/database.h"
#include "storage/dav/dav_client.h"
#include "storage/prefs/key_value_store.h"
#include "test_support.h"
#include "webdav_server.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// Every wait has a limit only a hang reaches.
constexpr std::chrono::seconds kLinkedWriteLimit{120};

// What is at the writer's path once it wrote.
enum class AtTheLink {
    // The path is no longer a link but a regular file, and the folder elsewhere holds the same
    // names and bytes as before.
    replaced, // the writer's file, where the link was (replaced by it, or kept aside first)
    // The link still names the same target, and that target now exists with bytes other than the
    // ones laid there.
    followed, // the link as it was, and what it names holds what the writer wrote
};

// Plants the link at the path (its folder made first).
using Plant = std::function<void(const QString& path)>;

// One writer to try. A run has to plant the link before the write, so that the writer meets it,
// and has to throw a std::exception when the write fails; a normal return claims that the file was
// written.
struct LinkedRow {
    const char* name; // the writer, and the files it writes
    // Lays out what the writer needs below dir, plants the link at the file it writes, and writes.
    std::function<void(const QString& dir, const Plant& plant)> run;
    // A row that says nothing gets the strict outcome. Only a row that asks for `followed` is let
    // off the check that nothing changed elsewhere, so a new writer has to be exempted on purpose.
    AtTheLink after = AtTheLink::replaced;
};

// Built once, on the first call, and handed out by reference. The lambdas capture nothing, so a
// row can be run again in a new folder without anything carried over from the run before.
const std::vector<LinkedRow>& linkedRows() {
    static const std::vector<LinkedRow> table{
        {"FileReplacement (a restore's unpacked entries)",
         [](const QString& dir, const Plant& plant) {
             const QString path = dir + QStringLiteral("/restore/config.json");
             plant(path);
             // The link is planted before the replacement is constructed, so it is there both when
             // the writer opens its output and when commit() puts the file in place.
             FileReplacement out(path);
             out.write("{}");
             out.commit();
         }},
        {"replaceFileContent (the geo files, once a link there is kept aside)",
         [](const QString& dir, const Plant& plant) {
             const QString path = dir + QStringLiteral("/geoip.metadb");
             plant(path);
             replaceFileContent(path, "shipped", kOwnerOnlyFile);
         }},
        {"safeWriteAsBytes (the records, config.yaml, a profile's file)",
         [](const QString& dir, const Plant& plant) {
             const QString path = dir + QStringLiteral("/config.yaml");
             plant(path);
             safeWriteAsBytes(path, "mixed-port: 7890\n");
         }},
        {"safeWriteInOrder (the system proxy record, the setup's config.yaml)",
         [](const QString& dir, const Plant& plant) {
             const QString path = dir + QStringLiteral("/system_proxy.json");
             plant(path);
             // A falsy result becomes an exception, so the row fails with its own message and not
             // just with a link that is still there.
             if (!runTask(safeWriteInOrder(path, "{}"), kLinkedWriteLimit)) {
                 throw std::runtime_error("not written");
             }
         }},
        {"safeCopy (a profile's file, the migration's, a core installed and the copy kept of it)",
         [](const QString& dir, const Plant& plant) {
             // The source is a regular file of its own; only the destination is a link, so the row
             // tries the writing side of the copy.
             const QString source = dir + QStringLiteral("/validated.yaml");
             writeFile(source, "proxies: []\n");
             const QString path = dir + QStringLiteral("/profiles/1.yaml");
             plant(path);
             safeCopy(source, path);
         }},
        {"moveOver (a restore's file put back, a core rolled back)",
         [](const QString& dir, const Plant& plant) {
             // The kept file lies in the same folder as the file it goes over, and the link is
             // planted at the final name, not at the kept one.
             const QString kept = dir + QStringLiteral("/profiles/1.yaml.AbCdEf.part");
             writeFile(kept, "proxies: []\n");
             const QString path = dir + QStringLiteral("/profiles/1.yaml");
             plant(path);
             moveOver(kept, path);
         }},
        {"KeyValueStore (the settings, the sign-in, the protected secrets)",
         [](const QString& dir, const Plant& plant) {
             const QString path = dir + QStringLiteral("/shared_preferences.json");
             plant(path);
             // The link is planted before the store is opened, so the store meets it when it reads
             // its file as well as when it writes.
             const std::unique_ptr<KeyValueStore> store = KeyValueStore::open(path);
             if (!store) {
                 throw std::runtime_error("not opened");
             }
             store->setString(QStringLiteral("theme"), QStringLiteral("dark"));
             // The file is looked at as soon as run returns, so the write has to be waited for
             // here; setString() gives no sign of when it is done.
             if (!runTask(store->written(), kLinkedWriteLimit)) {
                 throw std::runtime_error("not written");
             }
         }},
        {"Script::save",
         [](const QString& dir, const Plant& plant) {
             const Script script = Script::create(QStringLiteral("Tweak"));
             // The script itself is asked for its path, so the link sits at the very file that
             // save() writes, whatever name create() led to.
             const QString path = script.path(dir + QStringLiteral("/scripts"));
             plant(path);
             script.save(dir + QStringLiteral("/scripts"), QStringLiteral("function main(c) { return c; }"));
         }},
        {"RestoreJournal::write",
         [](const QString& dir, const Plant& plant) {
             RestorePlaces places;
             // Only the home and the journal are filled in; the other places keep their defaults,
             // as the row is about the journal file alone.
             places.home = dir;
             places.journal = dir + QStringLiteral("/restore.json");
             plant(places.journal);
             RestoreJournal().write(places);
         }},
        {"RestoredArchive::install (a restore's profile and script files)",
         [](const QString& dir, const Plant& plant) {
             const QString unpacked = dir + QStringLiteral("/restore/profiles/1.yaml");
             writeFile(unpacked, "proxies: []\n");
             const QString path = dir + QStringLiteral("/profiles/1.yaml");
             plant(path);
             RestoredArchive restored;
             // Each pair is the unpacked file first, then the place it goes to. The link is at the
             // second.
             restored.files.emplace_back(unpacked, path);
             restored.install();
         }},
        {"copyArchiveFile (a restore's carrier, from a chosen file)",
         [](const QString& dir, const Plant& plant) {
             const QString chosen = dir + QStringLiteral("/chosen.zip");
             writeFile(chosen, "the archive the user chose");
             const QString path = dir + QStringLiteral("/backup.zip");
             plant(path);
             copyArchiveFile(chosen, path, 1 << 20);
         }},
        {"DAVClient::restore (a restore's carrier, downloaded)",
         [](const QString& dir, const Plant& plant) {
             WebDavServer server;
             if (!server.running()) {
                 throw std::runtime_error("no WebDAV server: " + server.output().toStdString());
             }
             // The file is put in the server's Varnel folder, while the client below gets only the
             // root address and the file name: the folder is the client's own to add.
             writeFile(server.root(QStringLiteral("Varnel/backup.zip")), "the archive on the server");
             const QString path = dir + QStringLiteral("/backup.zip");
             plant(path);
             DAVClient client(DAVProps{.uri = server.url(QStringLiteral("/")),
                                       .user = WebDavServer::kUser,
                                       .password = WebDavServer::kPassword,
                                       .fileName = QStringLiteral("backup.zip")});
             if (!runTask(client.restore(path), kLinkedWriteLimit)) {
                 throw std::runtime_error("not downloaded");
             }
         }},
        {"writeBackupArchive (a backup on its way to the chosen file)",
         [](const QString& dir, const Plant& plant) {
             const QString databaseCopy = dir + QStringLiteral("/database-copy.sqlite");
             writeFile(databaseCopy, "a database");
             const QString path = dir + QStringLiteral("/backup.zip");
             plant(path);
             // Neither folder has been made and the two arguments after the path are empty, so the
             // database copy is the only content laid out for the archive.
             writeBackupArchive(path, Json::object(), {}, databaseCopy, dir + QStringLiteral("/profiles"),
                                dir + QStringLiteral("/scripts"));
         }},
        {"ImageFileCache::download",
         [](const QString& dir, const Plant& plant) {
             PictureServer server;
             server.body = "a picture";
             ui::ImageFileCache cache;
             // This has to be the folder that the path below is built on, and it has to be set
             // before the download, or the cache would store its file away from the link.
             cache.setDirectory(dir + QStringLiteral("/images"));
             // Named by the digest of its address.
             const QString path =
                 dir + QStringLiteral("/images/") +
                 QString::fromLatin1(
                     QCryptographicHash::hash(server.url().toUtf8(), QCryptographicHash::Md5).toHex());
             // An MD5 digest in hex is 32 characters, used here with no extension. The link must
             // have exactly this name: otherwise the picture would land beside it and the link
             // would stay. The port is picked by the system, so the name has to be worked out from
             // the running server's address.
             plant(path);
             const auto answer = fetchPicture(cache, server.url(), kLinkedWriteLimit);
             // Two ways to fail: the outer optional is empty when no answer came within the limit,
             // the inner one when the cache answered without a file.
             if (!answer || !*answer) {
                 throw std::runtime_error("not stored");
             }
         }},
        {"Database (SQLite's file)",
         [](const QString& dir, const Plant& plant) {
             const QString path = dir + QStringLiteral("/database.sqlite");
             plant(path);
             Database db(path);
             // The mark's value doesn't matter, only that it could be read: that shows the
             // database opened at the planted path.
             const bool read = runTask(db.restoreMark(), kLinkedWriteLimit).has_value();
             // Closed before the result is looked at, so a failed read still closes the database
             // before the exception leaves the row.
             runTask(db.close(), kLinkedWriteLimit);
             if (!read) {
                 throw std::runtime_error("not opened");
             }
         }},
        {"KeyFileDataProtection (the secret key: a link there is kept aside and a new key made)",
         [](const QString& dir, const Plant& plant) {
             const QString path = dir + QStringLiteral("/secret.key");
             plant(path);
             // The protected text is dropped; the row is about the key file that protect() leaves
             // at the path.
             KeyFileDataProtection(path).protect("a secret");
         }},
        {"FlockInstanceLock (the instance lock)",
         [](const QString& dir, const Plant& plant) {
             const QString path = dir + QStringLiteral("/varnel.lock");
             plant(path);
             // The lock object is gone by the time the path is checked, so the lock file has to
             // outlast the lock.
             platform::FlockInstanceLock lock;
             if (!lock.tryLock(path)) {
                 throw std::runtime_error("not locked");
             }
         }},
        {"XdgAutoLaunch::enable (the autostart entry)",
         [](const QString& dir, const Plant& plant) {
             platform::XdgAutoLaunch launch(QStringLiteral("Varnel"), QStringLiteral("/opt/varnel/varnel"),
                                            dir + QStringLiteral("/autostart"));
             // The path comes from the object, not from a name spelled out here, and the autostart
             // folder it was given lies below dir.
             plant(launch.entryPath());
             launch.enable();
         }},
        {"XdgUrlSchemeRegistrar (the URL-scheme entry)",
         [](const QString& dir, const Plant& plant) {
             platform::XdgUrlSchemeRegistrar registrar(QStringLiteral("/opt/varnel/varnel"),
                                                       dir + QStringLiteral("/applications"),
                                                       dir + QStringLiteral("/config"));
             // registerSchemes() writes both this entry and mimeapps.list. This row links only the
             // entry, which is the client's own file and so must take the link's place.
             plant(registrar.entryPath());
             registrar.registerSchemes({QStringLiteral("varnel")});
         }},
        {"XdgUrlSchemeRegistrar (the user's mimeapps.list)",
         [](const QString& dir, const Plant& plant) {
             platform::XdgUrlSchemeRegistrar registrar(QStringLiteral("/opt/varnel/varnel"),
                                                       dir + QStringLiteral("/applications"),
                                                       dir + QStringLiteral("/config"));
             // The same call as in the row above, with the link at the list instead. The list is
             // the user's, so the link has to survive and the change has to arrive in the file it
             // names.
             plant(registrar.mimeAppsPath());
             registrar.registerSchemes({QStringLiteral("varnel")});
         },
         AtTheLink::followed},
        {"Picker::saveFile (a file the user chose)",
         [](const QString& dir, const Plant& plant) {
             const QString path = dir + QStringLiteral("/exported.log");
             plant(path);
             // The dialogs are built with the planted path, which makes it the user's choice; a
             // link there is then theirs to have followed.
             ChosenPath dialogs(path);
             platform::Picker picker(dialogs, [] { return QString(); });
             if (!runTask(picker.saveFile(QStringLiteral("exported.log"), "the logs"), kLinkedWriteLimit)) {
                 throw std::runtime_error("not saved");
             }
         },
         AtTheLink::followed},
    };
    return table;
}

} // namespace

// A link at a file the client writes (planted, or left by a restore of an older home) led the write to
// whatever it named: a restore from a file replaced a file outside the home with the archive of the
// settings, secrets, profiles and database, and told the user the restore had succeeded.
TEST(LinkedWrites, NoWriterOfTheClientsFilesWritesThroughALinkAtItsPath) {
    for (const LinkedRow& row : linkedRows()) {
        // The two passes catch different harm: a link to a file shows a writer that overwrites or
        // empties the target, a link to nothing shows one that creates it.
        for (const bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (dangling ? ", a link to nothing" : ", a link to a file"));
            // New folders for each pass, so a file or link from one writer can't change what the
            // next one finds.
            QTemporaryDir home;
            QTemporaryDir elsewhere;
            ASSERT_TRUE(home.isValid() && elsewhere.isValid());
            const QString theirs = elsewhere.filePath(QStringLiteral("theirs"));
            // A JSON object: readers of the client's own files read it as one of theirs.
            const QByteArray theirBytes = "{\"theirs\": \"kept elsewhere\"}\n";
            if (!dangling) {
                writeFile(theirs, theirBytes);
            }
            // Taken after the target is written, so the first pass starts from one file and the
            // dangling pass from none.
            const QMap<QString, QByteArray> outside = filesWithBytesBelow(elsewhere.path());
            QString path; // where the link was planted
            const Plant plant = [&](const QString& at) {
                QDir().mkpath(QFileInfo(at).absolutePath());
                // The path is noted only if the link was really made. QFile::link fails when
                // something is already there, so a row that plants too late is caught by the
                // assertion below.
                if (QFile::link(theirs, at)) {
                    path = at;
                }
            };

            QString raised;
            // The exception is kept as text so that the checks still run; the message is then
            // compared with an empty string, which prints it on failure.
            try {
                row.run(home.path(), plant);
            } catch (const std::exception& e) {
                raised = QString::fromUtf8(e.what());
            }
            // Without a link, an ordinary write would meet every check for `replaced` and prove
            // nothing.
            ASSERT_FALSE(path.isEmpty()) << "no link was planted";
            switch (row.after) {
            case AtTheLink::replaced:
                EXPECT_EQ(raised, QString());
                // isFile() looks through a link to its target, so a followed link would pass the
                // next line; this check tells the two apart.
                EXPECT_FALSE(QFileInfo(path).isSymLink());
                EXPECT_TRUE(QFileInfo(path).isFile());
                break;
            case AtTheLink::followed:
                EXPECT_EQ(raised, QString());
                // symLinkTarget() is empty for a file that is no link, so this also fails when the
                // link was replaced.
                EXPECT_EQ(QFileInfo(path).symLinkTarget(), theirs);
                // In the dangling pass this is the check that counts: nothing held theirBytes
                // there, so the comparison of bytes could not tell a write from no write.
                EXPECT_TRUE(QFileInfo::exists(theirs));
                EXPECT_NE(fileBytes(theirs), theirBytes);
                break;
            }
            if (row.after != AtTheLink::followed) {
                // Not a byte of it changed, and nothing was made there.
                EXPECT_EQ(filesWithBytesBelow(elsewhere.path()), outside);
            }
        }
    }
}
