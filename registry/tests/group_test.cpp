/*
 * Checks how records compare and how groups add, find, replace and drop them. Equality matters
 * beyond its own test, because remove and replace look for the first record equal to their
 * argument, which need not be the same object. Groups inside a running document also keep parents
 * and the document's map in step, so those tests look at the parent, the map entry and the
 * reference count together. Searches without a match must leave all of these alone.
 */
#include "registry/records/records.h"
#include "registry/tests/records_testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::ServiceRegistry
{
namespace
{

using namespace Testing;

std::vector<std::string> namesIn(const Services& group)
{
    std::vector<std::string> names;
    for (const ServiceRecord* record : group.items())
        names.push_back(record->name);
    return names;
}

TEST(RecordEquality, LeavesOutWhatTheRecordsDoNotCompare)
{
    struct Case
    {
        const char* what;
        // True when the stated expectation held, not when the records are equal: where a
        // difference is expected, the comparison in the table is negated.
        bool equal;
    };
    IPtr<ServiceRecord> a = service("zentrome", "ipc:///tmp/a");
    IPtr<ServiceRecord> b = service("zentrome", "ipc:///tmp/b");
    IPtr<ServiceRecord> otherPath = service("zentrome");
    otherPath->path = Core::Path("/Applications/Zentrome.app");
    IPtr<ClientRecord> leaving = client("7");
    leaving->shutdownTriggered = 1;
    IPtr<ProcessRecord> busier = process("7");
    busier->numClients = 2;
    // A url or a triggered shutdown does not count in a comparison, while a path or the number of
    // clients does. Process ids compare as text, so "7" and "07" differ although they are the same
    // number.
    const Case cases[] = {
        {"services differing in url", *a == *b},
        {"services differing in path", !(*a == *otherPath)},
        {"clients 7 and 07", !(*client("7") == *client("07"))},
        {"clients differing in shutdown-triggered", *client("7") == *leaving},
        {"processes 7 and 07", !(*process("7") == *process("07"))},
        {"processes differing in num-clients", !(*process("7") == *busier)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.equal) << c.what;
}

TEST(Group, RemoveTakesTheFirstEqualRecordInGroupOrder)
{
    IPtr<Services> services = make<Services>();
    IPtr<ServiceRecord> first = service("zentrome", "ipc:///tmp/first");
    IPtr<ServiceRecord> second = service("zentrome", "ipc:///tmp/second");
    services->add(service("other").get());
    services->add(first.get());
    services->add(second.get());

    // The argument is a third object that equals both records, since only the url differs. The one
    // at index 1 goes, behind "other" at 0, and the second moves up into its place.
    const auto found = services->remove(service("zentrome", "ipc:///tmp/third").get());

    EXPECT_TRUE(found.found);
    EXPECT_EQ(1u, found.index);
    ASSERT_EQ(2u, services->count());
    EXPECT_EQ(second.get(), services->items()[1]);
    EXPECT_EQ(1, first->referenceCount()); // the group let it go

    const auto absent = services->remove(service("nothing").get());
    EXPECT_FALSE(absent.found);
    // 0 is also the index of a real first record, so the index means something only when found is
    // true.
    EXPECT_EQ(0u, absent.index);
}

TEST(Group, SearchesThatFindNothingChangeNothing)
{
    RunningDocument running;
    IPtr<ProcessRecord> kept = process("7");
    running.processes->add(kept.get());
    const uint64 counter = running.map().counter();

    // Each call misses in its own way: "07" does not equal "7", no record has the id 12345, index
    // 1 is one past the only record, and an insertion at 2 lies beyond the count of 1, where 1
    // would still append.
    EXPECT_FALSE(running.processes->replace(process("07").get(), process("8").get()));
    EXPECT_EQ(nullptr, running.processes->takeById(12345).get());
    EXPECT_EQ(nullptr, running.processes->takeAt(1).get());
    EXPECT_EQ(nullptr, running.processes->insert(2, process("9").get()));

    ASSERT_EQ(1u, running.processes->count());
    EXPECT_EQ(kept.get(), running.processes->items()[0]);
    EXPECT_EQ(running.processes.get(), kept->parent());
    EXPECT_EQ(counter, running.map().counter());
    // The group and the kept record; the rejected records were neither entered nor numbered.
    EXPECT_EQ(2u, running.map().count());
}

TEST(Group, ReplaceDetachesTheOldRecordAndAttachesTheNewOneInItsPlace)
{
    RunningDocument running;
    IPtr<ProcessRecord> old = process("7");
    IPtr<ProcessRecord> fresh = process("8");
    // The temporary pointer ends with this statement; the record lives on through the references
    // of the group and the map.
    running.processes->add(process("6").get());
    running.processes->add(old.get());
    const uint64 oldId = old->id;

    EXPECT_TRUE(running.processes->replace(old.get(), fresh.get()));

    EXPECT_EQ(fresh.get(), running.processes->items()[1]);
    EXPECT_EQ(nullptr, old->parent());
    EXPECT_EQ(nullptr, running.map().find(oldId));
    EXPECT_EQ(running.processes.get(), fresh->parent());
    EXPECT_EQ(fresh.get(), running.map().find(fresh->id));
    // Only the test's own reference is left, so both the group and the map have let the record go.
    EXPECT_EQ(1, old->referenceCount());
}

TEST(Group, InsertPlacesBeforeTheIndexAndAppendsAtTheCount)
{
    IPtr<Services> services = make<Services>();
    // An empty group gives null for both ends, so a loop from begin to end does not run.
    EXPECT_EQ(nullptr, services->begin());
    EXPECT_EQ(nullptr, services->end());
    // The group grows from b to b d, then a b d and at last a b c d. The first two insertions use
    // an index equal to the count and therefore append.
    services->insert(0, service("b").get());
    services->insert(1, service("d").get());
    services->insert(0, service("a").get());
    services->insert(2, service("c").get());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), namesIn(*services));
    EXPECT_EQ(4, services->end() - services->begin());
    for (const ServiceRecord* record : services->items())
        EXPECT_EQ(services.get(), record->parent());
}

TEST(Group, ClearDetachesEveryRecordAndLetsThemGo)
{
    RunningDocument running;
    IPtr<ProcessRecord> first = process("1");
    IPtr<ProcessRecord> second = process("2");
    running.processes->add(first.get());
    running.processes->add(second.get());

    running.processes->clear();

    EXPECT_EQ(0u, running.processes->count());
    EXPECT_EQ(nullptr, first->parent());
    EXPECT_EQ(nullptr, second->parent());
    EXPECT_EQ(1, first->referenceCount());
    // Clearing takes out the records but not the group, which keeps its own entry in the map.
    EXPECT_EQ(1u, running.map().count());
}

TEST(ProcessRecord, StartsWithoutClientsGroup)
{
    IPtr<ProcessRecord> record = make<ProcessRecord>();
    // The pointer stays null until a clients group is set, so it has to be tested before use.
    EXPECT_EQ(nullptr, record->clients.get());
    EXPECT_EQ(0u, record->id);
    EXPECT_EQ(nullptr, record->parent());
    EXPECT_EQ(0, record->numClients);
}

} // namespace
} // namespace Quelmarsh::ServiceRegistry
