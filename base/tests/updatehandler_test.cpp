/*
 * Tests the update hub, which passes an object's change messages to its registered dependents, at
 * once or from a queue. A subject records the messages reported as done, and a listener records
 * what it hears and can run an action that calls back into the hub in the middle of a delivery.
 * Many tests use this to remove, add, drain, throw or release while a delivery is under way. The
 * fixture creates one hub per test and expects the process to have no handler before and after, so
 * tests must give back every hub reference they take.
 */
#include "base/fsingleton.h"
#include "base/updatehandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Delivered = std::vector<std::pair<FUnknown*, int32>>;

// An object that records the messages it was told were delivered.
class Subject : public FObject
{
public:
    void updateDone(int32 message) override { done.push_back(message); }
    // The address the hub hands to dependents, which the tests compare with. Going through
    // `IDependent` picks one `FUnknown` base where a subclass has several.
    FUnknown* unknown() { return static_cast<IDependent*>(this); }
    std::vector<int32> done;
};

// A dependent that records what it hears and may act on it.
class Listener : public FObject
{
public:
    void update(FUnknown* changed, int32 message) override
    {
        // Recorded before the action runs, so a message is in `heard` even when the action throws
        // or starts another delivery.
        heard.push_back({changed, message});
        if (onUpdate) onUpdate(changed, message);
    }
    Delivered heard;
    std::function<void(FUnknown*, int32)> onUpdate;
};

// A framework object reached through a second interface as well.
class ISecondFace : public FUnknown
{
public:
    static constexpr FUID iid{0x5E3A7C11, 0x2B8D4F60, 0x9A1E0C77, 0x4D2B6E18};

protected:
    ~ISecondFace() = default;
};

// Has two `FUnknown` bases at different addresses. The overrides send both to the one reference
// count in `FObject`.
class TwoFaced : public Subject, public ISecondFace
{
public:
    tresult queryInterface(const FUID& id, void** object) override
    {
        if (id == ISecondFace::iid)
        {
            // The caller receives a counted reference and has to release it.
            addRef();
            *object = static_cast<ISecondFace*>(this);
            return kResultOk;
        }
        return FObject::queryInterface(id, object);
    }
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }
};

// Answers no interface at all.
class Mute : public FUnknown
{
public:
    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    // Nothing is counted, since the object lives on the stack of its test.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
};

class Hub : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(nullptr, FObject::getUpdateHandler());
        hub = new UpdateHandler;
    }
    void TearDown() override
    {
        // Drops the reference held since `SetUp`. The check after it fails if a test left another
        // one behind, because the hub would still be installed.
        hub->release();
        EXPECT_EQ(nullptr, FObject::getUpdateHandler());
    }

    UpdateHandler* hub = nullptr;
};

TEST_F(Hub, InstallsItselfAsTheProcessHandlerOnlyWhenNoneIsThere)
{
    EXPECT_EQ(static_cast<IUpdateHandler*>(hub), FObject::getUpdateHandler());
    // The second hub must neither replace the installed one nor, on its release, take it away.
    auto* second = new UpdateHandler;
    EXPECT_EQ(static_cast<IUpdateHandler*>(hub), FObject::getUpdateHandler());
    second->release();
    EXPECT_EQ(static_cast<IUpdateHandler*>(hub), FObject::getUpdateHandler());

    EXPECT_STREQ("UpdateHandler", hub->isA());
    EXPECT_TRUE(hub->isTypeOf("FObject", true));
    EXPECT_FALSE(hub->isTypeOf("FObject", false));

    void* answer = nullptr;
    ASSERT_EQ(kResultOk, hub->queryInterface(IUpdateManager::iid, &answer));
    EXPECT_EQ(static_cast<IUpdateManager*>(hub), answer);
    ASSERT_EQ(kResultOk, static_cast<IUpdateManager*>(answer)->queryInterface(IUpdateHandler::iid, &answer));
    EXPECT_EQ(static_cast<IUpdateHandler*>(hub), answer);
    // One reference from creation and one from each of the two queries. The two releases below
    // leave the one that `TearDown` drops.
    EXPECT_EQ(3, hub->getRefCount());
    hub->release();
    hub->release();
}

TEST_F(Hub, AnswersOneForWhatItCannotUse)
{
    Subject subject;
    Listener listener;
    Mute mute;
    EXPECT_EQ(kResultFalse, hub->addDependent(nullptr, &listener));
    EXPECT_EQ(kResultFalse, hub->addDependent(&subject, nullptr));
    EXPECT_EQ(kResultFalse, hub->addDependent(&mute, &listener));
    // One null acts as a wildcard, as the two accepted removals below show; with both null there
    // is nothing to go by.
    EXPECT_EQ(kResultFalse, hub->removeDependent(nullptr, nullptr));
    EXPECT_EQ(kResultFalse, hub->removeDependent(&mute, &listener));
    EXPECT_EQ(kResultOk, hub->removeDependent(&subject, nullptr));
    EXPECT_EQ(kResultOk, hub->removeDependent(nullptr, &listener));
    EXPECT_EQ(kResultFalse, hub->triggerUpdates(nullptr, 1));
    EXPECT_EQ(kResultFalse, hub->triggerUpdates(&mute, 1));
    EXPECT_EQ(kResultFalse, hub->deferUpdates(nullptr, 1));
    EXPECT_EQ(kResultFalse, hub->cancelUpdates(nullptr));
    EXPECT_EQ(kResultOk, hub->triggerDeferredUpdates(nullptr));
    EXPECT_EQ(0, hub->countDependents());
    // Still the single reference of the stack object, so none of the calls above kept one.
    EXPECT_EQ(1, subject.getRefCount());
}

TEST_F(Hub, DependentAddedTwiceIsCalledTwiceAndRemovedAtOnce)
{
    Subject subject;
    Listener listener, other;
    subject.addDependent(&listener);
    subject.addDependent(&other);
    subject.addDependent(&listener);
    EXPECT_EQ(3, hub->countDependents(&subject));

    subject.changed(5);
    // Registrations are not merged: the listener is called twice for one change, while the subject
    // is told once that message 5 is done.
    EXPECT_EQ((Delivered{{subject.unknown(), 5}, {subject.unknown(), 5}}), listener.heard);
    EXPECT_EQ(1u, other.heard.size());
    EXPECT_EQ(std::vector<int32>{5}, subject.done);

    // One removal clears both registrations of the listener, so the count falls from 3 to 1.
    subject.removeDependent(&listener);
    EXPECT_EQ(1, hub->countDependents(&subject));
    EXPECT_EQ(kResultOk, hub->triggerUpdates(&subject, 6));
    EXPECT_EQ(2u, listener.heard.size());
    EXPECT_EQ(2u, other.heard.size());
    EXPECT_EQ(1, subject.getRefCount());
    subject.removeDependent(&other);
    EXPECT_EQ(0, hub->countDependents());
}

TEST_F(Hub, TriggerWithoutDependentsStillReportsDoneExceptForDestroyed)
{
    Subject subject;
    // The false answer says that nobody was called, yet the subject still gets its `updateDone`.
    EXPECT_EQ(kResultFalse, hub->triggerUpdates(&subject, 7));
    EXPECT_EQ(std::vector<int32>{7}, subject.done);
    EXPECT_EQ(kResultFalse, hub->triggerUpdates(&subject, IDependent::kDestroyed));
    EXPECT_EQ(std::vector<int32>{7}, subject.done);
}

TEST_F(Hub, AnObjectIsKnownByItsFrameworkInterfaceWhicheverPointerIsGiven)
{
    TwoFaced object;
    Listener listener;
    // This pointer differs from `object.unknown()`, so the hub has to resolve it to the framework
    // interface before it looks up dependents.
    ISecondFace* second = &object;
    EXPECT_EQ(kResultOk, hub->addDependent(second, &listener));
    EXPECT_EQ(kResultOk, hub->triggerUpdates(object.unknown(), 3));
    EXPECT_EQ(kResultOk, hub->triggerUpdates(second, 4));
    EXPECT_EQ((Delivered{{object.unknown(), 3}, {object.unknown(), 4}}), listener.heard);
    // The references taken while resolving the pointers have been returned.
    EXPECT_EQ(1, object.getRefCount());
    hub->removeDependent(second, &listener);
    EXPECT_EQ(0, hub->countDependents());
}

TEST_F(Hub, DeferredMessagesAreQueuedOnceEachAndDeliveredInOrder)
{
    Subject subject;
    Listener listener;
    subject.addDependent(&listener);

    subject.deferUpdate(5);
    // The same object and message are already waiting, so this adds nothing: 5, 5, 6 is delivered
    // as 5, 6.
    subject.deferUpdate(5);
    subject.deferUpdate(6);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_TRUE(subject.done.empty());

    EXPECT_EQ(kResultOk, hub->triggerDeferredUpdates());
    EXPECT_EQ((Delivered{{subject.unknown(), 5}, {subject.unknown(), 6}}), listener.heard);
    EXPECT_EQ((std::vector<int32>{5, 6}), subject.done);

    // The first drain emptied the queue, so the counts must not move.
    hub->triggerDeferredUpdates();
    EXPECT_EQ(2u, listener.heard.size());
    subject.removeDependent(&listener);
}

TEST_F(Hub, DeferringWithoutDependentsReportsDoneAtOnceAndQueuesNothing)
{
    Subject subject;
    subject.deferUpdate(4);
    hub->deferUpdates(&subject, IDependent::kDestroyed);
    EXPECT_EQ(std::vector<int32>{4}, subject.done);

    Listener listener;
    // Registered too late for message 4, which was reported done and never queued.
    subject.addDependent(&listener);
    hub->triggerDeferredUpdates();
    EXPECT_TRUE(listener.heard.empty());
    subject.removeDependent(&listener);
}

TEST_F(Hub, DrainOfOneObjectLeavesTheOthersQueued)
{
    Subject a, b;
    Listener listener;
    a.addDependent(&listener);
    b.addDependent(&listener);
    b.deferUpdate(1);
    a.deferUpdate(2);
    a.deferUpdate(3);

    // The queue holds b:1, a:2, a:3. Draining `a` takes its two messages in their order and leaves
    // b:1 for the general drain.
    hub->triggerDeferredUpdates(&a);
    EXPECT_EQ((Delivered{{a.unknown(), 2}, {a.unknown(), 3}}), listener.heard);
    hub->triggerDeferredUpdates();
    EXPECT_EQ((Delivered{{a.unknown(), 2}, {a.unknown(), 3}, {b.unknown(), 1}}), listener.heard);
    hub->removeDependent(nullptr, &listener);
}

TEST_F(Hub, RemovingTheLastDependentDropsQueuedMessagesButLeavingEveryObjectDoesNot)
{
    Subject dropped, kept;
    Listener listener;
    dropped.addDependent(&listener);
    kept.addDependent(&listener);
    dropped.deferUpdate(8);
    kept.deferUpdate(9);

    // Naming the object drops its queued 8 along with its last dependent. The removal from every
    // object on the next line leaves the queued 9 in place.
    dropped.removeDependent(&listener);
    hub->removeDependent(nullptr, &listener);
    EXPECT_EQ(0, hub->countDependents());

    hub->triggerDeferredUpdates();
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_TRUE(dropped.done.empty());
    // The queued message outlived its dependents and still reports done.
    EXPECT_EQ(std::vector<int32>{9}, kept.done);
}

TEST_F(Hub, CancelDropsEveryQueuedMessageOfTheObject)
{
    Subject subject, other;
    Listener listener;
    subject.addDependent(&listener);
    other.addDependent(&listener);
    subject.deferUpdate(1);
    other.deferUpdate(2);
    subject.deferUpdate(3);
    // Messages 1 and 3 go although the other object's 2 was queued between them.
    EXPECT_EQ(kResultOk, hub->cancelUpdates(&subject));
    hub->triggerDeferredUpdates();
    EXPECT_EQ((Delivered{{other.unknown(), 2}}), listener.heard);
    hub->removeDependent(nullptr, &listener);
}

TEST_F(Hub, DependentRemovedDuringADeliveryIsNotCalledLater)
{
    Subject subject;
    Listener first, second, third;
    // `second` is removed when the delivery has already begun but has not reached it, so the hub
    // must also strike it from the running delivery.
    first.onUpdate = [&](FUnknown*, int32) { subject.removeDependent(&second); };
    subject.addDependent(&first);
    subject.addDependent(&second);
    subject.addDependent(&third);

    subject.changed(1);
    EXPECT_TRUE(second.heard.empty());
    EXPECT_EQ(1u, third.heard.size());

    // Dropping the whole list mid-delivery blanks nothing: the delivery goes on.
    first.onUpdate = [&](FUnknown*, int32) { hub->removeDependent(&subject, nullptr); };
    // The list is now first, third, second. All three hear message 2, although the first call
    // empties the list.
    subject.addDependent(&second);
    subject.changed(2);
    EXPECT_EQ(2u, third.heard.size());
    EXPECT_EQ(1u, second.heard.size());
    EXPECT_EQ(0, hub->countDependents(&subject));
}

TEST_F(Hub, DependentAddedDuringADeliveryHearsOnlyLaterMessages)
{
    Subject subject;
    Listener first, late;
    first.onUpdate = [&](FUnknown*, int32 message)
    {
        // Limited to message 1 so that `late` is registered once.
        if (message == 1) subject.addDependent(&late);
    };
    subject.addDependent(&first);
    subject.changed(1);
    EXPECT_TRUE(late.heard.empty());
    subject.changed(2);
    EXPECT_EQ((Delivered{{subject.unknown(), 2}}), late.heard);
    hub->removeDependent(&subject, nullptr);
}

TEST_F(Hub, DrainInsideADeliveryPutsThatObjectsMessagesBackAtTheEnd)
{
    Subject a, b;
    Listener ofA, ofB;
    ofA.onUpdate = [&](FUnknown*, int32 message)
    {
        // Runs while `a` is still delivering 10. The drain may deliver b:2, but 1 and 3 belong to
        // the busy object and have to wait.
        if (message == 10) hub->triggerDeferredUpdates();
    };
    a.addDependent(&ofA);
    b.addDependent(&ofB);
    a.deferUpdate(1);
    b.deferUpdate(2);
    a.deferUpdate(3);

    a.changed(10);
    EXPECT_EQ((Delivered{{b.unknown(), 2}}), ofB.heard);
    EXPECT_EQ((Delivered{{a.unknown(), 10}}), ofA.heard);

    // No delivery of `a` is under way now, so 1 and 3 arrive in their old order. Neither is 10, so
    // no nested drain starts.
    hub->triggerDeferredUpdates();
    EXPECT_EQ((Delivered{{a.unknown(), 10}, {a.unknown(), 1}, {a.unknown(), 3}}), ofA.heard);

    // The same for a drain of the object itself.
    ofA.onUpdate = [&](FUnknown*, int32 message)
    {
        if (message == 10) hub->triggerDeferredUpdates(&a);
    };
    a.deferUpdate(4);
    a.changed(10);
    // Three earlier messages plus the new 10; a fifth entry would mean that 4 was delivered inside
    // the delivery.
    EXPECT_EQ(4u, ofA.heard.size());
    hub->triggerDeferredUpdates(&a);
    EXPECT_EQ((std::pair<FUnknown*, int32>{a.unknown(), 4}), ofA.heard.back());
    hub->removeDependent(nullptr, &ofA);
    hub->removeDependent(nullptr, &ofB);
}

TEST_F(Hub, MessagesDeferredDuringADrainAreDeliveredByIt)
{
    Subject a, b;
    Listener ofA, ofB;
    // Queues 7 while the drain is already running, so the drain has to look at the queue again
    // after each delivery.
    ofA.onUpdate = [&](FUnknown*, int32) { b.deferUpdate(7); };
    a.addDependent(&ofA);
    b.addDependent(&ofB);
    a.deferUpdate(1);
    hub->triggerDeferredUpdates();
    EXPECT_EQ((Delivered{{b.unknown(), 7}}), ofB.heard);
    hub->removeDependent(nullptr, &ofA);
    hub->removeDependent(nullptr, &ofB);
}

TEST_F(Hub, ADependentThatThrowsEndsTheDeliveryAndLeavesNoRecordBehind)
{
    Subject subject;
    Listener thrower, after;
    thrower.onUpdate = [](FUnknown*, int32 message)
    {
        if (message == 1) throw std::runtime_error("dependent failed");
    };
    subject.addDependent(&thrower);
    subject.addDependent(&after);

    EXPECT_THROW(subject.changed(1), std::runtime_error);
    EXPECT_TRUE(after.heard.empty());
    // The exception must not cost a reference: whatever the delivery took is given back.
    EXPECT_EQ(1, subject.getRefCount());

    // No delivery of the subject is left under way: a drain delivers its message.
    subject.deferUpdate(2);
    hub->triggerDeferredUpdates();
    EXPECT_EQ((Delivered{{subject.unknown(), 2}}), after.heard);

    // Messages put aside by a drain that a dependent aborts go back to the queue.
    Subject other;
    Listener ofOther;
    other.addDependent(&ofOther);
    ofOther.onUpdate = [&](FUnknown*, int32 message)
    {
        if (message == 10) hub->triggerDeferredUpdates();
    };
    thrower.onUpdate = [](FUnknown*, int32 message)
    {
        if (message == 3) throw std::runtime_error("dependent failed");
    };
    other.deferUpdate(4);
    subject.deferUpdate(3);
    // The nested drain puts other:4 aside because `other` is delivering, then delivers subject:3,
    // whose dependent throws. The exception passes through both deliveries.
    EXPECT_THROW(other.changed(10), std::runtime_error);
    // Would throw again if 3 were still queued. What is left is the 4 that had been put aside.
    hub->triggerDeferredUpdates();
    EXPECT_EQ((std::pair<FUnknown*, int32>{other.unknown(), 4}), ofOther.heard.back());
    hub->removeDependent(nullptr, &thrower);
    hub->removeDependent(nullptr, &after);
    hub->removeDependent(nullptr, &ofOther);
}

TEST_F(Hub, OnlyTheFirst10240DependentsAreCalled)
{
    Subject subject;
    struct Counter : FObject
    {
        void update(FUnknown*, int32) override { ++calls; }
        int calls = 0;
    } counter;
    // One registration more than a delivery serves, so exactly one call is missing.
    for (int i = 0; i < 10241; ++i)
        subject.addDependent(&counter);
    subject.changed(1);
    EXPECT_EQ(10240, counter.calls);

    hub->removeDependent(&subject, nullptr);
    // A shorter list after the very long one must be served in full.
    for (int i = 0; i < 1500; ++i)
        subject.addDependent(&counter);
    counter.calls = 0;
    subject.changed(1);
    EXPECT_EQ(1500, counter.calls);
    hub->removeDependent(&subject, nullptr);
}

TEST_F(Hub, AnObjectReleasedByItsDependentLivesUntilTheDeliveryEnds)
{
    std::vector<std::string> events;
    struct Watched : Subject
    {
        explicit Watched(std::vector<std::string>& events) : events(events) {}
        ~Watched() override { events.push_back("destroyed"); }
        void updateDone(int32) override { events.push_back("done"); }
        std::vector<std::string>& events;
    };
    auto* watched = new Watched(events);
    Listener owner;
    owner.onUpdate = [&](FUnknown*, int32)
    {
        events.push_back("update");
        // Gives up the only reference the test holds. The hub's own reference has to carry the
        // object through `updateDone`, hence "done" before "destroyed".
        watched->release();
    };
    watched->addDependent(&owner);
    EXPECT_EQ(kResultOk, hub->triggerUpdates(watched->unknown(), 5));
    EXPECT_EQ((std::vector<std::string>{"update", "done", "destroyed"}), events);
    // `watched` is a dangling pointer by now, so the removal goes by the dependent alone.
    hub->removeDependent(nullptr, &owner);
}

// Waits with a generous bound; CI machines may be slow.
bool waitFor(const std::atomic<bool>& flag)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!flag.load())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST_F(Hub, OverlappingDeliveriesOnTwoThreadsLeaveNoDeliveryUnderWay)
{
    // Both deliveries overlap each time; the flag decides which ends first, so that records are
    // taken away in either order.
    for (bool aFinishesFirst : {true, false})
    {
        Subject a, b;
        std::atomic<bool> aIn{false}, bIn{false}, aOut{false}, bOut{false};
        // Plain bools suffice: each is written by one delivering thread and read after the joins.
        bool okA = true, okB = true;
        Listener ofA, ofB;
        ofA.onUpdate = [&](FUnknown*, int32)
        {
            aIn = true;
            // Waiting for `bIn` forces the overlap. In the second round A also waits for `bOut`,
            // so B's delivery has returned before A's ends.
            okA = waitFor(bIn) && (aFinishesFirst || waitFor(bOut));
        };
        ofB.onUpdate = [&](FUnknown*, int32)
        {
            bIn = true;
            okB = waitFor(aIn) && (!aFinishesFirst || waitFor(aOut));
        };
        a.addDependent(&ofA);
        b.addDependent(&ofB);
        std::thread deliverA(
            [&]
            {
                a.changed(1);
                aOut = true;
            });
        std::thread deliverB(
            [&]
            {
                b.changed(1);
                bOut = true;
            });
        deliverA.join();
        deliverB.join();
        EXPECT_TRUE(okA && okB);

        // With a record left behind, a drain would put these messages aside again.
        a.deferUpdate(2);
        b.deferUpdate(2);
        // Runs the same listener actions on this thread. All four flags are set by now, so none of
        // the waits blocks.
        hub->triggerDeferredUpdates();
        EXPECT_EQ(2u, ofA.heard.size());
        EXPECT_EQ(2u, ofB.heard.size());
        hub->removeDependent(nullptr, &ofA);
        hub->removeDependent(nullptr, &ofB);
    }
}

TEST_F(Hub, DependentsComeAndGoWhileAnotherThreadDelivers)
{
    Subject subject;
    std::atomic<int> calls{0};
    struct Counting : FObject
    {
        explicit Counting(std::atomic<int>& calls) : calls(calls) {}
        void update(FUnknown*, int32) override { ++calls; }
        std::atomic<int>& calls;
    };
    Counting steady(calls), coming(calls);
    // Stays registered throughout, so every trigger has at least one dependent to call and every
    // deferred message has someone to wait for.
    subject.addDependent(&steady);

    constexpr int kRounds = 2000;
    std::thread deliverer(
        [&]
        {
            for (int i = 0; i < kRounds; ++i)
                hub->triggerUpdates(&subject, 1);
        });
    for (int i = 0; i < kRounds; ++i)
    {
        subject.addDependent(&coming);
        subject.removeDependent(&coming);
        // Message 2 stays queued until the drain after the join, so later rounds find it already
        // there.
        subject.deferUpdate(2);
    }
    deliverer.join();
    hub->triggerDeferredUpdates();
    // A lower bound: `steady` alone accounts for 2000 calls, and how often `coming` is hit depends
    // on timing.
    EXPECT_GE(calls.load(), kRounds);
    EXPECT_EQ(1, hub->countDependents(&subject));
    subject.removeDependent(&steady);
}

// Runs in a child process: the shutdown would end the singletons of the test binary.
TEST(UpdateHandlerDeathTest, InstanceIsCreatedOnceAndNotDuringShutdown)
{
    // The child folds its checks into the exit code, 0 when all hold. `instance(false)` only looks
    // and must find nothing at first, while `instance()` creates. After `releaseSingletons` even
    // `instance()` answers null. The listener is removed before that, while the hub still exists.
    EXPECT_EXIT(
        {
            bool notYet = UpdateHandler::instance(false) == nullptr;
            UpdateHandler* hub = UpdateHandler::instance();
            bool same = hub && UpdateHandler::instance() == hub && UpdateHandler::instance(false) == hub;
            bool installed = FObject::getUpdateHandler() == static_cast<IUpdateHandler*>(hub);

            Subject subject;
            Listener listener;
            subject.addDependent(&listener);
            subject.changed(3);
            bool delivered = listener.heard.size() == 1;
            subject.removeDependent(&listener);

            Singletons::releaseSingletons();
            bool gone = UpdateHandler::instance() == nullptr && FObject::getUpdateHandler() == nullptr;
            std::_Exit(notYet && same && installed && delivered && gone ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Quelmarsh
