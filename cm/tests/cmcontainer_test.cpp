/*
 * Runs the behaviour shared by the containers: references under the three ownership flags, bulk
 * adding and removing, visiting with predicates, parallel visits and the stored flag. The typed
 * tests repeat the same checks for array, ordered array, linked list and hash table, while the
 * others pick a container that suits the case. Reference counts serve as the evidence for
 * ownership, so the tests keep a reference of their own to the values they inspect. Two helpers
 * support the later tests: a predicate that tallies visits per thread, and a streamer over a
 * string.
 */
#include "base/fstreamer.h"
#include "cm/cmarray.h"
#include "cm/cmhashtable.h"
#include "cm/cmlinkedlist.h"
#include "cm/cmorderedarray.h"
#include "cm/tests/cmtestvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace Quelmarsh
{
namespace
{

using CmTest::keysOf;
using CmTest::makeValue;
using CmTest::makeValues;
using CmTest::Predicate;
using Keys = std::vector<int32>;

// An empty fixture that only carries the type; the typed tests below reach the container class as
// TypeParam.
template <class Container>
class CmOwnership : public testing::Test
{
};

using Containers = testing::Types<CmArray, CmOrderedArray, CmLinkedList, CmHashTable>;
TYPED_TEST_SUITE(CmOwnership, Containers);

TYPED_TEST(CmOwnership, SharedRetainsAndReleasesNotOwnedNeverTouches)
{
    auto value = makeValue(1);
    for (int16 flag : {CmContainer::kShared, CmContainer::kNotOwned})
    {
        // The test's own reference is one; a shared container adds a second, a container that does
        // not own adds none.
        const int32 added = flag == CmContainer::kShared ? 2 : 1;
        auto container = owned(new TypeParam);
        container->setOwnership(flag);
        EXPECT_TRUE(container->add(value));
        EXPECT_EQ(value->getRefCount(), added);
        EXPECT_TRUE(container->remove(value));
        EXPECT_EQ(value->getRefCount(), 1);
        // Added once more so that the destructor, and not remove, has to give the reference back.
        EXPECT_TRUE(container->add(value));
        EXPECT_EQ(value->getRefCount(), added);
        container = nullptr;
        EXPECT_EQ(value->getRefCount(), 1);
    }
}

TYPED_TEST(CmOwnership, OwningCopiesCloneAndRemovalReleases)
{
    auto values = makeValues(2);
    auto source = owned(new TypeParam);
    // Only pointers are held here, so the source must not outlive the values; it serves the last
    // check, copying without cloning.
    source->setOwnership(CmContainer::kNotOwned);
    for (const auto& value : values)
        source->add(value);

    auto copy = owned(new TypeParam);
    // Source and copy both own their elements. Sharing the pointers would have both release the
    // same reference, so copying has to clone.
    copy->setOwnership(CmContainer::kOwned);
    auto ownedSource = owned(new CmLinkedList);
    ownedSource->setOwnership(CmContainer::kOwned);
    for (const auto& value : values)
        ownedSource->add(value->clone());
    copy->copyFrom(*ownedSource);
    EXPECT_EQ(copy->getOwnership(), CmContainer::kOwned);
    EXPECT_EQ(copy->getCount(), 2);
    auto clone = owned(copy->clone());
    EXPECT_EQ(clone->getOwnership(), CmContainer::kOwned);
    // The casts give the list one common element type, as the two pointers are of the concrete
    // container class.
    for (const CmContainer* container :
         {static_cast<const CmContainer*>(copy.get()), static_cast<const CmContainer*>(clone.get())})
        for (CmObject* element : CmTest::elementsOf(*container))
        {
            // The element is equal to one in the source but is another object, and its single
            // reference belongs to the container it sits in.
            EXPECT_FALSE(ownedSource->containsInstance(element));
            EXPECT_TRUE(ownedSource->containsEqual(element));
            EXPECT_EQ(element->getRefCount(), 1);
        }
    for (const auto& element : CmTest::elementsOf(*ownedSource))
        EXPECT_EQ(element->getRefCount(), 1);

    // Removal releases the reference the owning container took over.
    auto kept = makeValue(7);
    // The count goes to 2, add takes over one of the two without raising it, and remove brings it
    // back to 1.
    kept->addRef();
    copy->add(kept);
    EXPECT_TRUE(copy->remove(kept));
    EXPECT_EQ(kept->getRefCount(), 1);

    // A container of flag 0 copies the pointers themselves.
    auto pointers = owned(new TypeParam);
    pointers->copyFrom(*source);
    EXPECT_TRUE(pointers->containsInstance(values[0]));
    EXPECT_EQ(values[0]->getRefCount(), 1);
}

TYPED_TEST(CmOwnership, IndexBoundsAndEmptyLookups)
{
    auto container = owned(new TypeParam);
    auto value = makeValue(3);
    EXPECT_EQ(container->indexOf(value), -1);
    EXPECT_EQ(container->at(0), nullptr);
    // Null is refused as an element, which is what lets at() and findEqual() use null for nothing
    // found.
    EXPECT_FALSE(container->add(nullptr));
    container->add(value);
    EXPECT_EQ(container->at(-1), nullptr);
    // With one element the count, 1, is the first index past the end and yields null, just as -1
    // does.
    EXPECT_EQ(container->at(container->getCount()), nullptr);
    EXPECT_EQ(container->at(0), value.get());
    // Looking for null is answered like any other miss, with -1, null, 0 or false according to the
    // method.
    EXPECT_EQ(container->indexOf(nullptr), -1);
    EXPECT_EQ(container->findEqual(nullptr), nullptr);
    EXPECT_EQ(container->countEqual(nullptr), 0);
    EXPECT_FALSE(container->containsInstance(nullptr));
}

TEST(CmContainer, AddAllFromLeavesTheReferencesAsAsked)
{
    auto values = makeValues(2);
    auto source = owned(new CmArray);
    for (const auto& value : values)
        source->add(value);

    auto retaining = owned(new CmLinkedList);
    // The explicit true makes the list retain the elements although its flag is not a retaining
    // one: the count goes from 1 to 2.
    EXPECT_TRUE(retaining->addAllFrom(*source, true));
    EXPECT_EQ(values[0]->getRefCount(), 2);
    // The flag is changed so that the destructor gives back the references taken above; otherwise
    // they would stay behind.
    retaining->setOwnership(CmContainer::kOwned);
    retaining = nullptr;
    EXPECT_EQ(values[0]->getRefCount(), 1);

    auto shared = owned(new CmLinkedList);
    shared->setOwnership(CmContainer::kShared);
    EXPECT_TRUE(shared->addAllFrom(*source, false));
    EXPECT_EQ(values[0]->getRefCount(), 1);
    // With false no references were taken, so the flag must be reset before the destructor runs,
    // or it would release references the list does not have.
    shared->setOwnership(CmContainer::kNotOwned);

    auto cloning = owned(new CmArray);
    cloning->setOwnership(CmContainer::kOwned);
    // Without a second argument the container's own flag decides, and an owning container clones.
    EXPECT_TRUE(cloning->addAllFrom(*source));
    EXPECT_EQ(keysOf(*cloning), (Keys{0, 1}));
    EXPECT_FALSE(cloning->containsInstance(values[0]));

    // A refused clone is not leaked and a refused element keeps its count.
    auto full = owned(new CmArray(1, 0));
    // Room for one element and no growth, so the second of the two values is refused.
    full->setOwnership(CmContainer::kShared);
    full->addAllFrom(*source, false);
    EXPECT_EQ(values[1]->getRefCount(), 1);
    EXPECT_EQ(values[0]->getRefCount(), 1);
    // Same reason as for the shared list above: the element was added without a reference, so none
    // may be released.
    full->setOwnership(CmContainer::kNotOwned);
}

TEST(CmContainer, RemovalAndMergingByEqualityOrIdentity)
{
    auto values = makeValues(4);
    // The twins have the keys 0 and 1 and so equal the first two values without being the same
    // objects.
    auto twins = makeValues(2);
    auto array = owned(new CmArray);
    for (const auto& value : values)
        array->add(value);
    array->add(twins[1]);

    auto others = owned(new CmLinkedList);
    for (const auto& twin : twins)
        others->add(twin);
    // Removal goes by identity: twins[1] leaves while the equal values[1] stays. The result is
    // true although twins[0] was not in the array.
    EXPECT_TRUE(array->removeAllFrom(*others));
    EXPECT_EQ(keysOf(*array), (Keys{0, 1, 2, 3}));

    // By identity both twins are missing from the array, so they are added beside their equals.
    array->mergeInstancesFrom(*others);
    EXPECT_EQ(keysOf(*array), (Keys{0, 1, 2, 3, 0, 1}));
    // By equality the keys 0 and 1 go altogether, originals and twins alike.
    array->removeAllEqualFrom(*others);
    EXPECT_EQ(keysOf(*array), (Keys{2, 3}));
    array->mergeFrom(*others);
    // The second merge finds equal elements for both twins and adds nothing.
    array->mergeFrom(*others);
    EXPECT_EQ(keysOf(*array), (Keys{2, 3, 0, 1}));

    // Among three elements an ordered array finds by order: what compares equal goes.
    auto ordered = owned(new CmOrderedArray);
    // The variable keeps the three values alive while the ordered array holds plain pointers to
    // them.
    auto sameOrder = {makeValue(1, 1), makeValue(2), makeValue(3)};
    for (const auto& value : sameOrder)
        ordered->add(value);
    auto probe = owned(new CmLinkedList);
    auto key = makeValue(1, 0);
    probe->add(key);
    ordered->removeAllEqualFrom(*probe);
    EXPECT_EQ(keysOf(*ordered), (Keys{2, 3}));
}

TEST(CmContainer, VisitingCollectingAndSelecting)
{
    auto values = makeValues(6);
    auto list = owned(new CmLinkedList);
    for (const auto& value : values)
        list->add(value);
    auto twin = makeValue(4);
    list->add(twin);

    // Equal elements are collected in list order, with pointers only, so the result must not be
    // used after the values are gone.
    auto collected = owned(list->collectEqual(values[4]));
    EXPECT_EQ(CmTest::elementsOf(*collected), (std::vector<CmObject*>{values[4].get(), twin.get()}));
    EXPECT_EQ(collected->getOwnership(), CmContainer::kNotOwned);
    EXPECT_EQ(collected->getRefCount(), 1);

    auto even =
        Predicate([](CmObject* element) { return static_cast<CmTest::Value*>(element)->key % 2 == 0; });
    EXPECT_EQ(list->firstThat(even), values[0].get());
    // The twin was added last and has the even key 4, so it is the last match even though
    // values[4] is equal to it.
    EXPECT_EQ(list->lastThat(even), twin.get());
    auto never = Predicate([](CmObject*) { return false; });
    EXPECT_EQ(list->firstThat(never), nullptr);
    EXPECT_EQ(list->lastThat(never), nullptr);

    auto selected = owned(new CmArray);
    EXPECT_TRUE(list->select(even, *selected));
    EXPECT_EQ(keysOf(*selected), (Keys{0, 2, 4, 4}));
    // The result tells whether anything was selected, not whether the walk was completed.
    EXPECT_FALSE(list->select(never, *selected));

    int visited = 0;
    auto belowThree = Predicate(
        [&](CmObject* element)
        {
            ++visited;
            return static_cast<CmTest::Value*>(element)->key < 3;
        });
    list->forEach(belowThree);
    // forEach stops at the first false. The keys 0, 1 and 2 pass, 3 is counted before it refuses,
    // and the remaining three elements are not visited.
    EXPECT_EQ(visited, 4);
}

// Counts the visits of each thread and refuses one key.
class ThreadTally : public CmElementPredicate
{
public:
    // The default -1 refuses nothing, as makeValues numbers its keys from 0.
    explicit ThreadTally(int32 refusedKey = -1) : refusedKey(refusedKey) {}

    bool operator()(CmObject* element) override
    {
        auto key = static_cast<CmTest::Value*>(element)->key;
        // Several threads call the same predicate object, so the map and the set may only change
        // under the lock.
        std::lock_guard lock(mutex);
        ++visits[std::this_thread::get_id()];
        keys.insert(key);
        return key != refusedKey;
    }

    std::mutex mutex;
    std::map<std::thread::id, int32> visits;
    std::set<int32> keys;
    const int32 refusedKey;
};

TEST(CmContainer, ForEachParallelSplitsTheElementsOverThreads)
{
    auto values = makeValues(25);
    auto array = owned(new CmArray);
    auto list = owned(new CmLinkedList);
    for (const auto& value : values)
    {
        array->add(value);
        list->add(value);
    }
    for (CmContainer* container :
         {static_cast<CmContainer*>(array.get()), static_cast<CmContainer*>(list.get())})
    {
        ThreadTally tally;
        // At ten elements or more per thread, 25 elements are enough for two threads, fewer than
        // the four allowed.
        EXPECT_TRUE(container->forEachParallel(tally, 4, 10));
        ASSERT_EQ(tally.visits.size(), 2u);
        ASSERT_EQ(tally.visits.count(std::this_thread::get_id()), 1u);
        // The odd element falls to the calling thread, which works along: 13 for it and 12 for the
        // other.
        for (const auto& [thread, count] : tally.visits)
            EXPECT_EQ(count, thread == std::this_thread::get_id() ? 13 : 12);
        // With 13 + 12 = 25 visits and 25 different keys, no element was left out or visited
        // twice.
        EXPECT_EQ(tally.keys.size(), 25u);
    }

    ThreadTally processors;
    // With 0 the number of threads is left to the container, so only complete coverage is checked
    // and not the split.
    EXPECT_TRUE(array->forEachParallel(processors, 0, 1));
    EXPECT_EQ(processors.keys.size(), 25u);

    auto few = owned(new CmArray);
    for (int32 i = 0; i < 5; ++i)
        few->add(values[i]);
    ThreadTally serial;
    // Five elements are below the ten per thread, so no second thread is used and the caller does
    // the whole work.
    EXPECT_TRUE(few->forEachParallel(serial, 4, 10));
    ASSERT_EQ(serial.visits.size(), 1u);
    EXPECT_EQ(serial.visits.begin()->first, std::this_thread::get_id());
    EXPECT_EQ(serial.visits.begin()->second, 5);
}

TEST(CmContainer, ForEachParallelReportsARefusalSeriallyAndInParallel)
{
    auto values = makeValues(25);
    auto array = owned(new CmArray);
    for (const auto& value : values)
        array->add(value);

    ThreadTally refusedByWorker(3);
    EXPECT_FALSE(array->forEachParallel(refusedByWorker, 4, 10));
    ThreadTally refusedByCaller(20);
    // The refusal must reach the result wherever the key lies, 3 near the front or 20 near the
    // end. The visits are not checked here, since another thread may go on for a while.
    EXPECT_FALSE(array->forEachParallel(refusedByCaller, 4, 10));
    ThreadTally refusedSerially(3);
    EXPECT_FALSE(array->forEachParallel(refusedSerially, 1, 10));
    // With one thread the visits come in order and end at the refusal, so the keys 0 to 3 were
    // seen.
    EXPECT_EQ(refusedSerially.keys.size(), 4u);

    auto empty = owned(new CmArray);
    ThreadTally none;
    // An empty container reports success without calling the predicate, even with 0 as the
    // smallest share.
    EXPECT_TRUE(empty->forEachParallel(none, 4, 0));
    EXPECT_TRUE(none.visits.empty());
}

// Bytes in memory, read from the front.
class ByteStreamer : public FStreamer
{
public:
    using FStreamer::FStreamer;

    int64 readRaw(void* buffer, int32 size) override
    {
        // A read past the end is cut to what is left and returns the smaller number, down to 0,
        // which is how a caller notices a short read.
        int32 available = std::min(size, static_cast<int32>(bytes.size() - position));
        std::memcpy(buffer, bytes.data() + position, static_cast<size_t>(available));
        position += static_cast<size_t>(available);
        return available;
    }
    int64 writeRaw(const void* buffer, int32 size) override
    {
        // Writing appends at the end and leaves the read position alone, so a written streamer can
        // be read from the start without seeking.
        bytes.append(static_cast<const char*>(buffer), static_cast<size_t>(size));
        return size;
    }
    int64 seek(int64, int32) override { return -1; }
    int64 tell() override { return static_cast<int64>(position); }

    std::string bytes;
    size_t position = 0;
};

TEST(CmContainer, OwnershipFlagAloneIsASixteenBitNumber)
{
    auto array = owned(new CmArray);
    array->setOwnership(CmContainer::kShared);
    ByteStreamer big(FStreamer::kBigEndian);
    ByteStreamer little(FStreamer::kLittleEndian);
    EXPECT_TRUE(array->writeOwnership(big));
    EXPECT_TRUE(array->writeOwnership(little));
    // The length is passed because the text contains a zero byte, at which a plain literal would
    // end. The flag 2 is 00 02 in big endian and 02 00 in little endian.
    EXPECT_EQ(big.bytes, std::string("\x00\x02", 2));
    EXPECT_EQ(little.bytes, std::string("\x02\x00", 2));

    auto restored = owned(new CmArray);
    // Replaces the written bytes; the read position is still 0, so reading begins with the new
    // ones.
    little.bytes = std::string("\x01\x00", 2);
    EXPECT_TRUE(restored->readOwnership(little));
    EXPECT_EQ(restored->getOwnership(), CmContainer::kOwned);
    // A short read is reported, not taken for a flag.
    ByteStreamer shortStream;
    shortStream.bytes = "\x02";
    EXPECT_FALSE(restored->readOwnership(shortStream));
    // The flag read successfully before was kOwned; a failed read does not keep it but falls back
    // to kNotOwned.
    EXPECT_EQ(restored->getOwnership(), CmContainer::kNotOwned);
}

} // namespace
} // namespace Quelmarsh
