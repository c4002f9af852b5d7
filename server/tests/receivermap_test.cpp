/*
 * Exercises the path of a query's results from the lookup to the client: ReceiverMap holds a
 * BackendReceiver per query, the lookup delivers blocks into it, and drainReceiver hands them out
 * one per call until the query ends. The fixture plays both sides, with startQuery creating the
 * entry and drain decoding an answer back into rating numbers that can be compared. Further tests
 * cover who holds a receiver, what removal does to it, and delivery, draining and removal on
 * separate threads.
 */
#include "server/receivermap.h"

#include "media/model/io/binarystoragestream.h"
#include "media/model/io/medialistserializer.h"
#include "media/model/medialist.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"
#include "remote/flags.h"
#include "server/receiverdrain.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Zentrome
{
namespace
{

using QmMedia::IMedium;

constexpr uint64 kClient = 1001;
constexpr uint64 kOtherClient = 1002;
// Both clients use this same receiver id in several tests, so the client id has to tell their
// entries apart.
constexpr int64 kReceiverId = 77;

// A block of media whose "Rating" values are the given numbers.
QmMedia::ITList<IMedium>* blockOf(std::vector<int64> ratings)
{
    // The list is returned with the reference it was created with, which onResult takes over; the
    // callers therefore do not release it.
    auto* list = new QmMedia::ListAdapter<IMedium>;
    for (int64 rating : ratings)
    {
        auto* set = new QmMedia::PAttributes;
        set->set("Rating", FVariant(rating), 0);
        QmMedia::ProxyMedium* proxy = QmMedia::ProxyMedium::createFromAttributes(set);
        list->addItem(proxy);
        // Gives back the creation reference; from here on the medium lives through the list.
        proxy->release();
    }
    return list;
}

struct Answer
{
    // The tests expect 0 for a block or for nothing yet, 5 for the normal end, 13 for an end with
    // incomplete results, 3 for a cancelled query and 1 when there is no such receiver.
    int64 flags;
    std::vector<int64> ratings; // of the block in the data, empty without data
    std::string results = {};
    bool operator==(const Answer&) const = default;
};

// GoogleTest finds this overload by its name when an Answer comparison fails; it prints the number
// of ratings, not their values.
void PrintTo(const Answer& answer, std::ostream* out)
{
    *out << "{flags " << answer.flags << ", " << answer.ratings.size() << " media, \"" << answer.results
         << "\"}";
}

class ReceiverMapTest : public ::testing::Test
{
protected:
    ReceiverMapTest() { map->setSerializer(serializer.get()); }
    // Drops the reference to the last query's receiver that the request still holds.
    ~ReceiverMapTest() override { request.release(); }

    // A new query of the client, as triggerLookupAndScan makes it; the test's request
    // plays the media service's copy.
    BackendReceiver* startQuery(uint64 clientId = kClient, int64 receiverId = kReceiverId, uint64 ownerId = 0)
    {
        // The request is used again for each query, so it gives up the previous receiver before it
        // is reset and filled. A test that still needs the earlier receiver has to rely on another
        // holder.
        request.release();
        request.init();
        map->createReceiver(clientId, static_cast<uint64>(receiverId), ownerId, request);
        // The pointer is not counted; it stays valid only while the map, the request or the test
        // itself holds the receiver.
        return static_cast<BackendReceiver*>(static_cast<QmMedia::IMediaReceiver*>(request.receiver));
    }

    Answer drain(int64 callFlags = 0, uint64 clientId = kClient)
    {
        DrainOutcome outcome = drainReceiver(*map, clientId, kReceiverId, callFlags);
        EXPECT_EQ(outcome.answer.mediaReceiverID, kReceiverId);
        Answer answer{outcome.answer.flags, {}, std::string(outcome.answer.results.raw.c_str())};
        // No data means no block to decode, so the ratings stay empty. A block is told from mere
        // waiting by its ratings, since both carry flags 0.
        if (outcome.answer.data.empty()) return answer;
        auto stream = owned(MediaIO::BinaryStorageStream::create(outcome.answer.data));
        auto media = owned(serializer->readBinary(stream.get()));
        EXPECT_TRUE(media);
        for (int32 i = 0; media && i < media->size(); ++i)
        {
            FVariant value;
            media->at(i)->getAttributes()->get("Rating", value);
            answer.ratings.push_back(value.getInt());
        }
        return answer;
    }

    IPtr<MediaIO::MediaListSerializer> serializer = owned(new MediaIO::MediaListSerializer);
    IPtr<ReceiverMap> map = IPtr<ReceiverMap>::adopt(new ReceiverMap);
    QmMedia::ScanRequest request;
};

TEST_F(ReceiverMapTest, DrainAnswersInTheOrderOfTheQuerysLife)
{
    using Step = std::function<void(BackendReceiver&)>;
    // callFlags and answers run in parallel: the first answer belongs to the first drain after
    // deliver, and so on.
    struct Case
    {
        const char* name;
        Step deliver;
        std::vector<int64> callFlags;
        std::vector<Answer> answers;
    };
    const int64 cancel = ScanArgsFlags::kCancel;
    const std::vector<Case> cases{
        {"an empty block queues nothing",
         [](BackendReceiver& r)
         {
             // Neither the empty nor the null block ends the query or produces data, so the drain
             // answers 0.
             r.onResult(blockOf({}));
             r.onResult(nullptr);
         },
         {0},
         {{0, {}}}},
        {"nothing found: waits while unfinished or a lookup runs",
         [](BackendReceiver& r) { r.addPendingWork(); },
         {0},
         {{0, {}}}},
        {"finished with a lookup still running",
         [](BackendReceiver& r)
         {
             // setDone alone does not end the query: one piece of work is still pending, so the
             // client is told to come back.
             r.addPendingWork();
             r.setDone();
         },
         {0},
         {{0, {}}}},
        {"finished and idle, nothing found",
         [](BackendReceiver& r)
         {
             // The count is back at 0 when setDone comes, so the first drain answers 5. That
             // answer also removes the entry, which is why the next call gets 1.
             r.addPendingWork();
             r.removePendingWork();
             r.setDone();
         },
         {0, 0},
         {{5, {}}, {1, {}}}},
        {"five blocks in delivery order, then the end",
         [](BackendReceiver& r)
         {
             // Block 1 holds 10 and 11, block 5 holds 50 and 51. Each drain takes one block, and
             // the end is reported by a call of its own after the last.
             for (int64 block = 1; block <= 5; ++block)
                 r.onResult(blockOf({block * 10, block * 10 + 1}));
             r.setDone();
         },
         {0, 0, 0, 0, 0, 0, 0},
         {{0, {10, 11}}, {0, {20, 21}}, {0, {30, 31}}, {0, {40, 41}}, {0, {50, 51}}, {5, {}}, {1, {}}}},
        {"a cancel request answers 0, the next call 3 although blocks are queued",
         [](BackendReceiver& r)
         {
             // The cancelling call itself brings no data. The following call reports 3 in place of
             // the two queued blocks and removes the entry.
             r.onResult(blockOf({1}));
             r.onResult(blockOf({2}));
         },
         {cancel, 0, 0},
         {{0, {}}, {3, {}}, {1, {}}}},
        {"a lookup that could not give everything ends with 13 and says why",
         [](BackendReceiver& r)
         {
             // The block found before the trouble is still delivered with 0; the reason comes with
             // the closing 13.
             r.onResult(blockOf({7}));
             r.onLookupIncomplete(
                 "the catalogue /c/varnhold3.db could not be written: disk I/O error (SQLITE_IOERR)");
             r.setDone();
         },
         {0, 0, 0},
         {{0, {7}},
          {13, {}, "the catalogue /c/varnhold3.db could not be written: disk I/O error (SQLITE_IOERR)"},
          {1, {}}}},
        {"a receiver cancelled elsewhere ends with 3",
         [](BackendReceiver& r)
         {
             // resume does not undo the cancel, and the queued block is not handed out any more.
             r.onResult(blockOf({1}));
             r.cancel();
             r.resume();
         },
         {0, 0},
         {{3, {}}, {1, {}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BackendReceiver* receiver = startQuery();
        c.deliver(*receiver);
        std::vector<Answer> answers;
        for (int64 flags : c.callFlags)
            answers.push_back(drain(flags));
        EXPECT_EQ(answers, c.answers);
        // Some cases leave their query open. Since the map reaches the oldest entry first, a
        // leftover would answer the drains of the next case.
        map->removeClientReceivers(kClient);
    }
    EXPECT_EQ(drain(), (Answer{1, {}}));
}

TEST_F(ReceiverMapTest, AReceiverIsHeldByItsEntryTheEntrysRequestAndTheCaller)
{
    BackendReceiver* receiver = startQuery(kClient, kReceiverId, 0x0523456789ABCDEF);
    // One reference is the entry's, one is that of the request stored in the entry, and one
    // belongs to the fixture's request. Removing the entry drops the first two and leaves 1.
    EXPECT_EQ(receiver->referenceCount(), 3);
    EXPECT_EQ(receiver->getOwnerId(), 0x0523456789ABCDEFull);
    EXPECT_EQ(receiver->getMaxBlockSize(), 1500);
    EXPECT_FALSE(receiver->isFull());
    EXPECT_EQ(receiver->getCreationTime(), 0);
    EXPECT_EQ(map->findReceiver(kClient, kReceiverId).get(), receiver);
    EXPECT_EQ(map->findReceiver(kOtherClient, kReceiverId).get(), nullptr);

    map->removeReceiver(receiver);
    EXPECT_EQ(receiver->referenceCount(), 1);
    map->removeReceiver(receiver); // unknown now: nothing happens
    EXPECT_EQ(receiver->referenceCount(), 1);
}

TEST_F(ReceiverMapTest, TwoQueriesWithTheSameIdsAreReachedOldestFirst)
{
    BackendReceiver* older = startQuery();
    // The next startQuery drops the request's reference and the removal below drops the map's, so
    // the test needs its own to use the pointer until the end.
    older->addRef();
    BackendReceiver* newer = startQuery();
    EXPECT_EQ(map->findReceiver(kClient, kReceiverId).get(), older);
    map->removeReceiver(map->findReceiver(kClient, kReceiverId).get());
    EXPECT_EQ(map->findReceiver(kClient, kReceiverId).get(), newer);
    older->release();
}

TEST_F(ReceiverMapTest, RemovingAClientsReceiversCancelsThemAndKeepsTheOthers)
{
    BackendReceiver* first = startQuery(kClient, 1);
    QmMedia::ScanRequest lookupCopy; // what a running lookup of the client holds
    // The copy must be made before the next startQuery releases the request; afterwards it is what
    // keeps the first receiver alive once the map has dropped it.
    QmMedia::ScanRequest::copy(lookupCopy, request);
    startQuery(kClient, 2);
    BackendReceiver* other = startQuery(kOtherClient, kReceiverId);

    EXPECT_EQ(map->removeClientReceivers(kClient), 2);
    EXPECT_TRUE(first->isCanceled());
    EXPECT_EQ(map->findReceiver(kClient, 1).get(), nullptr);
    EXPECT_EQ(map->findReceiver(kClient, 2).get(), nullptr);
    EXPECT_EQ(map->findReceiver(kOtherClient, kReceiverId).get(), other);
    EXPECT_FALSE(other->isCanceled());
    EXPECT_EQ(map->removeClientReceivers(kClient), 0);

    // The lookup still delivering into the removed receiver does no harm.
    EXPECT_EQ(first->referenceCount(), 1);
    first->onResult(blockOf({1, 2}));
    first->removePendingWork();
    first->setDone();
    // Comes last, because it gives up the only remaining reference to the first receiver.
    lookupCopy.release();
}

TEST_F(ReceiverMapTest, ALookupThreadDeliversWhileTheClientDrains)
{
    constexpr int64 kBlocks = 200;
    BackendReceiver* receiver = startQuery();
    // The pending work keeps the drain from answering 5 between setDone and removePendingWork.
    // Without it the entry could be removed while the lookup thread still has a call to make on
    // the receiver.
    receiver->addPendingWork(); // as the lookup's work item does when it is made
    // Starting this query releases the fixture's hold on the first receiver, so the map alone
    // keeps that one. The fixture now holds this one instead, so it can be examined after its
    // entry is gone.
    BackendReceiver* other = startQuery(kOtherClient, kReceiverId);
    std::thread lookup(
        [receiver]
        {
            for (int64 block = 1; block <= kBlocks; ++block)
                receiver->onResult(blockOf({block}));
            receiver->setDone();
            receiver->removePendingWork();
        });
    // Meanwhile another thread drops a different client's receivers.
    std::thread monitor([this] { map->removeClientReceivers(kOtherClient); });

    std::vector<int64> delivered;
    // The drain may find the queue empty while the lookup is still delivering; it then gets 0
    // without ratings and simply asks again until 5 arrives.
    for (Answer answer = drain(); answer.flags != 5; answer = drain())
    {
        ASSERT_EQ(answer.flags, 0);
        delivered.insert(delivered.end(), answer.ratings.begin(), answer.ratings.end());
    }
    lookup.join();
    monitor.join();
    ASSERT_EQ(delivered.size(), size_t(kBlocks));
    // Block n carries the single rating n, so index 0 must hold 1 and index 199 must hold 200:
    // nothing is lost, doubled or out of order.
    for (int64 i = 0; i < kBlocks; ++i)
        EXPECT_EQ(delivered[size_t(i)], i + 1);
    EXPECT_TRUE(other->isCanceled());
}

class CountedHook final : public FUnknownImpl::ImplementsImpl<QmMedia::IMediaReceiverCancelHook>
{
public:
    void onCancel() override { ++cancels; }
    int cancels = 0;
};

TEST_F(ReceiverMapTest, CancelHooksAreHeldUntilRemovedOrTheReceiverGoes)
{
    auto kept = owned(new CountedHook);
    auto removed = owned(new CountedHook);
    // Created without a map, so the test holds the sole reference and decides when the receiver
    // goes.
    auto* receiver = new BackendReceiver(serializer.get(), 0);
    receiver->addCancelHook(kept.get());
    receiver->addCancelHook(removed.get());
    EXPECT_EQ(kept->referenceCount(), 2);
    receiver->removeCancelHook(removed.get());
    // Removing a hook a second time changes nothing: the count stays at 1, the test's own
    // reference.
    receiver->removeCancelHook(removed.get());
    EXPECT_EQ(removed->referenceCount(), 1);

    receiver->cancel(); // only marks: the lookup finds out between its blocks
    EXPECT_EQ(kept->cancels, 0);
    // Destroys the receiver, which gives back the reference to the hook that was never removed.
    receiver->release();
    EXPECT_EQ(kept->referenceCount(), 1);
}

} // namespace
} // namespace Quelmarsh::Zentrome
