/*
 * Checks in which order aggregates and groups store, attach and detach children, and what the
 * document hears of it. Recording notes the document's callbacks, Probe reports its parent at
 * destruction, and RecordingTree sets up a document with an empty services group. That group is
 * entered first, so the records added after it are expected to get the ids 2, 3 and 4. Aggregates
 * are reached through the type registration, as a reader would reach them, while the
 * GroupAttachment tests call the group directly.
 */
#include "registry/dtk/aggregates.h"
#include "registry/records/model.h"
#include "registry/records/records.h"
#include "registry/tests/records_testsupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace Quelmarsh::ServiceRegistry
{
namespace
{

using namespace Testing;
using RTK::Aggregates::AggregateList;
using RTK::Aggregates::IAggregate;

// A document over one services group that notes what it hears: each object entered
// with the group's count at that moment, and each id about to go.
class Recording final : public Reflected<Recording, DTK::Document<Object>>
{
public:
    static void describe(RTK::ReflectedType& type)
    {
        type.setName("recording-document");
        DTK::Document<Object>::registerType();
        RTK::declareBase<Recording, DTK::Document<Object>>(type);
        // Makes the services member the one child collection of this type, which
        // onlyAggregateOf<Recording> expects to find.
        type.addAggregate(std::make_unique<RTK::Aggregates::SingleAggregate<Recording, Services, Object>>(
            &Recording::services));
    }

    void onObjectAdded(Object* object) override
    {
        // The count tells whether a child was stored before it was attached: a first child seen
        // with count 1 is already in the list, with 0 it is not. The member is null until a group
        // is stored, hence the fallback.
        added.emplace_back(object->id, services ? services->count() : 0u);
    }
    void onObjectRemoving(uint64 id) override { removing.push_back(id); }
    bool handlesAdd(Object*) override { return takesAddsOver; }

    IPtr<Services> services;
    std::vector<std::pair<uint64, uint32>> added;
    std::vector<uint64> removing;
    bool takesAddsOver = false;
};

// A record that notes its parent when it is destroyed; all probes are equal.
class Probe final : public Reflected<Probe, Object>
{
public:
    static void describe(RTK::ReflectedType& type)
    {
        type.setName("probe");
        Object::registerType();
        RTK::declareBase<Probe, Object>(type);
    }
    ~Probe() override
    {
        // The target is written during destruction, so it must outlive the probe; a probe without
        // a target reports nothing.
        if (parentAtEnd) *parentAtEnd = parent();
    }
    // Lets a group find a stored probe when given a different one, which separates the item found
    // from the item passed in.
    bool operator==(const Probe&) const { return true; }

    Object** parentAtEnd = nullptr;
};

class Probes final : public Reflected<Probes, DTK::Group<Probe, Object>>
{
public:
    static void describe(RTK::ReflectedType& type)
    {
        type.setName("probes");
        DTK::Group<Probe, Object>::registerType();
        RTK::declareBase<Probes, DTK::Group<Probe, Object>>(type);
    }
};

template <class T>
IAggregate<Object>& onlyAggregateOf()
{
    const RTK::IReflectedType* type = RTK::TypeRepository::reflectedType(T::registerType());
    AggregateList<Object> list = RTK::Aggregates::Provider<Object>::instance().aggregates(*type);
    // EXPECT and not ASSERT, because the ASSERT macros need a function that returns void.
    EXPECT_EQ(1u, list.size());
    return *list.at(0);
}

struct RecordingTree
{
    RecordingTree() : document(make<Recording>()), services(make<Services>())
    {
        onlyAggregateOf<Recording>().append(*document, services.get());
        // Drops the entry for the group itself, so the tests see just the records they add.
        document->added.clear();
    }
    IPtr<Recording> document;
    IPtr<Services> services;
};

TEST(ListAggregate, AppendStoresBeforeAttachingAndInsertAttachesBeforeStoring)
{
    RecordingTree tree;
    IAggregate<Object>& list = onlyAggregateOf<Services>();
    // A negative capacity means no limit; ObjectHandler relies on this when it decides whether a
    // collection is full.
    EXPECT_EQ(-1, list.capacity());
    EXPECT_EQ(ServiceRecord::registerType(), list.elementType());

    EXPECT_TRUE(list.append(*tree.services, service("a").get()));
    EXPECT_TRUE(list.insert(*tree.services, 0, service("b").get()));
    // An index equal to the count, here 2, is accepted and puts the record at the end.
    EXPECT_TRUE(list.insert(*tree.services, 2, service("c").get()));

    using Seen = std::vector<std::pair<uint64, uint32>>;
    // The append of "a" already counts itself, giving 1. The insert of "b" still sees just "a", so
    // 1 again, and "c" sees 2 without itself.
    EXPECT_EQ((Seen{{2, 1}, {3, 1}, {4, 2}}), tree.document->added);
    EXPECT_EQ(3u, list.count(*tree.services));
    EXPECT_EQ("b", tree.services->items()[0]->name);
}

TEST(ListAggregate, RefusesOtherTypesAndIndexesPastTheEnd)
{
    RecordingTree tree;
    IAggregate<Object>& list = onlyAggregateOf<Services>();
    IPtr<ClientRecord> stranger = client("7");
    EXPECT_FALSE(list.append(*tree.services, stranger.get()));
    // The list is empty, so index 1 lies past the end, and the removal at 0 below has nothing to
    // take.
    EXPECT_FALSE(list.insert(*tree.services, 1, service("a").get()));
    EXPECT_FALSE(list.removeAt(*tree.services, 0, nullptr));
    EXPECT_EQ(0u, list.count(*tree.services));
    // A refused record must stay untouched: no parent, and no word to the document.
    EXPECT_EQ(nullptr, stranger->parent());
    EXPECT_TRUE(tree.document->added.empty());
}

TEST(ListAggregate, RemoveAtDetachesAndClearLetsGoWithoutDetaching)
{
    RecordingTree tree;
    IAggregate<Object>& list = onlyAggregateOf<Services>();
    IPtr<ServiceRecord> first = service("a");
    IPtr<ServiceRecord> second = service("b");
    list.append(*tree.services, first.get());
    list.append(*tree.services, second.get());

    IPtr<Object> out;
    EXPECT_TRUE(list.removeAt(*tree.services, 0, &out));
    EXPECT_EQ(first.get(), out.get());
    EXPECT_EQ(nullptr, first->parent());
    EXPECT_EQ((std::vector<uint64>{first->id}), tree.document->removing);

    // The aggregate's clear drops the list's entries and no more, so the second record keeps its
    // parent and its place in the document's map. The group's own clear, tested further down,
    // detaches.
    list.clear(*tree.services);
    EXPECT_EQ(0u, list.count(*tree.services));
    EXPECT_EQ(tree.services.get(), second->parent());
    EXPECT_EQ(second.get(), tree.document->support().find(second->id));
    EXPECT_EQ(2, second->referenceCount()); // ours and the map's
}

TEST(SingleAggregate, AppendOverAHeldChildLeavesTheOldChildAsItWas)
{
    RunningDocument running;
    IAggregate<Object>& single = onlyAggregateOf<ProcessesDocument>();
    EXPECT_EQ(1, single.capacity());
    EXPECT_EQ(Processes::registerType(), single.elementType());
    const uint64 oldId = running.processes->id;
    IPtr<Processes> next = make<Processes>();

    // Append replaces the held pointer without detaching the old child, so afterwards both groups
    // name the document as parent and both are found in its map.
    EXPECT_TRUE(single.append(*running.document, next.get()));

    EXPECT_EQ(next.get(), running.document->processes.get());
    EXPECT_EQ(running.document.get(), running.processes->parent());
    EXPECT_EQ(running.processes.get(), running.map().find(oldId));
    EXPECT_EQ(running.document.get(), next->parent());
    EXPECT_EQ(next.get(), running.map().find(next->id));
    EXPECT_EQ(1u, single.count(*running.document));

    single.clear(*running.document);
    EXPECT_EQ(0u, single.count(*running.document));
    EXPECT_EQ(running.document.get(), next->parent());
    // The place is empty after clear, so index 0 names no child.
    EXPECT_FALSE(single.removeAt(*running.document, 0, nullptr));
}

TEST(GroupAttachment, ClearDetachesFirstToLast)
{
    RecordingTree tree;
    tree.services->add(service("a").get());
    tree.services->add(service("b").get());
    tree.services->add(service("c").get());
    tree.services->clear();
    EXPECT_EQ((std::vector<uint64>{2, 3, 4}), tree.document->removing);
    // The one object left is the services group, which clearing its items does not remove.
    EXPECT_EQ(1u, tree.document->support().count());
}

TEST(GroupAttachment, ADocumentThatTakesAddsOverLeavesNumberingToItself)
{
    RecordingTree tree;
    // Set after the tree is built, so the group itself was entered in the usual way.
    tree.document->takesAddsOver = true;
    IPtr<ServiceRecord> record = service("a");
    tree.services->add(record.get());
    // An id of 0 shows that no number was given; the parent is still set and the document still
    // hears of the record once.
    EXPECT_EQ(0u, record->id);
    EXPECT_EQ(tree.services.get(), record->parent());
    EXPECT_EQ(1u, tree.document->added.size());
}

TEST(GroupAttachment, RemoveDetachesTheItemPassedIn)
{
    IPtr<Probes> probes = make<Probes>();
    IPtr<Probe> stored = make<Probe>();
    probes->add(stored.get());
    IPtr<Probe> equal = make<Probe>();

    EXPECT_TRUE(probes->remove(equal.get()).found);
    EXPECT_EQ(0u, probes->count());
    EXPECT_EQ(probes.get(), stored->parent()); // the stored probe is not detached
    EXPECT_EQ(nullptr, equal->parent());
}

TEST(GroupAttachment, TheRemovedRecordOutlivesItsDetachment)
{
    IPtr<Probes> probes = make<Probes>();
    Object* sentinel = probes.get();
    // Starts as a non-null value, so a null at the end proves both that the destructor ran and
    // that the parent was cleared before it.
    Object* parentAtEnd = sentinel;
    // A raw pointer, so that no handle in the test keeps the probe alive; after the removal below
    // it must not be used again.
    Probe* probe = new Probe();
    probe->parentAtEnd = &parentAtEnd;
    probes->add(probe);
    probe->release(); // the group holds the only reference

    EXPECT_TRUE(probes->remove(probe).found);
    EXPECT_EQ(nullptr, parentAtEnd);
}

} // namespace
} // namespace Quelmarsh::ServiceRegistry
