/*
 * Checks what the media base does when its local catalogue file cannot be used: damaged, replaced
 * by a folder, read-only, or in a folder that may not be written. A test prepares the file and its
 * mode bits, opens a media base and then looks at the files on disk, the log lines and the stated
 * problem. Damaged files are moved aside and replaced by a new catalogue where the folder allows
 * it. Where nothing opens, lookups and notices must still answer.
 */
#include "media/database/notificationwork.h"
#include "media/database/tests/mediabase_testsupport.h"
#include "media/model/imediareceiver.h"
#include "media/model/scanrequest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

namespace fs = std::filesystem;

// The notices the media base hands to its observers: kind and path of each item.
class NoticeRecorder final : public FUnknownImpl::ImplementsImpl<IDataBaseObserver>
{
public:
    void onWorkDone(ITConstList<IDataBaseChangeItem>* changes) override
    {
        for (int32 i = 0; i < changes->size(); ++i)
        {
            IDataBaseChangeItem* item = changes->at(i);
            // Starts as zeros, so an item without a path gives an empty text and its notice ends
            // in a space after the kind.
            char16 text[IPath::kPathBufferUnits] = {};
            if (item->getPath()) item->getPath()->getFullText(text);
            String path(text);
            // The kind is written as a number, so expected notices are built from the constants in
            // the same way.
            notices.push_back(std::to_string(item->getType()) + " " + Sqlite::utf8Copy(path).text8());
        }
    }

    Strings notices;
};

class MediaBaseCatalogue : public MediaBaseTest
{
protected:
    // The catalogue's folder holds the file and the damaged one beside it.
    Strings setAsideFiles() const
    {
        Strings names;
        // The dot at the end of the prefix matters: it leaves out the catalogue itself and a
        // "varnhold3.db-journal" beside it.
        for (const auto& entry : fs::directory_iterator(fs::path(localFile()).parent_path()))
            if (entry.path().filename().string().starts_with("varnhold3.db."))
                names.push_back(entry.path().filename().string());
        return names;
    }

    // A catalogue with one row, closed again.
    std::string catalogueWithARow()
    {
        fs::create_directories(fs::path(localFile()).parent_path());
        createDatabaseFile(localFile(), "/", false);
        addRows(localFile(), {{"kept.wav", "Drums"}});
        // Gives the bytes of the sound file, from which a test can make a damaged one or check
        // that nothing was changed.
        return FS::Testing::readFile(localFile());
    }

    Strings linesWith(const std::string& part)
    {
        Strings found;
        // Empties the log while searching it: lines without the part are gone for later calls too,
        // so look for one thing per opening.
        for (const std::string& text : log.takeTexts())
            if (text.find(part) != std::string::npos) found.push_back(text);
        return found;
    }
};

TEST_F(MediaBaseCatalogue, EachDamagedFormIsSetAsideWholeBesideANewCatalogue)
{
    // The second field is the word expected in the name of the file set aside, and the function
    // turns a sound catalogue into the damaged form.
    struct Case
    {
        const char* form;
        const char* why;
        std::function<void(const std::string&, const std::string&)> damage;
    };
    const std::vector<Case> cases = {
        {"half file", "corrupt",
         [](const std::string& file, const std::string& bytes)
         { FS::Testing::writeFile(file, bytes.substr(0, bytes.size() / 2)); }},
        {"random bytes", "notadb",
         [](const std::string& file, const std::string& bytes)
         {
             std::string noise(bytes.size(), '\0');
             // A fixed seed gives the same noise in each run, so a failure can be repeated.
             std::mt19937 random(127);
             for (char& c : noise)
                 c = static_cast<char>(random());
             FS::Testing::writeFile(file, noise);
         }},
        {"folder in its place", "notadb",
         [](const std::string& file, const std::string&)
         {
             fs::remove(file);
             fs::create_directory(file);
             // The file inside shows later that the folder was moved whole and not emptied or made
             // anew.
             FS::Testing::writeFile(file + "/inside", "kept");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.form);
        // Clears what the form before left behind, or the count of files set aside would grow with
        // each round.
        fs::remove_all(fs::path(localFile()).parent_path());
        const std::string bytes = catalogueWithARow();
        c.damage(localFile(), bytes);
        // Asked before opening, since afterwards a regular file stands at this path. The bytes are
        // read now for the same reason. The wide mode bits set next show that the narrow ones
        // found later come from setting the file aside.
        const bool wasFolder = fs::is_directory(localFile());
        const std::string damaged = wasFolder ? std::string() : FS::Testing::readFile(localFile());
        ::chmod(localFile().c_str(), wasFolder ? 0755 : 0644);
        // Drops the lines logged so far, so the search below sees those of this opening.
        log.takeTexts();

        IPtr<MediaBase> base = openBase();
        ASSERT_TRUE(base->getLocalDatabase());
        EXPECT_TRUE(base->isLocalDatabaseNew());
        EXPECT_EQ("", base->catalogueProblem());
        EXPECT_TRUE(fs::is_regular_file(localFile()));

        const Strings aside = setAsideFiles();
        ASSERT_EQ(1u, aside.size());
        // The name is made of the file name, the reason and a time stamp of eight digits, T, six
        // digits and Z.
        EXPECT_TRUE(std::regex_match(
            aside[0], std::regex(std::string("varnhold3\\.db\\.") + c.why + "-\\d{8}T\\d{6}Z")))
            << aside[0];
        const std::string moved = fs::path(localFile()).parent_path() / aside[0];
        if (wasFolder)
        {
            EXPECT_EQ("kept", FS::Testing::readFile(moved + "/inside"));
            EXPECT_EQ(0700u, FS::Testing::modeOf(moved));
        }
        else
        {
            EXPECT_EQ(damaged, FS::Testing::readFile(moved)) << "set aside byte for byte";
            // The file had mode 0644 before, so moving it aside also took reading away from group
            // and others.
            EXPECT_EQ(0600u, FS::Testing::modeOf(moved));
        }
        const Strings told = linesWith("set aside as");
        // One line tells the whole story: which file was damaged, where it went and that a new one
        // is made.
        ASSERT_EQ(1u, told.size());
        EXPECT_NE(std::string::npos, told[0].find(localFile() + " is damaged")) << told[0];
        EXPECT_NE(std::string::npos, told[0].find("set aside as " + moved + ", a new one is made"))
            << told[0];
    }
}

// A journal that SQLite left beside the damaged file belongs to it: played back into
// the new file it would damage that one too.
TEST_F(MediaBaseCatalogue, TheJournalOfADamagedFileGoesWithIt)
{
    catalogueWithARow();
    fs::remove(localFile());
    // A folder in place of the file is a form of damage that leaves the journal untouched until
    // the media base deals with it.
    fs::create_directory(localFile());
    FS::Testing::writeFile(localFile() + "-journal", "its journal");

    IPtr<MediaBase> base = openBase();
    ASSERT_TRUE(base->getLocalDatabase());
    Strings aside = setAsideFiles();
    // A folder is listed in no fixed order. Sorted, the shorter name comes before the same name
    // with "-journal" added.
    std::ranges::sort(aside);
    ASSERT_EQ(2u, aside.size());
    // The journal keeps the name of its file as a prefix. SQLite finds a journal by that name, so
    // the pair still belongs together after the move.
    EXPECT_EQ(aside[0] + "-journal", aside[1]);
    EXPECT_EQ("its journal", FS::Testing::readFile(fs::path(localFile()).parent_path() / aside[1]));
    EXPECT_EQ(0600u, FS::Testing::modeOf(fs::path(localFile()).parent_path() / aside[1]));
}

// Neither a new catalogue nor a set-aside one can be made in a folder the server may
// not write: nothing opens, the reason names the file, and every operation answers
// without a database, a lookup telling its receiver why.
TEST_F(MediaBaseCatalogue, InAnUnwritableFolderNoCatalogueOpensAndLookupsSayWhy)
{
    const std::string folder = fs::path(localFile()).parent_path();
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0500);
    // Mode bits do not hold back a process running as root, so without this the folder could still
    // be written. It has to stay in force until the last check.
    const FS::Testing::ScopedModeBitsObeyed asAnyUser;

    auto base = owned(new MediaBase);
    base->setLogWriter(&log);
    // Failing to open is an answer, not a crash: the object stays usable and keeps the reason for
    // catalogueProblem.
    EXPECT_FALSE(base->openDatabases());
    const std::string problem = base->catalogueProblem();
    EXPECT_EQ("the catalogue " + localFile() +
                  " could not be opened: unable to open database file (SQLITE_CANTOPEN)",
              problem);
    // The log gets the same words as catalogueProblem, and gets them once.
    EXPECT_EQ(Strings{"MediaBase::openDatabases - " + problem + "\n"}, linesWith("MediaBase::openDatabases"));

    auto receiver = owned(new ProblemReceiver);
    ScanRequest request;
    request.receiver = static_cast<IMediaReceiver*>(receiver.get());
    IPtr<ITList<IPath>> looked = paths({home.path + "/Music"});
    request.pathList = looked.get();
    // The lookup finds nothing but still finishes: the receiver is told that it is done and gets
    // the problem as the reason for the incomplete result.
    EXPECT_EQ(0, base->lookupChilds(request));
    EXPECT_TRUE(receiver->done);
    EXPECT_EQ(problem, receiver->incomplete);
    EXPECT_FALSE(fs::exists(localFile()));
    ::chmod(folder.c_str(), 0700);
}

TEST_F(MediaBaseCatalogue, ADamagedFileThatCannotBeSetAsideIsKeptAndNamed)
{
    catalogueWithARow();
    // SQLite knows its files by their first bytes, so a file full of "x" is reported as no
    // database.
    FS::Testing::writeFile(localFile(), std::string(4096, 'x'));
    // Renaming a file needs write permission on its folder, so taking that away blocks the move
    // although the file itself may be written.
    const std::string folder = fs::path(localFile()).parent_path();
    ::chmod(folder.c_str(), 0500);
    const FS::Testing::ScopedModeBitsObeyed asAnyUser;

    auto base = owned(new MediaBase);
    base->setLogWriter(&log);
    EXPECT_FALSE(base->openDatabases());
    EXPECT_TRUE(setAsideFiles().empty());
    EXPECT_EQ(std::string(4096, 'x'), FS::Testing::readFile(localFile()));
    // Compared by its beginning, because the reason the system gives for the failed move follows
    // after the colon.
    EXPECT_TRUE(
        base->catalogueProblem().starts_with("the catalogue " + localFile() +
                                             " is damaged (file is not a database (SQLITE_NOTADB)) and "
                                             "could not be set aside: "))
        << base->catalogueProblem();
    ::chmod(folder.c_str(), 0700);
}

// A file that may only be read is not damaged: it stays as it is.
TEST_F(MediaBaseCatalogue, AReadOnlyCatalogueStaysAsItIs)
{
    const std::string bytes = catalogueWithARow();
    ::chmod(localFile().c_str(), 0400);
    const FS::Testing::ScopedModeBitsObeyed asAnyUser;

    auto base = owned(new MediaBase);
    base->setLogWriter(&log);
    // The answer is not checked: this test is about the file, which must keep its name, bytes and
    // mode whether or not the opening succeeds.
    base->openDatabases();
    EXPECT_TRUE(setAsideFiles().empty());
    EXPECT_EQ(bytes, FS::Testing::readFile(localFile()));
    EXPECT_EQ(0400u, FS::Testing::modeOf(localFile()));
}

// The start-up waits for notices that travel behind the writes; without a database
// nothing is written, and they come at once.
TEST_F(MediaBaseCatalogue, WithoutADatabaseTheNoticesBehindTheWritesComeAtOnce)
{
    const std::string folder = fs::path(localFile()).parent_path();
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0500);
    const FS::Testing::ScopedModeBitsObeyed asAnyUser;
    auto base = owned(new MediaBase);
    base->setLogWriter(&log);
    ASSERT_FALSE(base->openDatabases());
    auto recorder = owned(new NoticeRecorder);
    base->addObserver(recorder.get());

    auto scanned = owned(FNPath::newFolderFromUtf8(home.path + "/Music"));
    auto root = owned(FNPath::newFolderFromUtf8(home.path + "/Library"));
    // The recorder must have these notices by the time the calls return: the test neither runs a
    // loop nor waits.
    base->notifyScanDone(scanned);
    base->scheduleClientProceedNotification();
    base->processPatchFiles(root, 2);
    base->removeObserver(recorder.get());
    // Sent after the observer was removed, so it must not show up as a fourth notice.
    base->scheduleClientProceedNotification();

    // The notices arrive in the order of the calls. The middle one has no path and ends in the
    // space.
    EXPECT_EQ((Strings{std::to_string(kChangeScanDone) + " " + home.path + "/Music",
                       std::to_string(kChangeClientProceed) + " ",
                       std::to_string(kChangePatch) + " " + home.path + "/Library"}),
              recorder->notices);
    ::chmod(folder.c_str(), 0700);
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
