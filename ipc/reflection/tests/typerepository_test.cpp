/*
 * Checks the process-wide type table, one model's own list of types and the per-thread reading
 * mark. The table is shared by everything in the process, so cases that rely on exact ids or
 * register the built-ins go through inFreshProcess, while the others take a new id and compare
 * against it. Small structs with their own reflectors feed the table, and an atomic counter or
 * flag set inside describe() shows when and how often a description is built. The threaded cases
 * depend on the table lock being held for the whole of a description and for the first setting of
 * an id.
 */
#include "ipc/reflection/readingscope.h"
#include "ipc/reflection/reflector.h"
#include "ipc/reflection/tests/freshprocess_testsupport.h"
#include "ipc/reflection/typerepository.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace Quelmarsh::RTK
{
namespace
{

struct Probe
{
    int16 level = 0;
};

struct ProbeReflector : DefaultReflectorImpl<Probe>
{
    void describe() override
    {
        reflected().setName("probe");
        declareField(reflected(), "level", &Probe::level);
    }
};

TEST(TypeTable, HandsOutIdsFromOneAndKeepsSlotZeroEmpty)
{
    // The literal ids 1, 2 and 3 hold only where nothing has taken an id before.
    inFreshProcess(
        []
        {
            CHECK_IN_CHILD(TypeRepository::newTypeId() == 1);
            CHECK_IN_CHILD(TypeRepository::newTypeId() == 2);
            CHECK_IN_CHILD(TypeRepository::entry(0) == nullptr);
            TypeRepository::setName(0, "zero");
            TypeRepository::registerValueType(0, "zero", 4, nullptr);
            // Both writes above found no slot to fill, since 0 never gets an entry.
            CHECK_IN_CHILD(TypeRepository::isUnregistered(0));
            CHECK_IN_CHILD(TypeRepository::typeName(0) == "type_0");
            // Naming and registering id 0 used up no id, so 3 follows 2.
            CHECK_IN_CHILD(TypeRepository::newTypeId() == 3);
        });
}

TEST(TypeTable, BuiltinsRegisterOnceAndLeaveEarlierRegistrationsAlone)
{
    inFreshProcess(
        []
        {
            // int16 is met first as the type of a declared field, float by its id alone.
            const TypeId probe = registerReflectedClass<Probe, ProbeReflector>();
            CHECK_IN_CHILD(TypeRepository::reflectedType(probe) != nullptr);
            const TypeId int16Id = typeIdOf<int16>();
            const Core::String generated = "type_" + std::to_string(int16Id);
            // Asking for the name also stores it, so int16 has an entry from here on and the
            // built-in registration must pass it by.
            CHECK_IN_CHILD(TypeRepository::typeName(int16Id) == generated);
            // Only the id is taken: float has no entry yet, so registerBuiltinTypes still fills in
            // its name and size.
            const TypeId floatId = typeIdOf<float>();

            CHECK_IN_CHILD(TypeRepository::registerBuiltinTypes());
            CHECK_IN_CHILD(TypeRepository::typeName(typeIdOf<char>()) == "int8");
            CHECK_IN_CHILD(TypeRepository::typeName(typeIdOf<uint8>()) == "uint8");
            CHECK_IN_CHILD(TypeRepository::typeName(typeIdOf<Core::StringView>()) == "Core::StringView");
            CHECK_IN_CHILD(TypeRepository::typeName(int16Id) == generated);
            // A creator here would mean the built-in registration had run over the existing entry.
            CHECK_IN_CHILD(TypeRepository::entry(int16Id)->creator == nullptr);
            CHECK_IN_CHILD(typeIdOf<float>() == floatId);
            CHECK_IN_CHILD(TypeRepository::typeName(floatId) == "float");
            CHECK_IN_CHILD(TypeRepository::entry(floatId)->size == 4);

            // The second call hands out no id and overwrites nothing.
            TypeRepository::setName(typeIdOf<bool>(), "renamed");
            // This probe takes an id itself. If it gets 40 and the second registration takes none,
            // the next one is 41.
            const TypeId before = TypeRepository::newTypeId();
            CHECK_IN_CHILD(TypeRepository::registerBuiltinTypes());
            CHECK_IN_CHILD(TypeRepository::newTypeId() == before + 1);
            CHECK_IN_CHILD(TypeRepository::typeName(typeIdOf<bool>()) == "renamed");
        });
}

TEST(TypeTable, NamesAnIdWithoutNameOrReflectorByItsNumberAndKeepsIt)
{
    const TypeId id = TypeRepository::newTypeId();
    const Core::String expected = "type_" + std::to_string(id);
    EXPECT_EQ(expected, TypeRepository::typeName(id));
    // entry() may be read only under the lock. The lock is recursive, so setName and typeName
    // below can take it again on this thread.
    auto guard = TypeRepository::lock();
    ASSERT_NE(nullptr, TypeRepository::entry(id));
    EXPECT_EQ(expected, TypeRepository::entry(id)->name);
    // A generated name is stored like a given one, so setName simply replaces it.
    TypeRepository::setName(id, "given");
    EXPECT_EQ("given", TypeRepository::typeName(id));
}

struct Counted
{
    int32 value = 0;
};

// Counts the runs of CountedReflector::describe().
std::atomic<int> countedDescriptions{0};

struct CountedReflector : DefaultReflectorImpl<Counted>
{
    void describe() override
    {
        ++countedDescriptions;
        reflected().setName("counted");
    }
};

TEST(TypeTable, NamesAReflectedTypeByItsDescriptionBuiltOnce)
{
    const TypeId id = registerReflectedClass<Counted, CountedReflector>();
    EXPECT_EQ("counted", TypeRepository::typeName(id));
    // The first call stored the description's name in the entry, so this one answers without the
    // reflector.
    EXPECT_EQ("counted", TypeRepository::typeName(id));
    IReflectedType* reflected = TypeRepository::reflectedType(id);
    ASSERT_NE(nullptr, reflected);
    EXPECT_EQ(id, reflected->id());
    // Two names and one direct request together ran describe() a single time.
    EXPECT_EQ(1, countedDescriptions.load());
    EXPECT_TRUE(TypeRepository::hasReflector(id));
    auto guard = TypeRepository::lock();
    EXPECT_EQ(int32(sizeof(Counted)), TypeRepository::entry(id)->size);
}

TEST(TypeTable, IdsWithoutEntryOrNeverHandedOutStoreNothing)
{
    const TypeId empty = TypeRepository::newTypeId();
    EXPECT_EQ(nullptr, TypeRepository::reflectedType(empty));
    EXPECT_TRUE(TypeRepository::isUnregistered(empty));

    // Far past the last slot, so the range check refuses it although it is not 0.
    const TypeId beyond = TypeRepository::newTypeId() + 1000;
    // The answer is true even though nothing is stored; the checks below show that.
    EXPECT_TRUE(TypeRepository::registerValueType(beyond, "ghost", 4, nullptr));
    TypeRepository::setSize(beyond, 8);
    EXPECT_TRUE(TypeRepository::isUnregistered(beyond));
    EXPECT_FALSE(TypeRepository::hasReflector(beyond));
    EXPECT_EQ(nullptr, TypeRepository::reflectedType(beyond));
    EXPECT_EQ(nullptr, TypeRepository::entry(beyond));
    EXPECT_EQ("type_" + std::to_string(beyond), TypeRepository::typeName(beyond));
    // typeName made up a name just now but must not have left an entry behind.
    EXPECT_TRUE(TypeRepository::isUnregistered(beyond));
}

struct Shared
{
    int32 a = 0;
    int32 b = 0;
};

std::atomic<bool> sharedDescribing{false};

struct SharedReflector : DefaultReflectorImpl<Shared>
{
    void describe() override
    {
        reflected().setName("shared");
        declareField(reflected(), "a", &Shared::a);
        // Raised between the two fields, with the table lock held by the describing thread.
        sharedDescribing = true;
        // Gives a thread that would not wait every chance to see the half-built type.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        declareField(reflected(), "b", &Shared::b);
    }
};

TEST(TypeTable, AnotherThreadWaitsForTheTypeBeingDescribed)
{
    const TypeId id = registerReflectedClass<Shared, SharedReflector>();
    std::thread describer([id] { TypeRepository::reflectedType(id); });
    // Waits until describe() is running on the other thread, so the request below is sure to meet
    // a description already begun.
    while (!sharedDescribing)
        std::this_thread::yield();
    const IReflectedType* seen = TypeRepository::reflectedType(id);
    // Joined before the assertions, because a failing ASSERT leaves the function and destroying a
    // joinable std::thread ends the process.
    describer.join();
    ASSERT_NE(nullptr, seen);
    // A count of 1 would mean that only "a" had been declared when this thread got its answer.
    EXPECT_EQ(2u, seen->fieldCount());
}

// Used by this test alone, so its id variable is still 0 when the threads start.
struct Raced
{
};

TEST(TypeTable, ConcurrentFirstUsesAgreeOnOneId)
{
    // Sized up front: each thread writes its own element and the vector never reallocates under
    // them.
    std::vector<TypeId> seen(8);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back(
            [&, i]
            {
                // Holds the threads back until all are created, so that their first uses overlap.
                while (!go)
                    std::this_thread::yield();
                seen[i] = typeIdOf<Raced>();
            });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    for (TypeId id : seen)
        EXPECT_EQ(seen[0], id);
    // Needed besides the comparison, since eight untouched zeros would agree as well.
    EXPECT_NE(0u, seen[0]);
}

TEST(TypeRepositoryList, KeepsTypesInOrderWithTheirTags)
{
    // An instance only appends to its own list; 7 and 3 are plain values here and are not looked
    // up in the table.
    TypeRepository model;
    model.add(7);
    model.add(3, 42);
    model.setVersion("1.0");
    ASSERT_EQ(2u, model.count());
    EXPECT_EQ(7u, model.records()[0].typeId);
    EXPECT_EQ(0u, model.records()[0].tag);
    EXPECT_EQ(42u, model.records()[1].tag);
}

TEST(ReadingScope, NestsPerThread)
{
    // Starts true, so a false answer can only come from the other thread.
    bool otherSaw = true;
    auto askOther = [&]
    {
        std::thread other([&] { otherSaw = ReadingScope::isInside(); });
        other.join();
        return otherSaw;
    };
    ReadingScope::leave(); // no mark: nothing happens
    EXPECT_FALSE(ReadingScope::isInside());
    ReadingScope::enter();
    ReadingScope::enter();
    ReadingScope::leave();
    // Two enters and one leave keep one mark. Had the unmatched leave above counted as -1, the sum
    // would be 0 and this would fail.
    EXPECT_TRUE(ReadingScope::isInside());
    EXPECT_FALSE(askOther());
    ReadingScope::leave();
    EXPECT_FALSE(ReadingScope::isInside());
    EXPECT_FALSE(askOther());
}

} // namespace
} // namespace Quelmarsh::RTK
