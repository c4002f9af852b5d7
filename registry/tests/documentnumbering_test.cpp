/*
 * Follows records into and out of documents and checks the ids, parents, map entries and reference
 * counts that result. Records are put together outside a document, where their ids stay 0; when
 * the outermost one joins, members are numbered before their group and the group before its
 * holder. The map and its counter are shared by all steps in a document, so expected ids are
 * worked out from the counter. Taking a record out removes map entries but leaves the ids and the
 * counter as they are.
 */
#include "registry/records/records.h"
#include "registry/tests/records_testsupport.h"

#include <gtest/gtest.h>

namespace Quelmarsh::ServiceRegistry
{
namespace
{

using namespace Testing;

TEST(DocumentNumbering, NumbersChildrenBeforeTheirHolderFromTheDocumentsCounter)
{
    RunningDocument running;
    EXPECT_EQ(1u, running.processes->id);
    // The counter is moved on so that the expected ids cannot match by simply starting at 1. With
    // n = 5 the two clients get 6 and 7, their group 8 and the process record 9.
    while (running.map().counter() < 5)
        running.map().nextId();
    const uint64 n = running.map().counter();

    IPtr<ProcessRecord> record = process("42");
    IPtr<Clients> clients = make<Clients>();
    IPtr<ClientRecord> first = client("7");
    IPtr<ClientRecord> second = client("8");
    record->setClients(clients.get());
    clients->add(first.get());
    clients->add(second.get());
    // Outside a document nothing is numbered.
    EXPECT_EQ(0u, first->id);
    EXPECT_EQ(0u, clients->id);

    // This single call numbers the whole subtree and enters all four objects in the map.
    running.processes->add(record.get());

    EXPECT_EQ(n + 1, first->id);
    EXPECT_EQ(n + 2, second->id);
    EXPECT_EQ(n + 3, clients->id);
    EXPECT_EQ(n + 4, record->id);
    EXPECT_EQ(n + 4, running.map().counter());
    for (Object* object : {static_cast<Object*>(first.get()), static_cast<Object*>(second.get()),
                           static_cast<Object*>(clients.get()), static_cast<Object*>(record.get())})
        EXPECT_EQ(object, running.map().find(object->id));
    EXPECT_EQ(running.processes.get(), record->parent());
    EXPECT_EQ(record.get(), clients->parent());
    EXPECT_EQ(clients.get(), first->parent());
}

TEST(DocumentNumbering, AGroupFilledOutsideADocumentIsNumberedWhenItJoinsOne)
{
    IPtr<Services> services = make<Services>();
    IPtr<ServiceRecord> first = service("a");
    IPtr<ServiceRecord> second = service("b");
    services->add(first.get());
    services->add(second.get());
    EXPECT_EQ(0u, first->id);
    EXPECT_EQ(services.get(), first->parent());

    IPtr<ServicesDocument> document = make<ServicesDocument>();
    document->setServices(services.get());

    EXPECT_EQ(1u, first->id);
    EXPECT_EQ(2u, second->id);
    EXPECT_EQ(3u, services->id);
    EXPECT_EQ(document.get(), services->parent());
    // The two services and their group are entered; the document itself takes no entry.
    EXPECT_EQ(3u, document->support().count());
}

TEST(DocumentNumbering, RemovingErasesTheSubtreeFromTheMapAndNeverGivesIdsBack)
{
    RunningDocument running;
    IPtr<ProcessRecord> record = process("42");
    IPtr<Clients> clients = make<Clients>();
    IPtr<ClientRecord> member = client("7");
    record->setClients(clients.get());
    clients->add(member.get());
    running.processes->add(record.get());
    const uint64 counter = running.map().counter();
    // These are the processes group with id 1, the client with 2, its group with 3 and the process
    // record with 4.
    ASSERT_EQ(4u, running.map().count());

    IPtr<ProcessRecord> taken = running.processes->takeById(record->id);

    ASSERT_EQ(record.get(), taken.get());
    EXPECT_EQ(1u, running.map().count()); // only the processes group is left
    EXPECT_EQ(nullptr, running.map().find(member->id));
    EXPECT_EQ(nullptr, record->parent());
    EXPECT_EQ(clients.get(), member->parent()); // the subtree stays together
    EXPECT_EQ(counter, running.map().counter());

    // Ids stay with their records and new ones continue from the counter.
    IPtr<ProcessRecord> next = process("43");
    running.processes->add(next.get());
    EXPECT_EQ(counter + 1, next->id);
    // The returning records keep their ids 2, 3 and 4 and are entered under them again. Only the
    // new record took a number, 5, so the counter stays there.
    running.processes->add(taken.get());
    EXPECT_EQ(counter + 1, running.map().counter());
    EXPECT_EQ(record.get(), running.map().find(record->id));
    EXPECT_EQ(member.get(), running.map().find(member->id));
}

TEST(DocumentNumbering, EnteringATakenIdReplacesTheEntry)
{
    RunningDocument running;
    IPtr<ProcessRecord> first = process("1");
    IPtr<ProcessRecord> second = process("2");
    first->id = 9;
    second->id = 9; // as after a reload: ids from a file may repeat
    running.processes->add(first.get());
    EXPECT_EQ(3, first->referenceCount()); // ours, the group's and the map's
    running.processes->add(second.get());

    EXPECT_EQ(9u, second->id);
    EXPECT_EQ(second.get(), running.map().find(9));
    // The first record remains in the processes group, which therefore holds two records while the
    // map has one entry for id 9 and one for the group itself.
    EXPECT_EQ(2, first->referenceCount()); // the map let the first go
    EXPECT_EQ(2u, running.map().count());
    // The answer tells whether the id was free, not whether the entry was made: false here, and
    // yet the first record is back under 9.
    EXPECT_FALSE(running.map().enter(9, first.get()));
    EXPECT_EQ(first.get(), running.map().find(9));
    EXPECT_TRUE(running.map().enter(10, first.get()));
    // Entering under a given id does not move the counter, which still stands at the processes
    // group's 1 although 9 and 10 are in use.
    EXPECT_EQ(1u, running.map().counter());
}

} // namespace
} // namespace Quelmarsh::ServiceRegistry
