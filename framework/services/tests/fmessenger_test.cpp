/*
 * Steps an FMessenger by hand: a test posts messages with a delay counted in flushes, calls
 * flushPosted itself and reads what arrived from a recording receiver. Messages reach a receiver
 * either through CmObject's notify or through IMessageReceiver, and there is a recording class for
 * each route. Posting hands the caller's reference to the messenger, so a test does not release a
 * message it has posted; watched messages set a flag when they die and so show when that reference
 * was dropped. Queues, names and groups belong to a messenger on the test's own stack and do not
 * carry over to the next test.
 */
#include "framework/services/fmessenger.h"

#include "base/classfactory.h"
#include "framework/services/fmessage.h"
#include "framework/services/fpostedmessage.h"
#include "framework/services/tests/attributetestobjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Names = std::vector<std::string>;

// A Cm object that takes messages through notify and, when given a messenger,
// cancels what waits for it as it dies.
class Receiver : public CmObject
{
public:
    QM_DECLARE_CLASS(Receiver, CmObject)

    explicit Receiver(FMessenger* messenger = nullptr) : messenger(messenger) {}
    // A waiting message does not keep its receiver alive, so the queue has to forget this object
    // before its memory goes. The messenger must outlive a receiver that was given one; without
    // one, nothing may be flushed to the receiver after its end.
    ~Receiver() override
    {
        if (messenger) messenger->cancelPosted(this);
    }

    // Notes the name under the lock but runs the hook after the lock is released, so the hook may
    // block or call takeReceived without deadlock. The result 1 is what deliverPosted passes back
    // for this route.
    int32 notify(FMessage* message) override
    {
        {
            std::lock_guard lock(mutex);
            received.emplace_back(message->getMessageName());
        }
        if (onNotify) onNotify(message);
        return 1;
    }

    // Empties the list as it returns it, so each check sees just the names that came since the
    // last one.
    Names takeReceived()
    {
        std::lock_guard lock(mutex);
        return std::exchange(received, {});
    }

    // Runs on the thread that delivers, after the name is noted. It is read without the lock, so
    // set it before another thread can flush.
    std::function<void(FMessage*)> onNotify;

private:
    FMessenger* messenger;
    std::mutex mutex;
    Names received;
};

// A receiver that is no framework object, only an IMessageReceiver.
class InterfaceReceiver final : public IMessageReceiver
{
public:
    // Both ids give the same pointer with one reference added, which the caller must release. For
    // other ids the pointer is set to null, so a caller does not go on with an old value.
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == IMessageReceiver::iid || interfaceId == FUnknown::iid)
        {
            addRef();
            *object = static_cast<IMessageReceiver*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++references; }
    // Just counts. The object lives on a test's stack, so reaching 0 deletes nothing, and the test
    // can read references later to see whether addRef and release were balanced.
    uint32 release() override { return --references; }
    tresult receive(IMessage2* message) override
    {
        received.emplace_back(message->getMessageName());
        // Differs from Receiver's 1 and from the -1 for an undelivered message, so the result
        // tells which route was taken.
        return 7;
    }

    int references = 1;
    Names received;
};

// A message whose destruction the test can see.
FMessage* watched(const char8* name, bool& gone)
{
    // Keeps a reference to the caller's flag, which must therefore outlive the message. The
    // constructor clears the flag, so one bool can serve several messages in turn.
    struct Watched : FMessage
    {
        Watched(const char8* name, bool& gone) : FMessage(name), gone(gone) { gone = false; }
        ~Watched() override { gone = true; }
        bool& gone;
    };
    return new Watched(name, gone);
}

TEST(FMessenger, AMessageArrivesWithTheFlushAfterItsDelay)
{
    FMessenger messenger;
    Receiver receiver;
    messenger.post(&receiver, new FMessage("now"), false, 0);
    // Delay 2 lets two flushes pass and arrives with the third. The five suspended flushes below
    // do not count, so those three are the one before them and the two after.
    messenger.post(&receiver, new FMessage("third"), false, 2);

    messenger.flushPosted();
    EXPECT_EQ(receiver.takeReceived(), Names{"now"});

    // A suspended flush delivers nothing and counts nothing down.
    EXPECT_FALSE(messenger.setSuspended(true));
    // Five flushes would be more than enough to deliver "third" if a suspended flush still
    // counted.
    for (int i = 0; i < 5; ++i)
        messenger.flushPosted();
    // The answer is the state before the call: false when suspending above, true here when lifting
    // it.
    EXPECT_TRUE(messenger.setSuspended(false));
    EXPECT_TRUE(receiver.takeReceived().empty());

    messenger.flushPosted();
    EXPECT_TRUE(receiver.takeReceived().empty());
    EXPECT_TRUE(messenger.hasPosted(&receiver, "third"));
    messenger.flushPosted();
    EXPECT_EQ(receiver.takeReceived(), Names{"third"});
    EXPECT_FALSE(messenger.hasPosted(nullptr, nullptr));
}

TEST(FMessenger, DueMessagesArriveInPostingOrderAndTheOthersKeepTheirs)
{
    FMessenger messenger;
    Receiver receiver;
    messenger.post(&receiver, new FMessage("b1"), false, 1);
    messenger.post(&receiver, new FMessage("a1"), false, 0);
    messenger.post(&receiver, new FMessage("b2"), false, 1);
    messenger.post(&receiver, new FMessage("a2"), false, 0);
    // Delivers a1 and a2 and uses up the delay of b1 and b2. The next flush delivers those two,
    // still in the order they were posted.
    messenger.flushPosted();
    messenger.flushPosted();
    EXPECT_EQ(receiver.takeReceived(), (Names{"a1", "a2", "b1", "b2"}));
}

TEST(FMessenger, AUniquePostLeavesOneWaitingMessageAndReleasesTheOther)
{
    FMessenger messenger;
    Receiver receiver, other;
    bool firstGone = false, secondGone = false;
    // With a delay of 100 the message outlasts the single flush below, so it is the cancel at the
    // end that releases it.
    messenger.post(&receiver, watched("Unload", firstGone), true, 100);
    messenger.post(&receiver, watched("Unload", secondGone), true, 100);
    EXPECT_TRUE(secondGone); // released at once
    EXPECT_FALSE(firstGone);
    // Another receiver or another name is no duplicate.
    messenger.post(&other, new FMessage("Unload"), true, 0);
    // Names differ by case: "Unload" is still waiting for this receiver, yet "unload" is queued
    // and delivered.
    messenger.post(&receiver, new FMessage("unload"), true, 0);
    messenger.flushPosted();
    EXPECT_EQ(other.takeReceived(), Names{"Unload"});
    EXPECT_EQ(receiver.takeReceived(), Names{"unload"});
    messenger.cancelPosted(&receiver);
    EXPECT_TRUE(firstGone);
}

TEST(FMessenger, AMessagePostedDuringDeliveryWaitsForALaterFlush)
{
    FMessenger messenger;
    Receiver receiver;
    int posts = 0;
    // Posts again during the first delivery only. The second finds posts at 1 and adds nothing, so
    // the queue ends empty.
    receiver.onNotify = [&](FMessage* message)
    {
        // Equal to the one being delivered, yet it waits: unique looks at waiting ones.
        if (posts++ == 0) messenger.post(&receiver, new FMessage(message->getMessageName()), true, 0);
    };
    messenger.post(&receiver, new FMessage("Unload"), true, 0);
    messenger.flushPosted();
    EXPECT_EQ(receiver.takeReceived(), Names{"Unload"});
    // Delay 0 does not let the new message join the flush that was already running when it was
    // posted.
    EXPECT_TRUE(messenger.hasPosted(&receiver));
    messenger.flushPosted();
    EXPECT_EQ(receiver.takeReceived(), Names{"Unload"});
    EXPECT_FALSE(messenger.hasPosted(&receiver));
}

TEST(FMessenger, AReceiverThatCancelsAsItDiesReceivesNothing)
{
    FMessenger messenger;
    bool gone = false;
    auto* receiver = new Receiver(&messenger);
    messenger.post(receiver, watched("VolMount", gone), false, 0);
    EXPECT_TRUE(messenger.hasPosted(receiver));
    // Taken while the object still lives. After the release it serves as a key to search the queue
    // and must not be followed.
    FUnknown* address = receiver;
    receiver->release();
    EXPECT_TRUE(gone);
    EXPECT_FALSE(messenger.hasPosted(address));
    messenger.flushPosted(); // would reach freed memory had the item stayed
}

TEST(FMessenger, ACancelInsideAFlushReachesMessagesAlreadyDue)
{
    FMessenger messenger;
    Receiver first, second;
    first.onNotify = [&](FMessage*) { messenger.cancelPosted(&second); };
    // Both messages are due in the same flush, and "a" goes first because it was posted first. Its
    // handler cancels "b", so the flush must not hand over a due message without regard to cancels
    // made meanwhile.
    messenger.post(&first, new FMessage("a"), false, 0);
    messenger.post(&second, new FMessage("b"), false, 0);
    messenger.flushPosted();
    EXPECT_EQ(first.takeReceived(), Names{"a"});
    EXPECT_TRUE(second.takeReceived().empty());
}

TEST(FMessenger, ACancelWithAFilterKeepsTheReceiversOtherMessages)
{
    FMessenger messenger;
    Receiver receiver, other;
    messenger.post(&receiver, new FMessage("A"), false, 0);
    messenger.post(&receiver, new FMessage("B"), false, 0);
    messenger.post(&receiver, new FMessage("A"), false, 3);
    messenger.post(&other, new FMessage("A"), false, 0);
    FMessage filter("A");
    // Matches by receiver and name whatever the delay: both "A" messages of this receiver go, the
    // due one and the one with delay 3.
    messenger.cancelPosted(&receiver, &filter);
    EXPECT_FALSE(messenger.hasPosted(&receiver, "A"));
    // A null receiver asks about all receivers; the "A" found here is the one for other.
    EXPECT_TRUE(messenger.hasPosted(nullptr, "A"));
    messenger.flushPosted();
    EXPECT_EQ(receiver.takeReceived(), Names{"B"});
    EXPECT_EQ(other.takeReceived(), Names{"A"});
}

TEST(FMessenger, DeliversThroughTheReceiverInterfaceFirst)
{
    // Lives on the stack and is used for each call below: unlike post, deliverPosted leaves the
    // reference with the caller.
    FMessage message("PathChanged");
    InterfaceReceiver direct;
    Receiver object;
    AttributeTest::Foreign plain(false); // answers neither way
    EXPECT_EQ(FMessenger::deliverPosted(&direct, &message), 7);
    // Back at 1, so the reference gained by asking for the interface was released after the
    // delivery.
    EXPECT_EQ(direct.references, 1);
    EXPECT_EQ(FMessenger::deliverPosted(&object, &message), 1);
    EXPECT_EQ(FMessenger::deliverPosted(&plain, &message), -1);
    EXPECT_EQ(FMessenger::deliverPosted(nullptr, &message), -1);
    EXPECT_EQ(direct.received, Names{"PathChanged"});
    EXPECT_EQ(object.takeReceived(), Names{"PathChanged"});
}

TEST(FMessenger, TheInterfaceQueuesOnlyMessagesAndTakesTheReferenceEitherWay)
{
    FMessenger messenger;
    InterfaceReceiver receiver;
    IMessenger* face = queryInterfaceOf<IMessenger>(static_cast<FObject*>(&messenger));
    ASSERT_EQ(face, static_cast<IMessenger*>(&messenger));

    auto* notAMessage = new AttributeTest::Counted(1);
    // Raises the count to 2. The refused post still drops one, which leaves a live object whose
    // count can be read and which the test then releases.
    notAMessage->addRef();
    EXPECT_EQ(face->post(&receiver, static_cast<FObject*>(notAMessage)), kInvalidArgument);
    EXPECT_EQ(notAMessage->getRefCount(), 1);
    notAMessage->release();
    EXPECT_FALSE(face->hasPosted(&receiver));

    EXPECT_EQ(face->post(&receiver, static_cast<IMessage2*>(new FMessage("A"))), kResultOk);
    EXPECT_EQ(face->post(&receiver, static_cast<IMessage2*>(new FMessage("B"))), kResultOk);
    EXPECT_TRUE(face->hasPosted(&receiver));
    FMessage filter("A");
    face->cancel(&receiver, static_cast<IMessage2*>(&filter));
    // Posting through the interface takes no delay, so "B" is due at once.
    messenger.flushPosted();
    EXPECT_EQ(receiver.received, Names{"B"});

    face->post(&receiver, static_cast<IMessage2*>(new FMessage("C")));
    face->cancel(&receiver, nullptr); // no filter: everything goes
    EXPECT_FALSE(face->hasPosted(&receiver));
}

TEST(FMessenger, TheProcessMessengerIsStaticAndCreatedById)
{
    ASSERT_NE(gMessenger, nullptr);
    // Both calls answer 1: counting has no effect on this object, so a surplus release cannot end
    // it.
    EXPECT_EQ(gMessenger->addRef(), 1u);
    EXPECT_EQ(gMessenger->release(), 1u);
    EXPECT_EQ(gMessenger->clone(), nullptr);
    // Yields the existing process messenger rather than a new one, so there is nothing to release
    // afterwards.
    FUnknown* made = ClassFactory::instance()->createObject(&IMessenger::iid);
    EXPECT_EQ(made, static_cast<IMessenger*>(gMessenger));
}

TEST(FMessenger, NamedReceiversGetSentAndPostedMessages)
{
    struct Trace : IMessengerTraceHook
    {
        void onDelivery(const char8* name, FMessage* message) override
        {
            seen.push_back(std::string(name) + ":" + message->getMessageName());
        }
        Names seen;
    } trace;

    FMessenger messenger;
    // The messenger is given just the hook's address. trace is declared before it and is therefore
    // destroyed after it.
    messenger.setTraceHook(&trace);
    Receiver receiver;
    EXPECT_TRUE(messenger.registerReceiver("console", &receiver));
    EXPECT_FALSE(messenger.registerReceiver("console", &receiver));

    FMessage sent("hello");
    // The last argument decides whether the hook is told. Of the three sends, one finds no
    // receiver and one passes false, so a single "console:hello" is recorded.
    EXPECT_EQ(messenger.sendTo("console", &sent, true), 1);
    EXPECT_EQ(messenger.sendTo("nobody", &sent, true), 0);
    EXPECT_EQ(messenger.sendTo("console", &sent, false), 1);
    EXPECT_EQ(receiver.takeReceived(), (Names{"hello", "hello"}));

    bool gone = false;
    // The reference is taken over even when the name is unknown, so the message is released at
    // once instead of leaking.
    messenger.postTo("nobody", watched("lost", gone), true);
    EXPECT_TRUE(gone);
    messenger.postTo("console", new FMessage("later"), true);
    messenger.flushPosted();
    EXPECT_EQ(receiver.takeReceived(), Names{"later"});
    EXPECT_EQ(trace.seen, (Names{"console:hello", "console:later"}));

    messenger.postTo("console", new FMessage("cancelled"), false);
    // Ending the registration also cancels what still waits for that receiver, as the hasPosted
    // check below shows.
    EXPECT_TRUE(messenger.unregisterReceiver("console"));
    EXPECT_FALSE(messenger.unregisterReceiver("console"));
    EXPECT_FALSE(messenger.hasPosted(&receiver));
    EXPECT_EQ(messenger.sendTo("console", &sent, false), 0);
}

TEST(FMessenger, GroupsAreNumberedByTheirPlace)
{
    FMessenger messenger;
    Receiver one, two, three;
    FMessage message("tick");
    EXPECT_FALSE(messenger.sendToGroup(1, &message)); // no groups yet
    EXPECT_EQ(messenger.newGroup(), 1);
    EXPECT_EQ(messenger.newGroup(), 2);
    EXPECT_EQ(messenger.newGroup(), 3);
    EXPECT_TRUE(messenger.addToGroup(2, &two));
    EXPECT_TRUE(messenger.addToGroup(2, &three));
    EXPECT_TRUE(messenger.addToGroup(3, &three));
    EXPECT_TRUE(messenger.addToGroup(1, &one));
    EXPECT_FALSE(messenger.addToGroup(4, &one));

    // Groups behind the deleted one move up: 2 becomes 1 and 3 becomes 2, so 3 no longer exists. A
    // number kept across a deletion means another group or none.
    EXPECT_TRUE(messenger.deleteGroup(1));
    EXPECT_FALSE(messenger.deleteGroup(3));
    EXPECT_TRUE(messenger.sendToGroup(1, &message)); // the former group 2
    EXPECT_TRUE(one.takeReceived().empty());
    EXPECT_EQ(two.takeReceived(), Names{"tick"});
    // This receiver is in two groups but hears the message once, since one group was addressed.
    EXPECT_EQ(three.takeReceived(), Names{"tick"});

    EXPECT_TRUE(messenger.removeFromGroup(1, &two));
    EXPECT_FALSE(messenger.removeFromGroup(1, &two));
    EXPECT_FALSE(messenger.removeFromGroup(9, &two));

    bool gone = false;
    messenger.postToGroup(1, watched("queued", gone));
    EXPECT_TRUE(gone); // each member got a clone
    messenger.flushPosted();
    EXPECT_EQ(three.takeReceived(), Names{"queued"});
    EXPECT_TRUE(two.takeReceived().empty());
    // watched has set gone back to false, so true afterwards means that this message, too, was
    // released although the group does not exist.
    messenger.postToGroup(7, watched("nowhere", gone));
    EXPECT_TRUE(gone);
}

TEST(FMessenger, TheMessengerLetsGoOfWhatStillWaitsWhenItEnds)
{
    bool gone = false;
    // Declared outside the block so that it outlives the messenger, which ends with a message, a
    // name and a group still in place.
    Receiver receiver;
    {
        FMessenger messenger;
        messenger.post(&receiver, watched("never", gone), false, 5);
        messenger.registerReceiver("r", &receiver);
        messenger.newGroup();
    }
    EXPECT_TRUE(gone);
    EXPECT_TRUE(receiver.takeReceived().empty());
}

TEST(FMessenger, AFlushWithNothingWaitingTakesNoLock)
{
    FMessenger messenger;
    Receiver receiver;
    std::promise<void> inside, release;
    std::shared_future<void> released = release.get_future().share();
    receiver.onNotify = [&](FMessage*)
    {
        inside.set_value();
        released.wait();
    };
    messenger.post(&receiver, new FMessage("slow"), false, 0);
    std::thread flusher([&] { messenger.flushPosted(); });
    // Waits until the handler is running. By then "slow" has left the queue, so the second flush
    // finds nothing waiting.
    inside.get_future().wait();

    // The running flush holds the delivery lock; nothing waits, so this returns.
    auto idle = std::async(std::launch::async, [&] { messenger.flushPosted(); });
    // The time limit turns a blocked flush into a failed check instead of a test that hangs.
    const bool returned = idle.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Must come before the joins: the flusher cannot end while its handler waits, and a blocked
    // second flush would wait for the flusher.
    release.set_value();
    flusher.join();
    idle.wait();
    EXPECT_TRUE(returned);
}

TEST(FMessenger, MessagesPostedFromManyThreadsArriveOnceEach)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 300;
    FMessenger messenger;
    Receiver receiver;
    // Needs no lock, like duplicate below: just the flusher thread delivers, and the test reads
    // both after joining it.
    std::set<int64> ids;
    std::atomic<int> count{0};
    bool duplicate = false;
    receiver.onNotify = [&](FMessage* message)
    {
        duplicate |= !ids.insert(message->getInt("id")).second;
        ++count;
    };
    std::atomic<bool> posting{true};
    std::thread flusher(
        [&]
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Goes on while threads still post or fewer than 8 * 300 = 2400 messages have arrived,
            // since delayed ones need further flushes. The deadline ends the loop if a message is
            // lost.
            while ((posting || count < kThreads * kEach) && std::chrono::steady_clock::now() < deadline)
            {
                messenger.flushPosted();
                std::this_thread::yield();
            }
        });
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back(
            [&, t]
            {
                for (int i = 0; i < kEach; ++i)
                {
                    auto* message = new FMessage("n");
                    // Gives each message its own id from 0 to 2399: thread 2 with i = 5 sends 2 *
                    // 300 + 5 = 605.
                    message->setInt("id", t * kEach + i);
                    messenger.post(&receiver, message, false, i % 3);
                }
            });
    for (auto& poster : posters)
        poster.join();
    posting = false;
    flusher.join();
    EXPECT_FALSE(duplicate);
    EXPECT_EQ(count, kThreads * kEach);
    EXPECT_EQ(ids.size(), std::size_t(kThreads * kEach));
}

TEST(FPostedMessage, ACloneHoldsAReferenceOfItsOwn)
{
    auto* message = new FMessage("m");
    Receiver receiver;
    auto* item = new FPostedMessage(message, &receiver, 3);
    FPostedMessage* copy = item->clone();
    // The first item took over the creator's reference and the clone added one. Releasing the item
    // leaves 1, so the message lives until the clone goes too.
    EXPECT_EQ(message->getRefCount(), 2);
    EXPECT_EQ(copy->getReceiver(), item->getReceiver());
    EXPECT_EQ(copy->getDelay(), 3);
    item->release();
    EXPECT_EQ(copy->getMessage()->getRefCount(), 1);
    copy->release();
}

} // namespace
} // namespace Quelmarsh
