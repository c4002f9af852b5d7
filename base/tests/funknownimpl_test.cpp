/*
 * Checks the reference-counting base template: which view of an object each interface id yields,
 * how the views share one count, and what happens when it reaches zero. Two made-up interfaces and
 * an object that reports into an outside record serve the tests. The record outlives the object,
 * so it can be read after the last release has destroyed it. Objects are created with new, begin
 * with a count of one and are ended by release, not by delete.
 */
#include "base/funknownimpl.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

class IFirst : public FUnknown
{
public:
    // Hides the iid inherited from FUnknown, so that each interface answers to its own id.
    static constexpr FUID iid{0x11111111, 0x22222222, 0x33333333, 0x44444444};
    virtual int32 first() = 0;
};

class ISecond : public FUnknown
{
public:
    static constexpr FUID iid{0x55555555, 0x66666666, 0x77777777, 0x88888888};
    virtual int32 second() = 0;
};

struct Trace
{
    int32 finalReleases = 0;
    int32 countInDestructor = 0;
    bool destroyed = false;
};

class Both : public FUnknownImpl::ImplementsImpl<IFirst, ISecond>
{
public:
    explicit Both(Trace& trace) : trace(trace) {}
    ~Both() override
    {
        // Reads the count while the object is being destroyed; the test expects the deletion
        // marker here, not 0.
        trace.countInDestructor = referenceCount();
        trace.destroyed = true;
    }
    int32 first() override { return 1; }
    int32 second() override { return 2; }

protected:
    // Reaches this override only while the object is still whole, so a count of 1 also shows that
    // the call came before the destructor.
    void onFinalRelease() override { ++trace.finalReleases; }

private:
    Trace& trace;
};

TEST(ImplementsImpl, AnswersEachListedViewAndFUnknownWithTheFirst)
{
    Trace trace;
    auto* object = new Both(trace);
    EXPECT_EQ(1, object->referenceCount());

    void* view = nullptr;
    ASSERT_EQ(kResultOk, static_cast<IFirst*>(object)->queryInterface(ISecond::iid, &view));
    EXPECT_EQ(static_cast<ISecond*>(object), view);
    EXPECT_EQ(2, static_cast<ISecond*>(view)->second());
    ASSERT_EQ(kResultOk, static_cast<ISecond*>(object)->queryInterface(IFirst::iid, &view));
    EXPECT_EQ(static_cast<IFirst*>(object), view);
    ASSERT_EQ(kResultOk, static_cast<ISecond*>(object)->queryInterface(FUnknown::iid, &view));
    // FUnknown is a base twice over, once through each interface, so the cast has to name a path.
    // Asking through ISecond must still give the IFirst path, which lets callers compare
    // identities.
    EXPECT_EQ(static_cast<FUnknown*>(static_cast<IFirst*>(object)), view);
    // One from the creation and three from the successful queries.
    EXPECT_EQ(4, object->referenceCount()) << "every answer adds one reference, both views share the count";

    // Set to something other than null, so the null afterwards proves that the failed query
    // cleared it.
    view = &trace;
    const FUID unknownId{0x01020304, 0, 0, 0};
    EXPECT_EQ(kNoInterface, object->queryInterface(unknownId, &view));
    EXPECT_EQ(nullptr, view);
    EXPECT_EQ(kInvalidArgument, object->queryInterface(IFirst::iid, nullptr));
    EXPECT_EQ(4, object->referenceCount());

    // Each release returns what is left, whichever view it goes through: 3, 2, 1 and then 0, which
    // deletes the object.
    EXPECT_EQ(3u, static_cast<ISecond*>(object)->release());
    EXPECT_EQ(2u, static_cast<IFirst*>(object)->release());
    EXPECT_EQ(1u, object->release());
    EXPECT_FALSE(trace.destroyed);
    EXPECT_EQ(0u, object->release());
    EXPECT_TRUE(trace.destroyed);
    EXPECT_EQ(1, trace.finalReleases);
    EXPECT_EQ(FUnknownImpl::ImplementsImpl<IFirst>::kDeleting, trace.countInDestructor);
    EXPECT_EQ(-1000, trace.countInDestructor);
}

class One : public FUnknownImpl::ImplementsImpl<IFirst>
{
public:
    int32 first() override { return 1; }
};

TEST(ImplementsImpl, ASingleInterfaceAnswersItselfForFUnknown)
{
    auto* object = new One;
    void* view = nullptr;
    ASSERT_EQ(kResultOk, object->queryInterface(FUnknown::iid, &view));
    EXPECT_EQ(static_cast<FUnknown*>(static_cast<IFirst*>(object)), view);
    EXPECT_EQ(kNoInterface, object->queryInterface(ISecond::iid, &view));
    EXPECT_EQ(nullptr, view);
    // Drops the reference from the successful query; the failed one added none, so the next
    // release is the last.
    object->release();
    EXPECT_EQ(0u, object->release());
}

TEST(ImplementsImpl, CountsAcrossThreadsAndDeletesOnce)
{
    Trace trace;
    auto* object = new Both(trace);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [object]
            {
                for (int i = 0; i < 10000; ++i)
                {
                    // The test's own reference keeps the count between 1 and 5, so no thread can
                    // trigger the deletion. A lost update would leave something other than 1 after
                    // the joins.
                    object->addRef();
                    object->release();
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(1, object->referenceCount());
    object->release();
    EXPECT_EQ(1, trace.finalReleases);
}

} // namespace
} // namespace Quelmarsh
