/*
 * Checks the base object: class names, reference counts, interface queries, change messages and
 * the shutdown of singletons. Two small classes, one derived from the other, give the name and
 * cast tests a hierarchy to walk. Change messages are tested first without an update handler and
 * then with one that only records its calls. The handler is shared by the whole process, so the
 * test that sets it also takes it away. Singletons end for good at shutdown, which is why that
 * test runs in a child process.
 */
#include "base/fobject.h"
#include "base/fsingleton.h"
#include "base/iupdatehandler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

class A : public FObject
{
public:
    QM_DECLARE_CLASS(A, FObject)
};

class B : public A
{
public:
    QM_DECLARE_CLASS(B, A)

    ~B() override
    {
        // Writes through a pointer to the test's variable, because the object itself can no longer
        // be asked once it is gone.
        if (countSeen) *countSeen = getRefCount();
    }
    // Keeps the messages in order of arrival, so a test sees both which came and how many.
    void updateDone(int32 message) override { doneMessages.push_back(message); }

    int32* countSeen = nullptr;
    std::vector<int32> doneMessages;
};

TEST(FObject, ClassIdentityByName)
{
    B b;
    EXPECT_STREQ("B", b.isA());
    EXPECT_TRUE(b.isA("B"));
    EXPECT_FALSE(b.isA("A"));
    // The flag decides whether base classes count: with true the name A is found above B, with
    // false only B itself would match.
    EXPECT_TRUE(b.isTypeOf("A", true));
    EXPECT_TRUE(b.isTypeOf("FObject", true));
    EXPECT_FALSE(b.isTypeOf("A", false));
    EXPECT_FALSE(b.isTypeOf(nullptr, true));
    EXPECT_FALSE(b.isTypeOf("C", true));

    FObject plain;
    EXPECT_TRUE(plain.isTypeOf("FObject", false));
    EXPECT_FALSE(plain.isTypeOf(nullptr));
}

TEST(FObject, ReferenceCountingAndDestruction)
{
    int32 countInDestructor = 0;
    B* b = new B;
    b->countSeen = &countInDestructor;
    EXPECT_EQ(1, b->getRefCount());
    EXPECT_EQ(2u, b->addRef());
    EXPECT_EQ(1u, b->release());
    // This release deletes the object, so b must not be used below.
    EXPECT_EQ(0u, b->release());
    // While the destructor runs the count reads -1000 and not 0.
    EXPECT_EQ(-1000, countInDestructor);
}

TEST(FObject, QueryInterfaceAnswersItsThreeIds)
{
    B* b = new B;
    // All three ids lead to the same IDependent address. A successful query adds a reference, so
    // the count is 2 until the release at the end of the round.
    for (const FUID* id : {&FUnknown::iid, &IDependent::iid, &FObject::iid()})
    {
        void* object = nullptr;
        EXPECT_EQ(kResultOk, b->queryInterface(*id, &object));
        EXPECT_EQ(static_cast<IDependent*>(b), object);
        EXPECT_EQ(2, b->getRefCount());
        b->release();
    }
    // Starts out non-null, so the null afterwards proves that a refused query clears the target.
    void* object = b;
    EXPECT_EQ(kNoInterface, b->queryInterface(IUpdateHandler::iid, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(1, b->getRefCount());

    EXPECT_EQ(b, castToObject<A>(b));
    EXPECT_EQ(nullptr, castToObject<B>(nullptr));
    A* a = new A;
    EXPECT_EQ(nullptr, castToObject<B>(a));
    // The failed cast left no extra reference behind, so one release is enough to delete a.
    EXPECT_EQ(1, a->getRefCount());
    a->release();
    b->release();
}

TEST(FObject, EqualInstanceIsTheSameAddress)
{
    A a1, a2;
    EXPECT_TRUE(a1.isEqualInstance(&a1));
    EXPECT_FALSE(a1.isEqualInstance(&a2));
}

// Notes the calls and passes nothing on to the dependents. The fixed reference counts mean it is
// never deleted through release, so it can live on the stack.
class RecordingHandler : public IUpdateHandler
{
public:
    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult addDependent(FUnknown* object, IDependent*) override
    {
        calls.push_back("add");
        lastObject = object;
        return kResultOk;
    }
    tresult removeDependent(FUnknown*, IDependent*) override
    {
        calls.push_back("remove");
        return kResultOk;
    }
    tresult triggerUpdates(FUnknown*, int32 message) override
    {
        calls.push_back("trigger " + std::to_string(message));
        return kResultOk;
    }
    tresult deferUpdates(FUnknown*, int32 message) override
    {
        calls.push_back("defer " + std::to_string(message));
        return kResultOk;
    }
    std::vector<std::string> calls;
    FUnknown* lastObject = nullptr;
};

TEST(FObject, ChangesGoThroughTheProcessWideHandler)
{
    // The first half needs a process without a handler; changes then reach the object's own
    // updateDone directly, as 7 and 8.
    ASSERT_EQ(nullptr, FObject::getUpdateHandler());
    B b;
    b.changed(7);
    b.deferUpdate(8);
    b.addDependent(&b); // nothing to forward to
    EXPECT_EQ((std::vector<int32>{7, 8}), b.doneMessages);

    RecordingHandler handler;
    FObject::setUpdateHandler(&handler);
    b.addDependent(&b);
    b.removeDependent(&b);
    b.changed(7);
    b.deferUpdate(9);
    // The pointer must be cleared before the local handler goes out of scope.
    FObject::setUpdateHandler(nullptr);

    EXPECT_EQ((std::vector<std::string>{"add", "remove", "trigger 7", "defer 9"}), handler.calls);
    EXPECT_EQ(static_cast<FUnknown*>(&b), handler.lastObject);
    // Still the two messages from before: with a handler set, the object leaves the notification
    // to it.
    EXPECT_EQ(2u, b.doneMessages.size());
}

// Adds its letter to the log on destruction, so the log spells the order in which objects ended.
// The log must outlive it.
struct Tracked : FObject
{
    explicit Tracked(std::string* log, char name) : log(log), name(name) {}
    ~Tracked() override { *log += name; }
    std::string* log;
    char name;
};

// These pointers are the slots that lazySingleton fills and that the shutdown sets back to null.
Tracked* singletonA = nullptr;
Tracked* singletonB = nullptr;
Tracked* lateSingleton = nullptr;

// Runs in a child process: the shutdown it starts would end every singleton of the test binary.
TEST(FObjectDeathTest, SingletonsAreReleasedInRegistrationOrderAndNotRecreated)
{
    // The child reports through its exit code, so all checks are joined into one flag. A and B are
    // created; X is not, as its slot is filled; N is not, as creation was not asked for; L is not,
    // as shutdown has passed. The log must therefore read AB. _Exit ends the child without running
    // static destructors.
    EXPECT_EXIT(
        {
            std::string log;
            Singletons::lazySingleton(singletonA, true, [&] { return new Tracked(&log, 'A'); });
            Singletons::lazySingleton(singletonB, true, [&] { return new Tracked(&log, 'B'); });
            Tracked* again =
                Singletons::lazySingleton(singletonA, true, [&] { return new Tracked(&log, 'X'); });
            bool sameObject = again == singletonA;
            bool notCreatedWhenNotAsked =
                Singletons::lazySingleton(lateSingleton, false, [&] { return new Tracked(&log, 'N'); }) ==
                nullptr;

            Singletons::releaseSingletons();

            bool shutDown = Singletons::isSingletonShutdown();
            bool cleared = singletonA == nullptr && singletonB == nullptr;
            Tracked* late =
                Singletons::lazySingleton(lateSingleton, true, [&] { return new Tracked(&log, 'L'); });
            bool ok = sameObject && notCreatedWhenNotAsked && log == "AB" && shutDown && cleared && !late &&
                      !lateSingleton;
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Quelmarsh
