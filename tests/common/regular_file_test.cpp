// Files of the client's own that the launch meets: what is kept aside never replaces what an earlier
// launch kept aside; a file past its bound or nested too deeply is kept aside unread and the user is
// told; a link where the client writes in place is kept aside, and the file it leads to stays as it is.

#include "common/json_depth.h"
#include "common/regular_file.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace varnel;
using varnel::test::fileBytes;
using varnel::test::TempHome;
using varnel::test::ToldNotices;
using varnel::test::writeFile;

namespace {

const QString kKeptAside = QStringLiteral("homeFileKeptAside");

// A file that says it holds `bytes` without taking them on the disk.
void writeSparse(const QString& path, qint64 bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(bytes));
}

QByteArray nested(int levels) {
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

} // namespace

// An earlier one kept aside (a folder holding the user's file, a file, a link that leads nowhere) is
// never removed or replaced: the next takes the first free name, and when every name is taken nothing
// moves at all.
TEST(SetAside, WhatHoldsTheAsideNameIsNeverRemovedAndAFreeNameIsTaken) {
    TempHome home;
    const QString path = home.file("shared_preferences.json");
    const QString aside = path + ".not-a-file";
    writeFile(aside + "/inside.json", "the user's own\n");
    writeFile(aside + ".1", "kept by an earlier launch\n");
    ASSERT_TRUE(QFile::link(home.file("nowhere"), aside + ".2"));

    for (const char* content : {"first", "second"}) {
        writeFile(path, content);
        const QString went = moveAside(path, aside);
        EXPECT_EQ(went, aside + (content == std::string("first") ? ".3" : ".4"));
        EXPECT_EQ(fileBytes(went), QByteArray(content));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    EXPECT_EQ(fileBytes(aside + "/inside.json"), QByteArray("the user's own\n"));
    EXPECT_EQ(fileBytes(aside + ".1"), QByteArray("kept by an earlier launch\n"));
    EXPECT_EQ(QFileInfo(aside + ".2").symLinkTarget(), home.file("nowhere"));

    // Every name taken: nothing moves, nothing is lost.
    for (int i = 5; i < 100; ++i) {
        writeFile(aside + "." + QString::number(i), "taken");
    }
    writeFile(path, "stays");
    EXPECT_EQ(moveAside(path, aside), QString());
    EXPECT_EQ(fileBytes(path), QByteArray("stays"));
    EXPECT_EQ(fileBytes(aside + ".99"), QByteArray("taken"));
}

// A file read with a bound: past it (a sparse file far larger than it), nested deeper than the JSON
// bound, or no regular file, it is kept aside under the name of its reason, reads as missing and the
// user is told by its name; within them it is read and nothing is told. readRegularFile alone moves
// nothing.
TEST(SetAside, AFileOfTheClientsOwnPastItsBoundsIsKeptAsideUnreadAndTold) {
    enum class Make { sparse, nested, pipe, fine };
    struct Case {
        const char* name;
        Make make;
        bool json;
        const char* asideSuffix; // none: read as it is
    };
    const Case cases[] = {
        {"huge.json", Make::sparse, false, ".too-large"},
        {"huge-json.json", Make::sparse, true, ".too-large"},
        {"deep.json", Make::nested, true, ".too-deep"},
        {"pipe.json", Make::pipe, true, ".not-a-file"},
        {"fine.json", Make::fine, true, nullptr},
        {"deep-but-no-json.txt", Make::nested, false, nullptr},
    };
    constexpr qint64 kBound = 1024 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        ToldNotices notices;
        const QString path = home.file(c.name);
        QByteArray content = nested(kMaxJsonDepth);
        switch (c.make) {
        case Make::sparse:
            writeSparse(path, 1024LL * 1024 * 1024);
            EXPECT_EQ(readRegularFile(path, kBound).kind, RegularFileRead::Kind::tooLarge);
            EXPECT_TRUE(QFileInfo(path).isFile());
            break;
        case Make::nested:
            content = nested(kMaxJsonDepth + 1);
            writeFile(path, content);
            break;
        case Make::pipe:
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        case Make::fine:
            writeFile(path, content);
            break;
        }
        const RegularFileRead file = c.json ? readJsonOrSetAside(path, "test file", kBound)
                                            : readOrSetAside(path, "test file", kBound);
        if (!c.asideSuffix) {
            EXPECT_EQ(file.kind, RegularFileRead::Kind::read);
            EXPECT_EQ(file.bytes, content);
            EXPECT_TRUE(file.keptAside.isEmpty());
            EXPECT_TRUE(QFileInfo(path).isFile());
            EXPECT_EQ(notices.told(), QStringList());
            continue;
        }
        EXPECT_EQ(file.kind, RegularFileRead::Kind::missing);
        EXPECT_TRUE(file.bytes.isEmpty());
        EXPECT_EQ(file.keptAside, path + c.asideSuffix);
        EXPECT_TRUE(QFileInfo::exists(path + c.asideSuffix));
        EXPECT_FALSE(QFileInfo::exists(path));
        if (c.make == Make::sparse) {
            EXPECT_EQ(QFileInfo(path + c.asideSuffix).size(), 1024LL * 1024 * 1024);
        }
        EXPECT_TRUE(notices.waitFor(kKeptAside, c.name)) << notices.told().join(u',').toStdString();
    }
}

// Where the client (or SQLite) writes a file of its own in place, a link there would have it write a
// file elsewhere: the link is kept aside (the file it leads to untouched) and a regular file stays.
TEST(SetAside, ALinkWhereTheClientWritesInPlaceIsKeptAside) {
    TempHome home;
    ToldNotices notices;
    const QString outside = home.file("elsewhere/victim");
    writeFile(outside, "x");
    const QString linked = home.file("data/linked.lock");
    QDir().mkpath(home.file("data"));
    ASSERT_TRUE(QFile::link(outside, linked));
    const QString regular = home.file("data/regular.lock");
    writeFile(regular, "ours");

    EXPECT_TRUE(setAsideUnlessRegular(linked, "test file"));
    EXPECT_FALSE(QFileInfo::exists(linked));
    EXPECT_EQ(QFileInfo(linked + ".not-a-file").symLinkTarget(), outside);
    EXPECT_EQ(fileBytes(outside), QByteArray("x"));
    EXPECT_TRUE(notices.waitFor(kKeptAside, "linked.lock"));

    EXPECT_TRUE(setAsideUnlessRegular(regular, "test file"));
    EXPECT_EQ(fileBytes(regular), QByteArray("ours"));
    EXPECT_EQ(notices.told(), QStringList{kKeptAside + " linked.lock"});
}
