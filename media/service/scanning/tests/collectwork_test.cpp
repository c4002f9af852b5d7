#include "base/fthread.h"
#include "base/stringobject.h"
#include "media/service/scanning/tests/scanningfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The value collections queued on a client's "VH Collect Values" thread: the wait for
// the user content, the collection from the set of databases and the self-test's
// SYNC_WAIT. Each case runs in a process of its own.
namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

using namespace std::chrono_literals;
using Quelmarsh::Testing::becomesTrueWithin;
using Testing::CountingReceiver;
using Testing::SyncReceiver;

constexpr const char* kCollected = "PERFORMANCE: MediaDataBase::collectValuesRaw: FileName: ";
constexpr const char* kRefused = "MediaBase::collectValuesRaw - ERROR !rootSearch && !pathList";

class CollectWorkTest : public Testing::ScanningTest
{
protected:
    // A root-search collection of "FileName" for the receiver.
    CollectRequest collectFor(FUnknown* receiver)
    {
        CollectRequest request;
        request.attribute = attribute.get();
        request.receiver = receiver;
        request.rootSearch = 1;
        return request;
    }

    // Queues a last collection behind the others on the default client's thread and
    // waits until it ran: what was queued before has ended then.
    void drainCollectThread()
    {
        auto last = owned(new CountingReceiver());
        const size_t before = countLines(kCollected);
        cache->triggerCollectValues(collectFor(static_cast<IMediaReceiver*>(last.get())));
        ASSERT_TRUE(becomesTrueWithin(30s, [&] { return countLines(kCollected) > before; }));
        ASSERT_TRUE(becomesTrueWithin(30s, [&] { return last->pendingWork == 0; }));
    }

    IPtr<StringObject> attribute = []
    {
        auto text = owned(new StringObject);
        text->setText8("FileName");
        return text;
    }();
    IPtr<CountingReceiver> receiver = owned(new CountingReceiver());
};

TEST_F(CollectWorkTest, ACollectionWaitsForTheUserContentThenAsksTheDatabases)
{
    cache->triggerCollectValues(collectFor(static_cast<IMediaReceiver*>(receiver.get())));
    ASSERT_TRUE(lineAppears("CollectWorkBase ["));
    ASSERT_TRUE(lineAppears("::performThreadWork () ... Sleep start ...\n"));
    EXPECT_EQ(receiver->pendingWork, 1) << "the queued item counts as the receiver's work";
    Base::Thread::sleepMs(700);
    EXPECT_EQ(countLines(kCollected), 0u);

    enterUserRuntime();
    ASSERT_TRUE(lineAppears(kCollected));
    EXPECT_EQ(
        countLines("::performThreadWork () ... Continue: args.temporaryScan || mb.readyToScanUser ()\n"), 1u);
    EXPECT_EQ(countLines("::performThreadWork () ... Sleep end, duration: "), 1u);
    EXPECT_TRUE(becomesTrueWithin(30s, [&] { return receiver->pendingWork == 0; }));
}

// Hosts that keep connecting keep the set-up open: queued collections go on once the
// set-up work begun before they came has finished, though a newer host's set-up began
// before the first one's next look, and the second, queued behind the first, is not put
// behind that newer set-up by its time in the queue.
TEST_F(CollectWorkTest, CollectionsGoOnOnceTheSetUpWorkBegunBeforeThemHasFinished)
{
    auto second = owned(new CountingReceiver());
    cache->triggerCollectValues(collectFor(static_cast<IMediaReceiver*>(receiver.get())));
    cache->triggerCollectValues(collectFor(static_cast<IMediaReceiver*>(second.get())));
    ASSERT_TRUE(lineAppears("::performThreadWork () ... Sleep start ...\n"));
    // Both between two of its looks, which come half a second apart.
    enterUserRuntime();
    machine().onClientContentInitStart();
    ASSERT_FALSE(machine().isFactorySetupDone());

    EXPECT_TRUE(becomesTrueWithin(30s, [&] { return countLines(kCollected) == 2; }));
    EXPECT_TRUE(
        becomesTrueWithin(30s, [&] { return receiver->pendingWork == 0 && second->pendingWork == 0; }));
    EXPECT_EQ(countLines("::performThreadWork () ... Sleep start ...\n"), 1u) << "only the first one waited";
}

TEST_F(CollectWorkTest, AReceiverCancelledWhileItsCollectionWaitsGetsNone)
{
    cache->triggerCollectValues(collectFor(static_cast<IMediaReceiver*>(receiver.get())));
    ASSERT_TRUE(lineAppears("::performThreadWork () ... Sleep start ...\n"));
    receiver->canceled = true;
    ASSERT_TRUE(lineAppears("::performThreadWork () ... Done: receiver canceled\n"));
    enterUserRuntime();
    drainCollectThread();
    EXPECT_EQ(countLines(kCollected), 1u) << "only the last collection ran";
}

// The self-test lines its requests up with a collection that carries the sync marker
// and no paths: with a job sync it only waits on it, without one it is an ordinary
// collection.
TEST_F(CollectWorkTest, ASyncMarkedCollectionWaitsOnTheJobSyncAndCollectsNothing)
{
    enterUserRuntime();
    auto sync = owned(new SyncReceiver());
    CollectRequest marked;
    marked.attribute = attribute.get();
    marked.receiver = static_cast<IMediaReceiver*>(sync.get());
    marked.setSyncMarker(true);
    cache->triggerCollectValues(marked);
    ASSERT_TRUE(lineAppears("] SYNC_WAIT\n"));
    EXPECT_TRUE(becomesTrueWithin(30s, [&] { return sync->waits == 1; }));

    CollectRequest plain = marked;
    plain.receiver = static_cast<IMediaReceiver*>(receiver.get());
    cache->triggerCollectValues(plain);
    ASSERT_TRUE(lineAppears(kRefused)) << "without a job sync the databases are asked";

    drainCollectThread();
    EXPECT_EQ(sync->waits, 1);
    EXPECT_EQ(sync->signals, 0);
    EXPECT_EQ(countLines("] SYNC_WAIT\n"), 1u);
    EXPECT_EQ(countLines(kRefused), 1u);
    EXPECT_EQ(countLines(kCollected), 1u) << "the marked collection asked no database";
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService
