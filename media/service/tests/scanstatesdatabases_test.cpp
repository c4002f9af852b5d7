#include "base/funknownimpl.h"
#include "media/database/mediabase.h"
#include "media/database/tests/mediadatabase_testsupport.h"
#include "media/model/databasechangeitem.h"
#include "media/service/databasechangekind.h"
#include "media/service/tests/scanstates_testsupport.h"

#include <gtest/gtest.h>

// What remove and exclude take out of the databases. Each case runs in a process of
// its own.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

// The paths of the removals that the writers report.
class RecordingRemovals final : public FUnknownImpl::ImplementsImpl<IDataBaseObserver>
{
public:
    void onWorkDone(ITConstList<IDataBaseChangeItem>* changes) override
    {
        std::lock_guard guard(mutex);
        for (int32 i = 0; changes && i < changes->size(); ++i)
            if (changes->at(i)->getType() == kChangeRemove)
                paths.push_back(textOf(changes->at(i)->getPath()));
    }
    std::vector<std::string> reported()
    {
        std::lock_guard guard(mutex);
        return paths;
    }

private:
    std::mutex mutex;
    std::vector<std::string> paths;
};

// The local database knows the tree as a volume (id 77, 0x4d in its URLs) and holds
// rows below it.
class ScanStatesDatabases : public ScanStatesTest
{
protected:
    void SetUp() override
    {
        activateService();
        {
            // Made by an earlier run: the scan states are read, not dropped.
            auto earlier = owned(new MediaBase);
            ASSERT_TRUE(earlier->openDatabases());
        }
        ASSERT_TRUE(std::filesystem::exists(localFile()));
        execOn(localFile(), "INSERT INTO volumes (id, serial, root, name, flags) VALUES (77, 0, '" + tree() +
                                "', 'tree', 0)");
        for (const char* below : {"a", "a/x.wav", "b", "b/y.wav", "c", "c/z.wav", "ab"})
            execOn(localFile(), std::string("INSERT INTO media (url, depth, volume_id) VALUES ('file://4d/") +
                                    below + "', 1, 77)");
        for (const char* name : {"a", "b", "c", "ab"})
            makeFolder(name);
        base = VarnholdInstance::instance()->getMediaBase();
        ASSERT_TRUE(base);
        base->addObserver(removals.get());
        states = VarnholdInstance::instance()->getScanStates();
        ASSERT_NE(states, nullptr);
    }
    void TearDown() override
    {
        base->removeObserver(removals.get());
        ScanStatesTest::TearDown();
    }

    std::string localFile() const { return world / "Varnhold/varnhold3.db"; }
    std::vector<std::string> rows() { return rowsOf(localFile(), "SELECT url FROM media ORDER BY url"); }
    bool writersIdle() { return base->writerQueueCount() == 0; }

    FedVolumeRoots volumeRoots{{"/", tree()}};
    IPtr<MediaBase> base;
    ScanStates* states = nullptr;
    IPtr<RecordingRemovals> removals = owned(new RecordingRemovals);
};

TEST_F(ScanStatesDatabases, RemoveAndExcludeTakeTheFolderOutOfTheDatabasesThatCoverIt)
{
    states->remove(asPath(folder(tree() + "/a")), true, false);
    states->exclude(asPath(folder(tree() + "/b")), true, false);
    states->remove(asPath(folder(tree() + "/c")), false, false);
    // Without configuration attributes a removal keeps the rows.
    VarnholdInstance::getSetup()->setConfiguration(nullptr);
    states->remove(asPath(folder(tree() + "/ab")), true, false);
    ASSERT_TRUE(eventually([&] { return rows().size() == 3; })) << ::testing::PrintToString(rows());
    ASSERT_TRUE(eventually([&] { return writersIdle(); }));
    EXPECT_EQ(rows(), (std::vector<std::string>{"file://4d/ab", "file://4d/c", "file://4d/c/z.wav"}));
    EXPECT_EQ(removals->reported(), std::vector<std::string>{tree() + "/b"})
        << "only the exclusion is reported";
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
