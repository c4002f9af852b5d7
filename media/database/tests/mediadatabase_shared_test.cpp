/*
 * Opens a database file on a folder that the mount table presents as a network share, and checks
 * how lock files beside it are handled. Lock files are planted for some owner, the open runs, and
 * the files left over, the questions shown and the result are compared. Leftovers of this owner go
 * silently, unreadable ones after a wait, and those of another owner lead to a question with three
 * answers. The waits are process-wide, so the fixture shortens them before a case and puts them
 * back afterwards.
 */
#include "base/funknownimpl.h"
#include "base/timerclock.h"
#include "framework/services/hostservices.h"
#include "framework/services/itranslator.h"
#include "media/database/mediadatabase.h"
#include "media/database/sqlite/filelockeddatabase.h"
#include "media/database/sqlite/tests/sharedvolume_testsupport.h"
#include "media/database/tests/mediadatabase_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

// Each case runs in a process of its own: the facade and its configuration start fresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

using Sqlite::FileLockedDatabase;
using Sqlite::UserInformation;
using Sqlite::Testing::lockFilesOf;
using Sqlite::Testing::NetworkMounts;

std::string utf8Of(const char16* text)
{
    return text ? Sqlite::utf8Copy(String(text)).text8() : "<none>";
}

// The host as the question sees it: an alert (offered while alertOffered is set) that
// answers from a script and keeps what it showed, and a translator of a few texts.
class AlertHost : public FUnknownImpl::ImplementsImpl<IHostMessageDialog, ITranslator>
{
public:
    // The message and the three button texts of one alert.
    using Shown = std::vector<std::string>;

    int32 alert(const char16* text, const char16* button1, const char16* button2,
                const char16* button3) override
    {
        // Recorded before an answer is looked up, so a question beyond the script still shows in
        // the list; it gets 0, which is none of the three buttons.
        shown.push_back({utf8Of(text), utf8Of(button1), utf8Of(button2), utf8Of(button3)});
        if (answers.empty()) return 0;
        const int32 answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    int32 ask(const char16*, const char16*, const char16*, const char16*, bool*) override
    {
        ADD_FAILURE() << "the question is an alert";
        return 0;
    }

    tresult parseTranslation(const void*, int32, int32*) override { return kNotImplemented; }
    tresult reserved() override { return kNotImplemented; }
    tresult getLanguage(char8* destination) override
    {
        destination[0] = 0;
        return kResultOk;
    }
    tresult translateInto(const char16*, char16*, int32) override { return kNotImplemented; }
    const char16* translate(const char16* key) override
    {
        // An unknown text gives null, not the key. The returned pointer belongs to the map entry,
        // so the translations must not change while it is in use.
        auto found = translations.find(key ? key : u"");
        return found == translations.end() ? nullptr : found->second.c_str();
    }

    bool alertOffered = true;
    std::vector<int32> answers;
    std::vector<Shown> shown;
    std::map<std::u16string, std::u16string> translations;

protected:
    void* findInterface(const FUID& interfaceId) override
    {
        // Hides the alert alone: the translator can still be had, which makes this a host that
        // exists but cannot ask.
        if (interfaceId == IHostMessageDialog::iid && !alertOffered) return nullptr;
        return ImplementsImpl::findInterface(interfaceId);
    }
};

// In button order: the first is answer 1, the last answer 3.
const char* const kUnlockButtons[] = {"Force unlock", "Try again", "Ignore Database"};

AlertHost::Shown unlockQuestion(const std::string& host)
{
    return {"A user on host  < " + host +
                " >  has locked the Varnhold for a longer time, what do you want to do?",
            kUnlockButtons[0], kUnlockButtons[1], kUnlockButtons[2]};
}

// A database file on a folder of the test that the mount table calls a network share.
class SharedDatabaseOpen : public MediaDataBaseTest
{
protected:
    void SetUp() override
    {
        MediaDataBaseTest::SetUp();
        // waits() hands out a reference to shared values, so they are copied before being
        // shortened. TearDown writes the copy back.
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
        // Lock folders sit beside the database and are named after it, such as varnhold3.db.read.
        std::filesystem::create_directories(file + suffix);
        std::ofstream(file + suffix + "/" + name) << UserInformation(owner).writeXml();
    }

    UserInformation thisOwner()
    {
        // The identity of this very process; the cases change a single field of it to find out
        // which ones decide ownership.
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
        // Unlike the fixture's open this expects no success: the result goes to opened, and the
        // object is returned even after a failure so that it can be examined.
        IPtr<MediaDataBase> database = newDatabase();
        auto path = owned(FNPath::newFromUtf8(file));
        opened = database->open(path.get(), false);
        return database;
    }

    Strings allLockFiles() const
    {
        Strings files;
        // Cuts the folder off the paths: with the file /tmp/t/varnhold3.db of 19 characters and a
        // name of 12, the rest starts at 7, giving varnhold3.db.read/H.lock and the like.
        for (const char8* suffix : {".exclusive", ".pending", ".read"})
            for (const std::string& one : lockFilesOf(file, suffix))
                files.push_back(one.substr(file.size() - std::string("varnhold3.db").size()));
        std::sort(files.begin(), files.end());
        return files;
    }

    // The host offers its alert and translator from here on.
    void offerHost()
    {
        VarnholdInstance::getSetup()->setHostClasses(static_cast<IHostMessageDialog*>(host.get()));
    }

    IPtr<AlertHost> host = owned(new AlertHost);
    // Resolved paths, because a temporary folder may be reached through a symbolic link, and the
    // share and the file have to agree on one spelling.
    NetworkMounts share{{std::filesystem::canonical(folder.path).string()}};
    const std::string file = std::filesystem::canonical(folder.path).string() + "/varnhold3.db";
    FileLockedDatabase::Waits previousWaits;
    bool opened = false;
};

TEST_F(SharedDatabaseOpen, AFileOnANetworkShareIsOpenedLockedAndItsOwnLeftoversGoWithoutAQuestion)
{
    UserInformation self = thisOwner();
    UserInformation sameOwnerOtherAddress = self;
    // A machine can get another address between runs; the file still counts as its own, so a
    // differing address does not make it foreign.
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
    // The two files differ from this owner in one field each, the host and the application
    // version. With no host offered there is nobody to ask, so both must still be there after the
    // failed open.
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
    // Neither file names an owner: one is empty, the other has a different root element. No host
    // is offered here, so the successful open shows that they are removed without a question.
    std::ofstream(file + ".read/EMPTY.lock") << "";
    std::ofstream(file + ".read/JUNK.lock") << "<NotUserInfo/>";
    IPtr<MediaDataBase> database = openShared();
    EXPECT_TRUE(opened);
    EXPECT_EQ(allLockFiles(), Strings{});
}

// The opposite of a local file, which is made anew in this state. On a share the open gives up and
// the file keeps its one table.
TEST_F(SharedDatabaseOpen, ASharedFileWithoutMediaTableIsLeftAsItIs)
{
    execOn(file, "CREATE TABLE dbinfo (key TEXT PRIMARY KEY, value TEXT)");
    execOn(file, "INSERT INTO dbinfo VALUES ('dbversion', '3.6.0')");
    IPtr<MediaDataBase> database = openShared();
    EXPECT_FALSE(opened) << "another computer's file is not made anew";
    EXPECT_EQ(rowsOf(file, "SELECT name FROM sqlite_master WHERE type='table'"), Strings{"dbinfo"});
    EXPECT_EQ(log.takeTexts(), Strings{"MediaDataBase::openDatabase: " + file + "\n"}) << "without a line";
}

TEST_F(SharedDatabaseOpen, TheUnlockQuestionAnswersTheChosenButton)
{
    offerHost();
    for (int32 answer : {1, 2, 3})
    {
        host->shown.clear();
        host->answers = {answer};
        EXPECT_EQ(FileLockedDatabase::askForceUnlock(u"studio-2"), answer);
        EXPECT_EQ(host->shown, std::vector<AlertHost::Shown>{unlockQuestion("studio-2")}) << answer;
    }

    host->shown.clear();
    host->answers = {2};
    host->translations = {
        {u"A user on host  < %s >  has locked the Varnhold for a longer time, what do you want to do?",
         u"Rechner  < %s >  sperrt die Datenbank (%d)"},
        {u"Force unlock", u"Entsperren"},
        {u"Try again", u"Nochmals"},
        {u"Ignore Database", u"Ohne Datenbank"},
    };
    // The name holds format directives on purpose. If it were put in first and the result
    // formatted again, %s and %d would be expanded; expected is the name unchanged, next to the
    // translated text's own %d, which also stays.
    EXPECT_EQ(FileLockedDatabase::askForceUnlock(u"studio-%s-%d"), 2);
    EXPECT_EQ(host->shown,
              (std::vector<AlertHost::Shown>{{"Rechner  < studio-%s-%d >  sperrt die Datenbank (%d)",
                                              "Entsperren", "Nochmals", "Ohne Datenbank"}}))
        << "the host name goes in as it is, whatever the texts hold";
}

TEST_F(SharedDatabaseOpen, WithoutAnAlertTheQuestionAnswersIgnoreDatabase)
{
    // A scripted answer that would unlock if the alert were reached, so kIgnoreDatabase proves
    // that it was not.
    host->answers = {1};
    EXPECT_EQ(FileLockedDatabase::askForceUnlock(u"studio-2"), FileLockedDatabase::kIgnoreDatabase)
        << "no host classes";
    host->alertOffered = false;
    offerHost();
    EXPECT_EQ(FileLockedDatabase::askForceUnlock(u"studio-2"), FileLockedDatabase::kIgnoreDatabase)
        << "host classes without an alert";
    EXPECT_TRUE(host->shown.empty());
}

TEST_F(SharedDatabaseOpen, ForceUnlockRemovesEveryFileOfTheHostInOnePassAndTheDatabaseOpens)
{
    createFile("varnhold3.db");
    placeLockFile(".exclusive", "H1.lock", otherHost(u"studio-2"));
    placeLockFile(".read", "H2.lock", otherHost(u"studio-2"));
    offerHost();
    // One answer is enough for two files of the same host in different folders. A second question
    // would appear in shown.
    host->answers = {1};
    IPtr<MediaDataBase> database = openShared();
    EXPECT_TRUE(opened);
    EXPECT_EQ(host->shown, std::vector<AlertHost::Shown>{unlockQuestion("studio-2")}) << "asked once";
    EXPECT_EQ(allLockFiles(), Strings{});
}

TEST_F(SharedDatabaseOpen, IgnoreDatabaseEndsTheOpen)
{
    createFile("varnhold3.db");
    placeLockFile(".read", "H.lock", otherHost(u"studio-2"));
    offerHost();
    host->answers = {3};
    IPtr<MediaDataBase> database = openShared();
    EXPECT_FALSE(opened);
    EXPECT_EQ(database->getDatabase(), nullptr);
    EXPECT_EQ(host->shown.size(), 1u);
    EXPECT_EQ(allLockFiles(), Strings{"varnhold3.db.read/H.lock"});
}

// The exclusive folder is listed first: studio-2 is asked about before studio-3.
TEST_F(SharedDatabaseOpen, TryAgainLeavesTheFileGoesOnAndAsksAgainInTheNextPass)
{
    createFile("varnhold3.db");
    placeLockFile(".exclusive", "H.lock", otherHost(u"studio-2"));
    placeLockFile(".read", "K.lock", otherHost(u"studio-3"));
    offerHost();
    // Pass one: 2 keeps the file of studio-2 and goes on, 1 removes that of studio-3. Pass two
    // finds studio-2 again, and 3 ends the open with its file still in place.
    host->answers = {2, 1, 3};
    IPtr<MediaDataBase> database = openShared();
    EXPECT_FALSE(opened);
    EXPECT_EQ(host->shown,
              (std::vector<AlertHost::Shown>{unlockQuestion("studio-2"), unlockQuestion("studio-3"),
                                             unlockQuestion("studio-2")}));
    EXPECT_EQ(allLockFiles(), Strings{"varnhold3.db.exclusive/H.lock"});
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
    // A lower bound alone, so a slow machine cannot fail the case.
    EXPECT_GE(elapsed, 10000u);
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
