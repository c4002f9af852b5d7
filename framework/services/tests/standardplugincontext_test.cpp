/*
 * Tests the process-wide container that passes an interface query to the host interfaces added to
 * it, in the order of adding, until one answers. HostInterface plays the host object and counts
 * its references, Registered adds such objects for the length of a scope, and ask sends one query.
 * The container outlives each test, so whatever a test adds has to be removed again before its
 * stack objects die.
 */
#include "framework/services/standardplugincontext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Quelmarsh::StandardPluginContext
{
namespace
{

constexpr FUID kSharedId{0x3F1C9A70, 0x5B2E4D18, 0x9E6A0C43, 0x71D8B2F5};
constexpr FUID kOtherId{0x6A04E2D9, 0x8C314F67, 0xB05E93A1, 0x2D7F6C08};

// A host interface that answers the ids it is given with itself, counting references.
class HostInterface final : public FUnknown
{
public:
    explicit HostInterface(std::vector<FUID> offered) : offered(std::move(offered)) {}

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        for (const FUID& id : offered)
        {
            if (id == interfaceId)
            {
                // The reference goes to the caller with the pointer; the tests see it in the
                // count.
                addRef();
                *object = this;
                return kResultOk;
            }
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++references; }
    // Reaching zero deletes nothing, because these objects live on the stack of a test or a
    // thread.
    uint32 release() override { return --references; }

    // Atomic because the threaded test queries one object from four threads at once.
    std::atomic<uint32> references{1};

private:
    std::vector<FUID> offered;
};

// Takes out of the process-wide container what a test put in.
struct Registered
{
    Registered(std::initializer_list<FUnknown*> added) : added(added)
    {
        for (FUnknown* hostInterface : added)
            InterfaceContainer::instance().addHostInterface(hostInterface);
    }
    // Runs before the host interfaces die, since the tests declare them first. A test may already
    // have removed some of them: removing an absent one does nothing.
    ~Registered()
    {
        for (FUnknown* hostInterface : added)
            InterfaceContainer::instance().removeHostInterface(hostInterface);
    }
    std::vector<FUnknown*> added;
};

void* ask(const FUID& id, tresult& result)
{
    // Starts out non-null, so a null answer proves that the container wrote it.
    void* object = reinterpret_cast<void*>(0x1);
    result = InterfaceContainer::instance().queryInterface(id, &object);
    return object;
}

TEST(InterfaceContainer, EmptyContainerAnswersNoInterfaceAndNull)
{
    tresult result = kResultOk;
    EXPECT_EQ(ask(kSharedId, result), nullptr);
    EXPECT_EQ(result, kNoInterface);
    // Both calls answer 1: the count of the single instance does not move.
    EXPECT_EQ(InterfaceContainer::instance().addRef(), 1u);
    EXPECT_EQ(InterfaceContainer::instance().release(), 1u);
    EXPECT_EQ(&InterfaceContainer::instance(), &InterfaceContainer::instance());
}

TEST(InterfaceContainer, FirstAddedInterfaceThatOffersTheIdAnswers)
{
    HostInterface first({kSharedId});
    HostInterface second({kSharedId, kOtherId});
    Registered registered{&first, &second};

    tresult result = kNoInterface;
    EXPECT_EQ(ask(kSharedId, result), &first);
    EXPECT_EQ(result, kResultOk);
    // One reference from construction and one from the query. The second object is registered too
    // and still has 1, so the container holds no reference of its own.
    EXPECT_EQ(first.references, 2u);
    EXPECT_EQ(second.references, 1u);
    EXPECT_EQ(ask(kOtherId, result), &second);
    EXPECT_EQ(result, kResultOk);
    EXPECT_EQ(ask(FUID(1, 2, 3, 4), result), nullptr);
    EXPECT_EQ(result, kNoInterface);
}

TEST(InterfaceContainer, RemoveTakesOnlyTheFirstOccurrence)
{
    HostInterface first({kSharedId});
    HostInterface second({kSharedId});
    Registered registered{&first, &second, &first};
    // First, second, first becomes second, first, so the second object answers next.
    InterfaceContainer::instance().removeHostInterface(&first);

    tresult result = kNoInterface;
    EXPECT_EQ(ask(kSharedId, result), &second);
    InterfaceContainer::instance().removeHostInterface(&second);
    EXPECT_EQ(ask(kSharedId, result), &first);                   // the later occurrence is still there
    InterfaceContainer::instance().removeHostInterface(&second); // absent: nothing happens
    EXPECT_EQ(ask(kSharedId, result), &first);
}

TEST(InterfaceContainer, QueriesAndChangesFromManyThreads)
{
    HostInterface stable({kSharedId});
    Registered registered{&stable};
    std::vector<std::thread> threads;
    std::atomic<int> wrongAnswers{0};
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&]
            {
                // Offers just the other id, so the stable object has to answer the shared one
                // however many of these come and go. Each round removes it again before the
                // thread's stack ends.
                HostInterface own({kOtherId});
                for (int i = 0; i < 500; ++i)
                {
                    InterfaceContainer::instance().addHostInterface(&own);
                    tresult result = kNoInterface;
                    if (ask(kSharedId, result) != &stable) ++wrongAnswers;
                    InterfaceContainer::instance().removeHostInterface(&own);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrongAnswers, 0);
}

} // namespace
} // namespace Quelmarsh::StandardPluginContext
