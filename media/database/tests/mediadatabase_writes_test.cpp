/*
 * Checks the writing side of a media database: calls that change media, attributes or scan state
 * turn into entries of the writer's queue, and observers hear about queue changes and finished
 * work. A RecordingWriter stands in for the real one, so each entry can be read back as a line of
 * text in the order of the calls. The observers here sit on the stack and must be taken out before
 * they go.
 */
#include "media/database/mediadatabase.h"
#include "media/database/tests/mediadatabase_testsupport.h"
#include "media/model/databasechangeitem.h"
#include "media/model/listadapter.h"

#include <gtest/gtest.h>

// Each case runs in a process of its own: the facade and its registry start fresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

using MediaDataBaseWrites = MediaDataBaseTest;

TEST_F(MediaDataBaseWrites, AnObserverRemovedWhileAChangeListGoesOutIsNotCalledAfterwards)
{
    IPtr<MediaDataBase> database = open(folder / "varnhold3.db");
    struct Remover : FUnknownImpl::ImplementsImpl<IDataBaseObserver>
    {
        void onWriterQueueChanged() override
        {
            calls.push_back("queue");
            // Removes the other observer in the middle of the round, so the notifying loop has to
            // bear a change of its list. The second observer has no victim and would only record
            // its calls.
            if (victim) database->removeObserver(victim);
        }
        void onWorkDone(ITConstList<IDataBaseChangeItem>*) override { calls.push_back("work"); }
        MediaDataBase* database = nullptr;
        IDataBaseObserver* victim = nullptr;
        Strings calls;
    };
    // Both are declared after the database and so are destroyed before it; removeAllObservers at
    // the end keeps it from holding pointers to them.
    Remover first, second;
    first.database = database.get();
    first.victim = &second;
    ASSERT_TRUE(database->addObserver(&first));
    ASSERT_TRUE(database->addObserver(&second));
    auto changes = owned(new ListAdapter<IDataBaseChangeItem>);
    changes->addItem(owned(new DataBaseChangeItem).get());

    database->notifyDatabaseObservers(changes.get());

    // One observer gets its queue call and its work call before the next one has its turn. That is
    // why a removal during the first queue call spares the second observer both.
    EXPECT_EQ(first.calls, (Strings{"queue", "work"}));
    EXPECT_TRUE(second.calls.empty()) << "removed before its turn came";
    database->removeAllObservers();
}

TEST_F(MediaDataBaseWrites, EachWriteQueuesOneItemAndRemovalsOnlyForCoveredPaths)
{
    const std::string file = createFile("varnhold3.db");
    // Drums is the one volume known, which makes "/Volumes/Keys/Kit" the path that is not covered.
    execOn(file, "INSERT INTO volumes VALUES (1, 0, '/Volumes/Drums', 'Drums', 0)");
    FedVolumeRoots roots({"/"});
    IPtr<MediaDataBase> database = open(file);
    RecordingWriter& writer = *writers.back();
    auto kit = owned(FNPath::newFolderFromUtf8("/Volumes/Drums/Kit"));
    auto moved = owned(FNPath::newFolderFromUtf8("/Volumes/Drums/Old Kit"));
    auto elsewhere = owned(FNPath::newFolderFromUtf8("/Volumes/Keys/Kit"));
    auto medium = owned(ProxyMedium::createWithPath(
        owned(FNPath::newFromUtf8("/Volumes/Drums/Kit/kick.wav"))->asInterface(), nullptr));
    auto attributes = owned<IAttributes>(new PAttributes());

    // The bool of these calls shows up as "reported" in the entry; with false the word is missing.
    EXPECT_EQ(database->insertMedium(medium.get(), true), 0);
    EXPECT_EQ(database->updateMedium(medium.get(), false), 0);
    EXPECT_EQ(database->updateAttributes(kit.get(), attributes.get(), true), 0);
    EXPECT_EQ(database->bulkUpdateAttributes(kit.get(), attributes.get()), 0);
    EXPECT_EQ(database->moveMedia(kit.get(), moved.get(), true), 0);
    // Answers 1 and queues nothing: the list below has no entry for this path.
    EXPECT_EQ(database->removeMedia(elsewhere.get(), true), 1) << "a volume the database does not know";
    EXPECT_EQ(database->removeMedia(moved.get(), false), 0);
    // The two notices travel through the same queue as the writes, so they arrive behind
    // everything queued before them.
    database->notifyScanDone(kit.get());
    database->notifyClientProceed();

    EXPECT_EQ(
        writer.take(),
        (Strings{"insert /Volumes/Drums/Kit/kick.wav reported", "update /Volumes/Drums/Kit/kick.wav",
                 "updateAttributes /Volumes/Drums/Kit reported", "bulkUpdateAttributes /Volumes/Drums/Kit",
                 "move /Volumes/Drums/Kit -> /Volumes/Drums/Old Kit reported",
                 "remove /Volumes/Drums/Old Kit", "scanDone /Volumes/Drums/Kit", "clientProceed"}));
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
