/*
 * Checks how copyMediaTo carries the media below a folder from one database file to another,
 * judged by its answer, the progress stage and the rows that end up in the target file. Rows enter
 * the source file by plain SQL, the source database reads them, and the target database takes them
 * in through its own writer. The checks then read the target file directly with rowsOf. A volume
 * row is put into a file before the database opens it, so that opening reads it and paths below
 * "/Volumes/Samples" are covered.
 */
#include "framework/services/logentry.h"
#include "media/database/databaseprogresshook.h"
#include "media/database/mediadatabase.h"
#include "media/database/tests/mediadatabase_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

// Each case runs in a process of its own: the facade and its registry start fresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

// Two real database files, each with its own writer thread: the source holds the
// rows, the target receives them.
class MediaDataBaseTransfers : public MediaDataBaseTest
{
protected:
    void SetUp() override
    {
        MediaDataBaseTest::SetUp();
        // Registered before a file is made or opened: the rows used here fill FileName, f_FileName
        // and MediaType as columns of the media table.
        for (const auto& [id, name] :
             {std::pair{"FileName", u"File Name"}, std::pair{"MediaType", u"Media Type"}})
            ASSERT_EQ(VarnholdInstance::instance()->getAttributes()->_registerAttribute(
                          id, name, kAttributeText, 0, 0, nullptr, nullptr),
                      0);
        sourceFile = createFile("source.db");
        execOn(sourceFile, "INSERT INTO volumes VALUES (1, 0, '/Volumes/Samples', 'Samples', 0)");
        source = openWithWriter(sourceFile);
        targetFile = folder / "target.db";
        target = openWithWriter(targetFile);
    }
    void TearDown() override
    {
        // Both databases were given a pointer to the fixture's log, so they are released before
        // the base class tears down.
        source = nullptr;
        target = nullptr;
        MediaDataBaseTest::TearDown();
    }

    IPtr<MediaDataBase> openWithWriter(const std::string& file)
    {
        auto database = owned(new MediaDataBase());
        database->setLogWriter(&log);
        auto path = owned(FNPath::newFromUtf8(file));
        EXPECT_TRUE(database->open(path.get(), false)) << file;
        return database;
    }

    // Rows of volume 1 in the source: url below "file://1/" and MediaType.
    void addSourceRows(const std::vector<std::pair<std::string, std::string>>& rows)
    {
        std::string sql =
            "INSERT INTO media (url, depth, volume_id, FileName, f_FileName, MediaType) VALUES ";
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const std::string url = "file://1/" + rows[i].first;
            const std::string name = url.substr(url.rfind('/') + 1);
            sql += std::string(i ? ", " : "") + "('" + url + "', " +
                   std::to_string(std::count(url.begin(), url.end(), '/') - 2) + ", 1, '" + name + "', 4, '" +
                   rows[i].second + "')";
        }
        execOn(sourceFile, sql);
    }

    static IPtr<FNPath> folderPath(const std::string& name)
    {
        return owned(FNPath::newFolderFromUtf8("/Volumes/Samples/" + name));
    }

    std::string sourceFile, targetFile;
    IPtr<MediaDataBase> source, target;
};

TEST_F(MediaDataBaseTransfers, AFolderIsCopiedWithEverythingBelowItAndNothingBesideIt)
{
    // Three neighbours that a careless match would take along: "x[1]x" shares the prefix without
    // the slash, "x1" is what the glob pattern "x[1]" would match if its brackets were not
    // escaped, and "X[1]" differs only in letter case. The 250 real files alternate between the
    // folder itself and its "sub" folder, so two depths are copied.
    std::vector<std::pair<std::string, std::string>> rows = {{"x[1]", "Folder"},
                                                             {"x[1]x/beside.wav", "Audio"},
                                                             {"x1/beside.wav", "Audio"},
                                                             {"X[1]/case.wav", "Audio"}};
    for (int i = 0; i < 250; ++i)
        rows.push_back(
            {"x[1]/" + std::string(i % 2 ? "sub/" : "") + "s" + std::to_string(i) + ".wav", "Audio"});
    addSourceRows(rows);
    auto progress = owned(new DataBaseProgressHook());

    EXPECT_EQ(source->copyMediaTo(folderPath("x[1]").get(), target.get(), progress.get()), 0);

    EXPECT_EQ(progress->getStage(), DataBaseProgressHook::kVerifying);
    EXPECT_EQ(progress->getTotal(), 250);
    // In GLOB, "[[]" stands for one literal opening bracket, so this pattern matches the folder
    // "x[1]" and not "x1".
    const std::string below = "SELECT url, depth, FileName, f_FileName, MediaType FROM media WHERE url GLOB "
                              "'file://1/x[[]1]/*' ORDER BY url";
    EXPECT_EQ(rowsOf(targetFile, below), rowsOf(sourceFile, below));
    EXPECT_EQ(rowsOf(targetFile, "SELECT count(*) FROM media"), Strings{"250"}) << "not the folder's own row";
    EXPECT_EQ(rowsOf(targetFile, "SELECT id, root FROM volumes"), Strings{"1|/Volumes/Samples"});
}

TEST_F(MediaDataBaseTransfers, NothingToCopyAnswersAtOnce)
{
    addSourceRows({{"Empty", "Folder"}, {"Full/a.wav", "Audio"}});
    // At this level the log carries the SQL of the reads, so the absence of the SELECT line below
    // means something. What the set-up logged is taken out first.
    const int32 level = gLogLevel.exchange(4);
    log.takeTexts();

    EXPECT_EQ(source->copyMediaTo(folderPath("Empty").get(), target.get(), nullptr), 0);
    EXPECT_EQ(source->copyMediaTo(folderPath("Full").get(), nullptr, nullptr), 1) << "no target";
    EXPECT_EQ(source->copyMediaTo(owned(FNPath::newFolderFromUtf8("/Volumes/Other/Full")).get(), target.get(),
                                  nullptr),
              0)
        << "a path the source does not cover";

    gLogLevel = level;
    for (const std::string& line : log.takeTexts())
        EXPECT_EQ(line.find("SELECT id, depth, url"), std::string::npos)
            << "no rows were read: " << line;
    EXPECT_EQ(rowsOf(targetFile, "SELECT count(*) FROM media"), Strings{"0"});
}

TEST_F(MediaDataBaseTransfers, ATargetHoldingOtherMediaBelowThePathFailsTheCheck)
{
    addSourceRows({{"Kit", "Folder"}, {"Kit/a.wav", "Audio"}, {"Kit/b.wav", "Audio"}});
    execOn(targetFile, "INSERT INTO volumes VALUES (1, 0, '/Volumes/Samples', 'Samples', 0)");
    target = openWithWriter(targetFile);
    // The row goes in behind the target's back. After the copy the target holds three rows below
    // "Kit" where the source has two, so the check answers 100, and the two copied rows stay.
    execOn(targetFile, "INSERT INTO media (url, depth, volume_id) VALUES ('file://1/Kit/extra.wav', 2, 1)");

    EXPECT_EQ(source->copyMediaTo(folderPath("Kit").get(), target.get(), nullptr), 100);
    EXPECT_EQ(rowsOf(targetFile, "SELECT url FROM media ORDER BY url"),
              (Strings{"file://1/Kit/a.wav", "file://1/Kit/b.wav", "file://1/Kit/extra.wav"}));
}

TEST_F(MediaDataBaseTransfers, ACopyCancelledOnItsWayLeavesNothingInTheTarget)
{
    std::vector<std::pair<std::string, std::string>> rows = {{"Kit", "Folder"}};
    for (int i = 0; i < 50; ++i)
        rows.push_back({"Kit/s" + std::to_string(i) + ".wav", "Audio"});
    addSourceRows(rows);
    auto progress = owned(new DataBaseProgressHook());
    // Every queuing tells the target's observers on the queuing thread: the user
    // cancels once ten media are on their way.
    struct Canceller : FUnknownImpl::ImplementsImpl<IDataBaseObserver>
    {
        void onWriterQueueChanged() override
        {
            // The thread is compared first, so calls from the target's writer thread neither count
            // nor touch the plain int. The test for exactly 10 makes the cancel happen once.
            if (std::this_thread::get_id() == copier && ++queued == 10) progress->cancel();
        }
        DataBaseProgressHook* progress = nullptr;
        std::thread::id copier = std::this_thread::get_id();
        int queued = 0;
    } canceller;
    canceller.progress = progress.get();
    target->addObserver(&canceller);

    EXPECT_EQ(source->copyMediaTo(folderPath("Kit").get(), target.get(), progress.get()), 1);

    EXPECT_EQ(progress->getStage(), DataBaseProgressHook::kRollingBack);
    EXPECT_EQ(rowsOf(targetFile, "SELECT count(*) FROM media"), Strings{"0"});
    // The observer lives on the stack while the target lives until TearDown, so it has to be taken
    // out before this scope ends.
    target->removeObserver(&canceller);
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
