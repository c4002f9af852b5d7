/*
 * Checks the registry data objects as the type registry presents them: names, fields, collection
 * views, value operations and binary form. Tables cover what is recorded for each type. Later
 * tests drive holders and lists through the type-erased views and follow the reference counts step
 * by step. An object starts with one creation reference; add and adopt take that over, while
 * setAt, assign, insert and share take a further one, so a test releases exactly what it still
 * owns. The last tests send a whole document as an object stream.
 */
#include "ipc/dataobjects/registrydataobjects.h"

#include "core/ioregistry.h"
#include "core/typeregistry.h"
#include "ipc/dataobjects/tests/dataobjects_testsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::DTOIPC
{
namespace
{

using namespace Testing;
using namespace Registry;

// Names keep the order of the registry, which the callers compare as well. The tests pass kind 1
// for plain fields and kind 3 for child fields.
std::vector<std::string> fieldNames(const char* typeName, uint8 kind)
{
    registerTypes();
    std::vector<std::string> names;
    for (const Core::FieldEntry& entry : Core::TypeRegistry::instance().fieldsOf(typeName, kind).entries())
        names.push_back(entry.field->name);
    return names;
}

const Core::CollectionTraits& viewOf(const char* name)
{
    const Core::TypeInfo* type = typeNamed(name);
    EXPECT_NE(nullptr, type->collectionTraits) << name;
    return *type->collectionTraits;
}

struct RegisteredCase
{
    const char* name;
    const char* answer;
    const char* element; // of a holder or list
    // The type that stores one element. A holder is its own slot; a list names the matching
    // holder, as AppEntryList does with AppDescriptorNode. Types without a view, DocNode among
    // them, have neither element nor slot.
    const char* slot;
};

TEST(RegistryDataObjects, AreRegisteredWithTheirAnswersAndViews)
{
    const char* kNone = nullptr;
    const RegisteredCase cases[] = {
        {"DTOIPC::Registry::Description", "void", kNone, kNone},
        {"DTOIPC::Registry::AppId", "void", kNone, kNone},
        {"DTOIPC::Registry::ServiceId", "void", kNone, kNone},
        {"DTOIPC::Registry::AppDescriptor", "void", kNone, kNone},
        {"DTOIPC::Registry::ServiceDescriptor", "void", kNone, kNone},
        {"DTOIPC::Registry::PeerDescriptor", "void", kNone, kNone},
        {"DTOIPC::Registry::AppEntries", "void", kNone, kNone},
        {"DTOIPC::Registry::PeerEntries", "void", kNone, kNone},
        {"DTOIPC::Registry::Doc", "void", kNone, kNone},
        {"DTOIPC::Registry::AppCmd", "bool", kNone, kNone},
        {"DTOIPC::Registry::AddApp", "bool", kNone, kNone},
        {"DTOIPC::Registry::GetApp", "DTOIPC::Registry::AppDescriptorNode", kNone, kNone},
        {"DTOIPC::Registry::PeerCmd", "bool", kNone, kNone},
        {"DTOIPC::Registry::AddPeer", "bool", kNone, kNone},
        {"DTOIPC::Registry::GetPeer", "DTOIPC::Registry::PeerDescriptorNode", kNone, kNone},
        {"DTOIPC::Registry::GetDoc", "DTOIPC::Registry::DocNode", kNone, kNone},
        {"DTOIPC::Registry::DocNode", "void", kNone, kNone},
        {"DTOIPC::Registry::DescriptionNode", "void", "DTOIPC::Registry::Description",
         "DTOIPC::Registry::DescriptionNode"},
        {"DTOIPC::Registry::ServiceDescriptorNode", "void", "DTOIPC::Registry::ServiceDescriptor",
         "DTOIPC::Registry::ServiceDescriptorNode"},
        {"DTOIPC::Registry::AppEntryList", "void", "DTOIPC::Registry::AppDescriptor",
         "DTOIPC::Registry::AppDescriptorNode"},
        {"DTOIPC::Registry::PeerEntryList", "void", "DTOIPC::Registry::PeerDescriptor",
         "DTOIPC::Registry::PeerDescriptorNode"},
        {"DTOIPC::Registry::AppEntriesNode", "void", "DTOIPC::Registry::AppEntries",
         "DTOIPC::Registry::AppEntriesNode"},
        {"DTOIPC::Registry::PeerEntriesNode", "void", "DTOIPC::Registry::PeerEntries",
         "DTOIPC::Registry::PeerEntriesNode"},
        {"DTOIPC::Registry::AppDescriptorNode", "void", "DTOIPC::Registry::AppDescriptor",
         "DTOIPC::Registry::AppDescriptorNode"},
        {"DTOIPC::Registry::PeerDescriptorNode", "void", "DTOIPC::Registry::PeerDescriptor",
         "DTOIPC::Registry::PeerDescriptorNode"},
    };
    // A row that is added or lost by accident changes this count.
    ASSERT_EQ(25u, std::size(cases));
    for (const RegisteredCase& expected : cases)
    {
        SCOPED_TRACE(expected.name);
        const Core::TypeInfo* type = typeNamed(expected.name);
        ASSERT_NE(nullptr, type);
        ASSERT_TRUE(type->isRegistered());
        EXPECT_EQ(std::string(expected.answer), type->relatedType);
        // Registration attaches no coder; a test that sent such a value earlier in the
        // run may have attached the IO registry's own one lazily.
        const Core::BinaryIO* attached = type->binaryIO.load();
        EXPECT_TRUE(attached == nullptr || attached == Core::IORegistry::dataIO(expected.name));
        // A view must be there exactly when the row names an element. This has to be an assertion
        // that ends the test, because the lines below follow the pointer.
        ASSERT_EQ(expected.element != nullptr, type->collectionTraits != nullptr);
        if (!expected.element) continue;
        EXPECT_EQ(std::string(expected.element), type->collectionTraits->elementType);
        EXPECT_EQ(std::string(expected.slot), type->collectionTraits->slotType);
        // Lists are told from holders by the end of their names. A list has the largest uint64 as
        // its capacity, which is no practical limit; a holder has 1.
        const bool isList = std::string(expected.name).ends_with("List");
        EXPECT_EQ(isList ? ~uint64(0) : 1u, type->collectionTraits->capacity);
    }
    for (const char* code : {"DTOIPC::Registry::AppCmdType", "DTOIPC::Registry::PeerCmdType"})
        EXPECT_FALSE(Core::TypeRegistry::instance().isRegistered(code)) << code;
}

TEST(RegistryDataObjects, ListTheirPlainAndChildFieldsInOrder)
{
    using Names = std::vector<std::string>;
    // The first three names belong to the nested `id`. They are listed as if they were the
    // descriptor's own fields, ahead of path and parameters.
    EXPECT_EQ((Names{"vendor", "product", "version", "path", "parameters"}),
              fieldNames("DTOIPC::Registry::AppDescriptor", 1));
    // A child field goes by the type name of its node, not by the member name: `description` is
    // listed as DescriptionNode.
    EXPECT_EQ((Names{"DTOIPC::Registry::DescriptionNode"}), fieldNames("DTOIPC::Registry::AppDescriptor", 3));
    EXPECT_EQ((Names{"category", "name", "version", "url"}),
              fieldNames("DTOIPC::Registry::ServiceDescriptor", 1));
    EXPECT_EQ((Names{"app", "desc"}), fieldNames("DTOIPC::Registry::PeerDescriptor", 1));
    EXPECT_EQ((Names{"DTOIPC::Registry::AppEntriesNode", "DTOIPC::Registry::PeerEntriesNode"}),
              fieldNames("DTOIPC::Registry::Doc", 3));
    const Core::FieldEntry* content =
        Core::TypeRegistry::instance().markedField(typeNamed("DTOIPC::Registry::Description"));
    ASSERT_NE(nullptr, content);
    EXPECT_EQ(std::string("content"), content->field->name);
}

TEST(RegistryDataObjects, StartEmptyAndCompareOnlyWhereTheyMayBeCompared)
{
    const Core::AnyObject doc = Core::AnyObject::create(typeNamed("DTOIPC::Registry::Doc"));
    // The one reference is the creation reference, which belongs to the typed value.
    EXPECT_EQ(1, as<Doc>(doc).referenceCount());
    EXPECT_FALSE(as<Doc>(doc).apps);
    EXPECT_FALSE(as<Doc>(doc).peers);
    EXPECT_EQ(0, as<GetDoc>(Core::AnyObject::create(typeNamed("DTOIPC::Registry::GetDoc"))).format);

    const Core::TypeInfo* appId = typeNamed("DTOIPC::Registry::AppId");
    const AppId base{"vendor", "product", "1.0"};
    AppId other = base;
    EXPECT_TRUE(appId->equals(&base, &other));
    // One part at a time is changed from an equal pair, so an equals that left out any of the
    // three would fail in that pass.
    for (Core::String AppId::*part : {&AppId::vendor, &AppId::product, &AppId::version})
    {
        other = base;
        other.*part += "x";
        EXPECT_FALSE(appId->equals(&base, &other));
    }
    // A null equals tells generic code that values of this type cannot be compared.
    for (const char* request :
         {"DTOIPC::Registry::AppCmd", "DTOIPC::Registry::GetDoc", "DTOIPC::Registry::AddApp"})
        EXPECT_EQ(nullptr, typeNamed(request)->equals) << request;
    EXPECT_EQ(nullptr, typeNamed("DTOIPC::Registry::Doc")->equals);
}

TEST(RegistryHolderView, AcceptsOnlyIndexZeroAndOneElement)
{
    const Core::CollectionTraits& view = viewOf("DTOIPC::Registry::DescriptionNode");
    DescriptionNode holder;
    auto* first = new Description;
    view.add(&holder, first); // takes over the creation reference
    EXPECT_EQ(1u, view.count(&holder));
    EXPECT_EQ(1, first->referenceCount());

    auto* second = new Description;
    // A holder has no index 1, so this call and the takeAt below must leave `first` in place. The
    // refused share takes no reference either: `second` stays at 1.
    view.setAt(&holder, 1, second);
    EXPECT_EQ(first, holder.get());
    EXPECT_EQ(1, second->referenceCount());
    view.takeAt(&holder, 1, nullptr);
    EXPECT_EQ(first, holder.get());
    // fits is asked about a number of elements, not an index, which is why 1 is accepted here
    // although index 1 was refused above.
    EXPECT_TRUE(view.fits(0));
    EXPECT_TRUE(view.fits(1));
    EXPECT_FALSE(view.fits(2));

    // Adopting the held object again keeps one reference for the holder.
    first->addRef();
    // The count is 2 before this call, one for the holder and one for the caller. The holder takes
    // over the caller's reference and gives up its old one, which leaves 1.
    view.add(&holder, first);
    EXPECT_EQ(1, first->referenceCount());

    std::vector<void*> visited;
    auto visit = [](void* visitor, void* const* storage)
    {
        // The visitor gets the address of a pointer to the slot, and the slot holds the element,
        // hence the two dereferences. Returning true asks for the next element.
        static_cast<std::vector<void*>*>(visitor)->push_back(*static_cast<void* const*>(*storage));
        return true;
    };
    EXPECT_TRUE(view.apply(&holder, &visited, visit));
    EXPECT_EQ(std::vector<void*>{first}, visited);
    // elementView wants the address of the stored pointer, not the object, and follows it itself.
    // slot() gives that address read-only, so the cast is needed to pass it on.
    const Core::ElementView element = view.elementView(const_cast<Description**>(holder.slot()));
    EXPECT_EQ(typeNamed("DTOIPC::Registry::Description"), element.type);
    EXPECT_EQ(first, element.value);

    // Sharing at 0 replaces the held object; taking it hands over the reference and lets
    // go of what the caller's reference held.
    view.setAt(&holder, 0, second);
    // One reference is the test's and one the holder's. `first` had only the holder's, which is
    // now gone, so it must not be used from here on.
    EXPECT_EQ(2, second->referenceCount());
    void* out = nullptr;
    second->addRef(); // what `out` holds before the take: a reference to `second`
    out = second;
    view.takeAt(&holder, 0, &out);
    EXPECT_EQ(second, out);
    // Before the take there were 3 references: the test's, the holder's and the one in `out`. The
    // holder's moves into `out` and the one that was there is released, which leaves 2.
    EXPECT_EQ(2, second->referenceCount());
    EXPECT_FALSE(holder);
    visited.clear();
    // Visiting an empty holder counts as a completed visit: the result is true although the
    // visitor is never called.
    EXPECT_TRUE(view.apply(&holder, &visited, visit));
    EXPECT_TRUE(visited.empty());
    // These give back the test's own reference and the one that `out` received.
    second->release();
    second->release();
}

// Each descriptor comes with its creation reference, which the caller has to hand over or release.
std::vector<AppDescriptor*> descriptors(std::size_t count)
{
    std::vector<AppDescriptor*> made;
    for (std::size_t i = 0; i < count; ++i)
        made.push_back(new AppDescriptor);
    return made;
}

TEST(RegistryListView, InsertsRemovesAndVisitsInOrder)
{
    const Core::CollectionTraits& view = viewOf("DTOIPC::Registry::AppEntryList");
    AppEntryList list;
    const std::vector<AppDescriptor*> made = descriptors(3);
    view.add(&list, made[0]);
    view.add(&list, made[2]);
    view.setAt(&list, 1, made[1]); // before the element at 1, with one more reference
    // A refused insertion takes no reference; otherwise the count checked below would be 3 instead
    // of 2.
    view.setAt(&list, 9, made[1]); // past the end: refused
    ASSERT_EQ(3u, view.count(&list));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(made[i], list.at(i));
    EXPECT_EQ(2, made[1]->referenceCount());
    // Only made[1] still has its creation reference with the test, since add took over those of
    // the other two. After this the list alone keeps it alive.
    made[1]->release();

    int calls = 0;
    // The comparison gives 1 < 2, then 2 < 2, so the second call returns false. apply must stop
    // there, leave out the third element and return false itself.
    auto stopAtSecond = [](void* visitor, void* const*) { return ++*static_cast<int*>(visitor) < 2; };
    EXPECT_FALSE(view.apply(&list, &calls, stopAtSecond));
    EXPECT_EQ(2, calls);

    void* out = nullptr;
    // `out` starts as null because takeAt releases whatever it finds there. The elements behind
    // the taken one move up, so made[1] is now at index 0.
    view.takeAt(&list, 0, &out);
    EXPECT_EQ(made[0], out);
    EXPECT_EQ(made[1], list.at(0));
    static_cast<AppDescriptor*>(out)->release();
    view.assign(&list, made[1]); // shares at the end
    // The list now holds made[1], made[2] and made[1] again. One object may stand in a list twice,
    // with a reference for each place.
    EXPECT_EQ(3u, list.count());
    EXPECT_EQ(2, made[1]->referenceCount());
    // This drops the last references to the descriptors, so the pointers in `made` are no longer
    // valid afterwards.
    view.clear(&list);
    EXPECT_EQ(0u, list.count());
}

TEST(RegistryLists, OrderOnlyListsOfOneCount)
{
    const Core::TypeInfo* type = typeNamed("DTOIPC::Registry::AppEntryList");
    const std::vector<AppDescriptor*> made = descriptors(3);
    AppEntryList two;
    AppEntryList three;
    for (std::size_t i = 0; i < 3; ++i)
    {
        // insert shares the descriptor. The creation references stay with the test until the loop
        // at its end.
        if (i < 2) two.insert(i, made[i]);
        three.insert(i, made[i]);
    }
    // Neither list is less, yet they are not equal. Code that sorts by `less` must not take
    // "neither is less" to mean equal when the counts differ.
    EXPECT_FALSE(type->less(&two, &three));
    EXPECT_FALSE(type->less(&three, &two));
    EXPECT_FALSE(type->equals(&two, &three));

    AppEntryList same = two;
    EXPECT_TRUE(type->equals(&two, &same));
    AppEntryList swapped;
    swapped.insert(0, made[1]);
    swapped.insert(1, made[0]);
    // The descriptors are all freshly made with the same content, so which of the two orders comes
    // first is not fixed. The test only asks that exactly one of them is less.
    EXPECT_NE(type->less(&two, &swapped), type->less(&swapped, &two));
    for (AppDescriptor* descriptor : made)
        descriptor->release();
}

TEST(RegistrySharedObjects, CopiesShareTheirEntriesAndGiveThemBack)
{
    const Core::TypeInfo* type = typeNamed("DTOIPC::Registry::AppEntries");
    Core::AnyObject original = Core::AnyObject::create(type);
    const std::vector<AppDescriptor*> made = descriptors(2);
    for (AppDescriptor* descriptor : made)
        as<AppEntries>(original).entries.adopt(descriptor);

    {
        Core::AnyObject copy = Core::AnyObject::create(type);
        type->copy(original.value(), copy.value());
        // The copy keeps its own reference count; the count is not part of what is copied. Only
        // the entries are shared, which is why each descriptor goes to 2.
        EXPECT_EQ(1, as<AppEntries>(copy).referenceCount());
        EXPECT_EQ(2u, as<AppEntries>(copy).entries.count());
        for (AppDescriptor* descriptor : made)
            EXPECT_EQ(2, descriptor->referenceCount());
        type->copy(copy.value(), copy.value()); // onto itself: nothing changes
        EXPECT_EQ(2u, as<AppEntries>(copy).entries.count());
    }
    for (AppDescriptor* descriptor : made)
        EXPECT_EQ(1, descriptor->referenceCount());
}

TEST(RegistrySharedObjects, AMoveEmptiesTheSourceAndMarksItDeleting)
{
    const Core::TypeInfo* type = typeNamed("DTOIPC::Registry::AppDescriptor");
    Core::AnyObject source = Core::AnyObject::create(type);
    Core::AnyObject target = Core::AnyObject::create(type);
    as<AppDescriptor>(source).id.vendor = "vendor";
    as<AppDescriptor>(source).parameters = "-x";
    as<AppDescriptor>(source).description.adopt(new Description);

    // The source has a single reference, so nobody else can see it being emptied, and its contents
    // may really be moved.
    type->move(source.value(), target.value());
    const auto& moved = as<AppDescriptor>(source);
    // The object still exists, because `source` owns its memory, but its count no longer stands
    // for any reference. The target keeps its own count of 1.
    EXPECT_EQ(Description::kDeleting, moved.referenceCount());
    EXPECT_EQ(AppId{}, moved.id);
    EXPECT_EQ("", moved.parameters);
    EXPECT_FALSE(moved.description);
    EXPECT_EQ(1, as<AppDescriptor>(target).referenceCount());
    EXPECT_EQ("vendor", as<AppDescriptor>(target).id.vendor);
    EXPECT_TRUE(as<AppDescriptor>(target).description);
}

TEST(RegistrySharedObjects, ObjectsHeldElsewhereOutliveTheirValueAndAreCopiedNotMoved)
{
    const Core::TypeInfo* type = typeNamed("DTOIPC::Registry::Description");
    DescriptionNode holder;
    {
        Core::AnyObject value = Core::AnyObject::create(type);
        as<Description>(value).content = "kept";
        // The object now has two references, one from the typed value and one from the holder.
        holder.share(&as<Description>(value));

        Core::AnyObject target = Core::AnyObject::create(type);
        // Emptying the source would also empty what the holder sees. With a second reference
        // present the move therefore copies, and "kept" is found on both sides.
        type->move(value.value(), target.value());
        EXPECT_EQ("kept", as<Description>(target).content);
        EXPECT_EQ("kept", as<Description>(value).content);
        EXPECT_EQ(2, as<Description>(value).referenceCount());
    }
    ASSERT_TRUE(holder);
    // The typed value gave up only its own reference at the end of the block, so the object lives
    // on with the holder's.
    EXPECT_EQ(1, holder.get()->referenceCount());
    EXPECT_EQ("kept", holder.get()->content);
}

// Every adopt takes over a creation reference, so in the end the returned value owns the whole
// tree and nothing is left to release here. Fields such as product and path stay empty on purpose
// of the byte comparison that uses this document.
Core::AnyObject sampleDoc()
{
    Core::AnyObject doc = Core::AnyObject::create(typeNamed("DTOIPC::Registry::Doc"));
    auto* app = new AppDescriptor;
    app->id.vendor = "V";
    app->parameters = "-x";
    auto* description = new Description;
    description->content = "c";
    app->description.adopt(description);
    auto* apps = new AppEntries;
    apps->entries.adopt(app);
    as<Doc>(doc).apps.adopt(apps);

    auto* peer = new PeerDescriptor;
    peer->desc = "d";
    auto* peers = new PeerEntries;
    peers->entries.adopt(peer);
    as<Doc>(doc).peers.adopt(peers);
    return doc;
}

TEST(RegistrySharedObjects, ADocumentTravelsAsAnObjectStream)
{
    // The namespace is written once, at the front, and the type names follow without it. A type
    // name has a one-byte length, such as 0x0D for the 13 characters of "AppDescriptor"; a string
    // value has four bytes in little-endian order, such as 2, 0, 0, 0 before "-x". Strings that
    // are empty, such as product and path, do not appear.
    const Bytes expected = Bytes{0x00, 0x10} + "DTOIPC::Registry" +            //
                           Bytes{0x0A, 0x03} + "Doc" +                         //
                           Bytes{0x0A, 0x0A} + "AppEntries" +                  //
                           Bytes{0x0A, 0x0D} + "AppDescriptor" +               //
                           Bytes{0x02, 0x30, 1, 0, 0, 0} + "V" +               // vendor
                           Bytes{0x34, 2, 0, 0, 0} + "-x" +                    // parameters
                           Bytes{0x0A, 0x0B} + "Description" +                 //
                           Bytes{0x01, 0x30, 1, 0, 0, 0} + "c" + Bytes{0x21} + // content
                           Bytes{0x21, 0x21} +                                 // descriptor, entries
                           Bytes{0x0A, 0x0B} + "PeerEntries" +                 //
                           Bytes{0x0A, 0x0E} + "PeerDescriptor" +              //
                           Bytes{0x01, 0x31, 1, 0, 0, 0} + "d" + Bytes{0x21} + // desc
                           Bytes{0x21, 0x21};                                  // entries, doc
    const Written written = encode(sampleDoc());
    ASSERT_TRUE(written.ok);
    EXPECT_EQ(expected, written.bytes);

    // Reading starts from the fixed bytes and not from the writer's output, so the reader is held
    // to the same layout on its own.
    const Decoded decoded = decode(expected);
    ASSERT_EQ(typeNamed("DTOIPC::Registry::Doc"), decoded.value.type());
    EXPECT_EQ(0, decoded.bytesLeft);
    const Doc& doc = as<Doc>(decoded.value);
    ASSERT_TRUE(doc.apps);
    ASSERT_EQ(1u, doc.apps.get()->entries.count());
    const AppDescriptor& app = *doc.apps.get()->entries.at(0);
    EXPECT_EQ("V", app.id.vendor);
    EXPECT_EQ("-x", app.parameters);
    ASSERT_TRUE(app.description);
    EXPECT_EQ("c", app.description.get()->content);
    ASSERT_TRUE(doc.peers);
    EXPECT_EQ("d", doc.peers.get()->entries.at(0)->desc);
    // Writing the decoded document again must give the same bytes, which would reveal a field lost
    // on the way in that the checks above do not name.
    EXPECT_EQ(expected, encode(decoded.value).bytes);
}

TEST(RegistrySharedObjects, ADocumentCutShortReadsAsNothing)
{
    Bytes bytes = encode(sampleDoc()).bytes;
    // The three bytes removed are the closing 0x21 marks at the end. Every name and string is
    // still complete, and yet the reader must return nothing, not a partly filled document.
    bytes.resize(bytes.size() - 3);
    EXPECT_EQ(nullptr, decode(bytes).value.type());
}

} // namespace
} // namespace Quelmarsh::DTOIPC
