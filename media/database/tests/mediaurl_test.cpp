#include "framework/filesystem/archives/farchivemanager.h"
#include "media/database/mediaurl.h"
#include "media/database/sqlite/sqlitestatement.h"
#include "media/database/sqlite/tests/sqlite_testsupport.h"
#include "media/database/tests/fedmounts_testsupport.h"
#include "media/database/tests/mediaurl_testsupport.h"
#include "media/database/volumeroots.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

const std::string kArchiveKey = "qyxsound://0123456789abcdef0123456789ABCDEF";

class MediaUrlTest : public ::testing::Test
{
protected:
    // No volume is mounted but the ones a test feeds, whatever the machine has.
    MediaUrlTest()
    {
        // The members are constructed before this body runs, so the next lookup reads the mounts
        // that the mounts member provides and not those kept from an earlier test.
        VolumeRoots::instance().invalidate();
        volumes.add("/Volumes/Samples", 0x1a);
        volumes.add("/", 5);
        // This is the highest id, so the next record created gets 0x31. The tests below rely on
        // that number.
        volumes.add(kArchiveKey, 0x30);
    }

    MediaUrl urlOf(const std::string& pathText)
    {
        String wide;
        wide.fromUTF8(pathText.c_str());
        FPath path(wide.text16());
        return MediaUrl(&path, &volumes);
    }

    std::string pathOf(const char* url)
    {
        MediaUrl mediaUrl(url, &volumes);
        FNPath* path = mediaUrl.toPath(kPathFile);
        if (!path) return "<none>";
        const std::string text = path->toUtf8String();
        path->release();
        return text;
    }

    ~MediaUrlTest() override { VolumeRoots::instance().invalidate(); }

    FedMounts mounts;
    StandInVolumes volumes;
};

} // namespace

TEST_F(MediaUrlTest, PathsBecomeUrlsBelowTheirVolume)
{
    struct Case
    {
        const char* path;
        const char* url;
        int32 volume;
        int32 depth;
    };
    const Case cases[] = {
        {"/Volumes/Samples/Drums/kick.wav", "file://1a/Drums/kick.wav", 0x1a, 2},
        {"/volumes/Samples", "file://1a", 0x1a, 0},
        {"/Volumes/Samples/", "file://1a", 0x1a, 0},
        {"/home/a.wav", "file://5/home/a.wav", 5, 2},
        {"/", "file://5", 5, 0},
        {"x/y", "x/y", -1, -1},
        {"", "", -1, -2},
    };
    for (const Case& c : cases)
    {
        const MediaUrl url = urlOf(c.path);
        EXPECT_EQ(url.getText(), c.url) << c.path;
        EXPECT_EQ(url.getVolumeId(), c.volume) << c.path;
        EXPECT_EQ(url.getDepth(), c.depth) << c.path;
    }
    // The spelling /volumes in lower case must find the existing record too, not create a second
    // one.
    EXPECT_TRUE(volumes.created.empty());
}

TEST_F(MediaUrlTest, AnUnknownVolumeGetsANewRecord)
{
    const MediaUrl url = urlOf("/Volumes/Loops/a.wav");
    EXPECT_EQ(volumes.created, std::vector<std::string>{"/Volumes/Loops"});
    // The fixture's highest id is 0x30, so the new record takes the one after it.
    EXPECT_EQ(url.getVolumeId(), 0x31);
    EXPECT_EQ(url.getText(), "file://31/a.wav");

    volumes.refuseCreation = true;
    MediaUrl kept("before", &volumes);
    FPath path(u"/Volumes/Other/a.wav");
    kept.setPath(&path);
    EXPECT_EQ(kept.getText(), "before") << "without a record the text stays";
    EXPECT_EQ(kept.getVolumeId(), -1);
}

TEST_F(MediaUrlTest, UrlsConvertBackToPaths)
{
    struct Case
    {
        std::string url;
        const char* path;
    };
    // Hex digits are read in either case, and a slash after the id alone adds nothing to the path.
    // No path comes back when the id is missing or not hex, when it parses but has no record (77),
    // or when no record has the archive's key.
    const Case cases[] = {
        {"file://1a", "/Volumes/Samples"},
        {"file://1a/", "/Volumes/Samples"},
        {"file://1a/Drums/kick.wav", "/Volumes/Samples/Drums/kick.wav"},
        {"file://1A/x", "/Volumes/Samples/x"},
        {"file://5/home/a.wav", "/home/a.wav"},
        {"file://5", "/"},
        {"file:///x", "<none>"},
        {"file://\xc3\xa9/x", "<none>"},
        {"file://zz/x", "<none>"},
        {"file://77/x", "<none>"},
        {"qyxsound://" + std::string(32, 'f'), "<none>"},
        {kArchiveKey + "/Sounds/x.wav", "qyxsound://0123456789abcdef0123456789ABCDEF/Sounds/x.wav"},
        {"", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathOf(c.url.c_str()), c.path) << c.url;
}

TEST_F(MediaUrlTest, VolumeIdsComeFromTheNumberOrTheArchiveKey)
{
    struct Case
    {
        std::string url;
        bool found;
        int32 volume;
    };
    // A number is taken from the text without asking for a record: ff gives 0xff although no such
    // volume was added. An archive key has no number in it, so its id comes from the record, here
    // 0x30. On failure the id stays -1.
    const Case cases[] = {
        {"file://1a/x", true, 0x1a},      {"file://ff", true, 0xff},        {"file:///x", false, -1},
        {"file://\xc3\xa9/x", false, -1}, {kArchiveKey + "/a", true, 0x30}, {"vexmere://short", false, -1},
        {"plain/text", false, -1},
    };
    for (const Case& c : cases)
    {
        MediaUrl url(c.url.c_str(), &volumes);
        EXPECT_EQ(url.parseVolumeId(), c.found) << c.url;
        EXPECT_EQ(url.getVolumeId(), c.volume) << c.url;
    }
    EXPECT_TRUE(MediaUrl("file://1", &volumes).isFileUrl());
    // The scheme is compared with its letter case.
    EXPECT_FALSE(MediaUrl("FILE://1", &volumes).isFileUrl());
    EXPECT_EQ(std::u16string(MediaUrl(u"file://1/\u00e9", &volumes).toString().text16()), u"file://1/\u00e9");
}

TEST_F(MediaUrlTest, ChildPatternsReadTheTextLiterally)
{
    struct Case
    {
        const char* url;
        bool children;
        const char* glob;
        const char* like;
    };
    const Case cases[] = {
        {"file://1/a[1]*?", true, "file://1/a[[]1[]][*][?]/*", "file://1/a[1]*?/%"},
        {"file://1/", true, "file://1/*", "file://1/%"},
        {"file://1/a_b%c\\d", true, "file://1/a_b%c\\d/*", "file://1/a\\_b\\%c\\\\d/%"},
        {"file://1/x", false, "file://1/x", "file://1/x"},
        {"", true, "/*", ""},
    };
    for (const Case& c : cases)
    {
        // Both calls rewrite the text in place, so each needs a fresh object.
        MediaUrl glob(c.url, &volumes);
        glob.toGlobChildren(c.children);
        EXPECT_EQ(glob.getText(), c.glob) << c.url;
        MediaUrl like(c.url, &volumes);
        like.appendLikeChildren(c.children);
        EXPECT_EQ(like.getText(), c.like) << c.url;
    }
}

TEST_F(MediaUrlTest, PatternsSelectOnlyTheRowsBelowTheFolder)
{
    Sqlite::Testing::SqliteFixture fixture;
    Sqlite::Connection* connection = fixture.database->acquireConnection(false);
    ASSERT_TRUE(connection->exec("CREATE TABLE media (url TEXT)"));
    // Near misses stand beside the wanted rows: xy[?] and xZZ begin like the folder x*[?], aXb
    // would match if the underscore were a wildcard, and drums differs from Drums only in case.
    for (const char* row : {"file://1/x*[?]", "file://1/x*[?]/a.wav", "file://1/x*[?]/sub/b.wav",
                            "file://1/xy[?]/c.wav", "file://1/xZZ/d.wav", "file://1/a_b/e.wav",
                            "file://1/aXb/f.wav", "file://1/Drums/g.wav", "file://1/drums/h.wav"})
    {
        Sqlite::Statement insert(connection, "INSERT INTO media VALUES (?)");
        insert.bindText(1, row);
        insert.execute();
    }
    auto select = [&](const char* sql, const MediaUrl& pattern)
    {
        std::set<std::string> rows;
        Sqlite::Statement query(connection, sql);
        query.bindText(1, pattern.getText().c_str());
        while (query.step())
            rows.insert(query.getText(0));
        return rows;
    };
    const char* globSql = "SELECT url FROM media WHERE url GLOB ?";
    // SQLite's LIKE has no escape character unless the statement names one. The doubled backslash
    // is a single one in the SQL.
    const char* likeSql = "SELECT url FROM media WHERE url LIKE ? ESCAPE '\\'";

    MediaUrl folder("file://1/x*[?]", &volumes);
    folder.toGlobChildren(true);
    // The folder's own row isn't part of the result, because the pattern asks for a slash after
    // its name.
    EXPECT_EQ(select(globSql, folder),
              (std::set<std::string>{"file://1/x*[?]/a.wav", "file://1/x*[?]/sub/b.wav"}));

    MediaUrl underscore("file://1/a_b", &volumes);
    underscore.appendLikeChildren(true);
    EXPECT_EQ(select(likeSql, underscore), (std::set<std::string>{"file://1/a_b/e.wav"}));

    MediaUrl drums("file://1/Drums", &volumes);
    drums.toGlobChildren(true);
    // GLOB compares letter case, so the row below drums stays out.
    EXPECT_EQ(select(globSql, drums), (std::set<std::string>{"file://1/Drums/g.wav"}));
    fixture.database->releaseConnection(connection);
}

TEST_F(MediaUrlTest, PathsOnAMountedVolumeAreRelativeToItsMountPoint)
{
    const std::string mount = mounts.newFolder("M");
    mounts.mount({mount});
    // Mounting alone doesn't change what is kept, so the list is dropped here and read again at
    // the next lookup.
    VolumeRoots::instance().invalidate();
    const MediaUrl url = urlOf(mount + "/a.wav");

    EXPECT_EQ(volumes.created, std::vector<std::string>{mount});
    EXPECT_EQ(url.getText(), "file://31/a.wav");
    EXPECT_EQ(pathOf("file://31/a.wav"), mount + "/a.wav");
}

TEST_F(MediaUrlTest, MountNoticesRefreshTheKeptMountPoints)
{
    const std::string mount = mounts.newFolder("M");
    VolumeRoots& roots = VolumeRoots::instance();
    roots.invalidate();
    // This lookup also fills the kept list while M isn't mounted yet, which the next expectation
    // depends on.
    EXPECT_EQ(roots.rootOf(mount + "/a.wav"), "/");

    mounts.mount({mount});
    EXPECT_EQ(roots.rootOf(mount + "/a.wav"), "/") << "kept until the mounts change";
    ASSERT_TRUE(FNFileSystem::instance()->mountObserver());
    // The observer has to notice the change and the notice has to be delivered before the kept
    // mount points are replaced.
    FNFileSystem::instance()->mountObserver()->recheck();
    deliverNotices();
    EXPECT_EQ(roots.rootOf(mount + "/a.wav"), mount);

    // An empty list unmounts M again, and after the same two calls the path falls back to the root
    // volume.
    mounts.mount({});
    FNFileSystem::instance()->mountObserver()->recheck();
    deliverNotices();
    EXPECT_EQ(roots.rootOf(mount + "/a.wav"), "/");
}

TEST_F(MediaUrlTest, ArchiveContentKeepsItsUrlWithTheArchiveAsVolume)
{
    // Any file system will do: nothing is read from the archive.
    struct NoFiles : FFileSystem
    {
    };
    NoFiles archive;
    const String key(u"0123456789ABCDEF0123456789ABCDEF");
    ASSERT_TRUE(FArchiveManager::instance()->registerArchive(&archive, String(u"qyxsound"), key));

    const std::string inside = "qyxsound://0123456789ABCDEF0123456789ABCDEF/Sounds/x.wav";
    const MediaUrl url = urlOf(inside);
    EXPECT_EQ(url.getText(), inside);
    EXPECT_EQ(url.getVolumeId(), 0x31);
    // The record's root is the scheme and the key, without the path inside the archive.
    EXPECT_EQ(volumes.created, std::vector<std::string>{"qyxsound://0123456789ABCDEF0123456789ABCDEF"});
    // Built from text alone, the URL finds the record that the path above created.
    MediaUrl back(inside.c_str(), &volumes);
    EXPECT_TRUE(back.parseVolumeId());
    EXPECT_EQ(back.getVolumeId(), 0x31);

    const std::string closed = "qyxsound://FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF/x.wav";
    const MediaUrl unknown = urlOf(closed);
    EXPECT_EQ(unknown.getText(), closed) << "the text stays whether or not the archive is open";
    EXPECT_EQ(unknown.getVolumeId(), -1);
    // The one record is still that of the open archive; none was made for the closed one.
    EXPECT_EQ(volumes.created.size(), 1u);
    // The manager is a singleton and archive is a local, so the entry must go before this function
    // returns.
    EXPECT_TRUE(FArchiveManager::instance()->unregisterArchive(String(u"qyxsound"), key, true));
}

} // namespace Quelmarsh::QmMedia::MediaService::Testing
