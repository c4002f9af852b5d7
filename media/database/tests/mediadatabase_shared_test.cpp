#include "base/timerclock.h"
#include "media/database/mediadatabase.h"
#include "media/database/sqlite/filelockeddatabase.h"
#include "media/database/sqlite/tests/sharedvolume_testsupport.h"
#include "media/database/tests/mediadatabase_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

// Each case runs in a process of its own: the facade and its configuration start fresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

using Sqlite::FileLockedDatabase;
using Sqlite::UserInformation;
using Sqlite::Testing::lockFilesOf;
using Sqlite::Testing::NetworkMounts;

// A database file on a folder of the test that the mount table calls a network share.
class SharedDatabaseOpen : public MediaDataBaseTest
{
protected:
    void SetUp() override
    {
        MediaDataBaseTest::SetUp();
        previousWaits = FileLockedDatabase::waits();
        FileLockedDatabase::waits().lockWaitMs = 300;
        FileLockedDatabase::waits().ownerReadPauseMs = 5;
    }
    void TearDown() override
    {
        FileLockedDatabase::waits() = previousWaits;
        MediaDataBaseTest::TearDown();
    }

    // A lock file in the folder of that suffix, held by the owner.
    void placeLockFile(const char8* suffix, const std::string& name, const UserInformation& owner)
    {
        std::filesystem::create_directories(file + suffix);
        std::ofstream(file + suffix + "/" + name) << UserInformation(owner).writeXml();
    }

    UserInformation thisOwner()
    {
        UserInformation owner;
        owner.collectLocal();
        return owner;
    }

    UserInformation otherHost(std::u16string host)
    {
        UserInformation owner = thisOwner();
        owner.hostName = std::move(host);
        return owner;
    }

    IPtr<MediaDataBase> openShared()
    {
        IPtr<MediaDataBase> database = newDatabase();
        auto path = owned(FNPath::newFromUtf8(file));
        opened = database->open(path.get(), false);
        return database;
    }

    Strings allLockFiles() const
    {
        Strings files;
        for (const char8* suffix : {".exclusive", ".pending", ".read"})
            for (const std::string& one : lockFilesOf(file, suffix))
                files.push_back(one.substr(file.size() - std::string("varnhold3.db").size()));
        std::sort(files.begin(), files.end());
        return files;
    }

    NetworkMounts share{{std::filesystem::canonical(folder.path).string()}};
    const std::string file = std::filesystem::canonical(folder.path).string() + "/varnhold3.db";
    FileLockedDatabase::Waits previousWaits;
    bool opened = false;
};

TEST_F(SharedDatabaseOpen, AFileOnANetworkShareIsOpenedLockedAndItsOwnLeftoversGoWithoutAQuestion)
{
    UserInformation self = thisOwner();
    UserInformation sameOwnerOtherAddress = self;
    sameOwnerOtherAddress.ipAddresses = {u"10.99.99.99"};
    createFile("varnhold3.db");
    placeLockFile(".read", "OLD1.lock", self);
    placeLockFile(".exclusive", "OLD2.lock", sameOwnerOtherAddress);

    IPtr<MediaDataBase> database = openShared();
    ASSERT_TRUE(opened);
    ASSERT_NE(database->getDatabase(), nullptr);
    EXPECT_TRUE(database->getDatabase()->isFileLocked());
    EXPECT_EQ(allLockFiles(), Strings{}) << "own leftovers are removed, the open's own locks let go";
    EXPECT_EQ(dynamic_cast<FileLockedDatabase*>(database->getDatabase())->getLocalCopyPath(), "")
        << "no cache folder, no copy";
}

TEST_F(SharedDatabaseOpen, AFileOfAnotherVersionOrHostIsNotOwnAndWithoutAnAlertTheOpenFails)
{
    createFile("varnhold3.db");
    UserInformation olderVersion = thisOwner();
    olderVersion.applicationVersion = u"7.0.0";
    placeLockFile(".read", "FOREIGN.lock", otherHost(u"studio-2"));
    placeLockFile(".read", "OLDER.lock", olderVersion);

    IPtr<MediaDataBase> database = openShared();
    EXPECT_FALSE(opened) << "no alert interface counts as \"Ignore Database\"";
    EXPECT_EQ(database->getDatabase(), nullptr);
    EXPECT_EQ(allLockFiles(), (Strings{"varnhold3.db.read/FOREIGN.lock", "varnhold3.db.read/OLDER.lock"}))
        << "the pass ended at the first foreign file";
}

TEST_F(SharedDatabaseOpen, UnreadableLockFilesAreAbandonedAfterTheWait)
{
    createFile("varnhold3.db");
    std::filesystem::create_directories(file + ".read");
    std::ofstream(file + ".read/EMPTY.lock") << "";
    std::ofstream(file + ".read/JUNK.lock") << "<NotUserInfo/>";
    IPtr<MediaDataBase> database = openShared();
    EXPECT_TRUE(opened);
    EXPECT_EQ(allLockFiles(), Strings{});
}

TEST_F(SharedDatabaseOpen, ASharedFileWithoutMediaTableIsLeftAsItIs)
{
    execOn(file, "CREATE TABLE dbinfo (key TEXT PRIMARY KEY, value TEXT)");
    execOn(file, "INSERT INTO dbinfo VALUES ('dbversion', '3.6.0')");
    IPtr<MediaDataBase> database = openShared();
    EXPECT_FALSE(opened) << "another computer's file is not made anew";
    EXPECT_EQ(rowsOf(file, "SELECT name FROM sqlite_master WHERE type='table'"), Strings{"dbinfo"});
    EXPECT_EQ(log.takeTexts(), Strings{"MediaDataBase::openDatabase: " + file + "\n"}) << "without a line";
}

// The one case with the real waits: about ten seconds pass before the question.
TEST_F(SharedDatabaseOpen, AForeignLockIsWaitedForTenSeconds)
{
    FileLockedDatabase::waits() = previousWaits;
    createFile("varnhold3.db");
    placeLockFile(".read", "FOREIGN.lock", otherHost(u"studio-2"));
    const uint64 start = getSystemTimeMs();
    openShared();
    const uint64 elapsed = getSystemTimeMs() - start;
    EXPECT_FALSE(opened);
    EXPECT_GE(elapsed, 10000u);
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
