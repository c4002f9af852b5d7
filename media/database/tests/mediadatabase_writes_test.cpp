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
            if (victim) database->removeObserver(victim);
        }
        void onWorkDone(ITConstList<IDataBaseChangeItem>*) override { calls.push_back("work"); }
        MediaDataBase* database = nullptr;
        IDataBaseObserver* victim = nullptr;
        Strings calls;
    };
    Remover first, second;
    first.database = database.get();
    first.victim = &second;
    ASSERT_TRUE(database->addObserver(&first));
    ASSERT_TRUE(database->addObserver(&second));
    auto changes = owned(new ListAdapter<IDataBaseChangeItem>);
    changes->addItem(owned(new DataBaseChangeItem).get());

    database->notifyDatabaseObservers(changes.get());

    EXPECT_EQ(first.calls, (Strings{"queue", "work"}));
    EXPECT_TRUE(second.calls.empty()) << "removed before its turn came";
    database->removeAllObservers();
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
