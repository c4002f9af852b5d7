/*
 * Exercises the objects that host code gets by class id, first through a LocalHostClasses and then
 * directly on the list, comparer and dynamic-library classes. The id tests go through make, which
 * checks the result code against the pointer it gets back. Reference counts are the shared
 * concern: lists and libraries are created per request and the test releases them, while the
 * comparer, allocator and component registry come back as the one shared instance. The list tests
 * use Elements as a second owner, so a count shows exactly which references a list takes and gives
 * back.
 */
#include "framework/services/fdynlibhostclass.h"
#include "framework/services/fmemoryallocatorimp.h"
#include "framework/services/localhostclasses.h"
#include "framework/services/ucomparer.h"
#include "framework/services/uhostlist.h"

#include "base/classfactory.h"
#include "base/updatehandler.h"
#include "framework/filesystem/paths/ipath.h"
#include "framework/services/fcomponentregistry.h"
#include "framework/services/tests/pluginbundle_testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::kBundle;

// Host classes asked for by id, each test with its own LocalHostClasses.
class HostClasses : public testing::Test
{
protected:
    ~HostClasses() override { hostClasses->release(); }

    // The pointer starts at a junk non-null value, so a failing createInstance has to write null
    // itself. If it left the 1 in place, object would count as true and kResultOk would be
    // expected beside a failure code. The cast back from void* is right only because the stored
    // pointer is already an I*, not a pointer to some other base.
    template <class I>
    I* make()
    {
        void* object = reinterpret_cast<void*>(1);
        const tresult result = hostClasses->createInstance(I::iid, &object);
        EXPECT_EQ(result, object ? kResultOk : kResultFalse);
        return static_cast<I*>(object);
    }

    // The fixture owns this one reference and its destructor gives it back; a test that takes a
    // further one must release it itself.
    IHostClasses* hostClasses = newLocalHostClasses();
};

TEST_F(HostClasses, ListsAreNewEachTimeAndTheComparerIsOne)
{
    IList* first = make<IList>();
    IList* second = make<IList>();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both lists are still alive here, so different addresses do mean different objects.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getCount(), 0);
    EXPECT_EQ(second->getCount(), 0);
    first->release();
    second->release();

    IComparer* comparer = make<IComparer>();
    EXPECT_EQ(comparer, &UComparer::instance());
    EXPECT_EQ(make<IComparer>(), comparer);
}

TEST_F(HostClasses, AnUnknownIdMakesNothing)
{
    void* object = reinterpret_cast<void*>(1);
    // The junk value must be replaced by null even though nothing was made.
    EXPECT_EQ(hostClasses->createInstance(FUID(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF), &object),
              kResultFalse);
    EXPECT_EQ(object, nullptr);
    // A null out pointer is refused with its own code, although the id is a known one.
    EXPECT_EQ(hostClasses->createInstance(IList::iid, nullptr), kInvalidArgument);
}

TEST_F(HostClasses, TheOtherServiceObjects)
{
    IMemoryAllocator* allocator = make<IMemoryAllocator>();
    ASSERT_EQ(allocator, &FMemoryAllocatorImp::instance());
    auto* block = static_cast<char*>(allocator->allocate(4));
    ASSERT_NE(block, nullptr);
    // Three letters and the terminator fill the 4 bytes exactly.
    std::memcpy(block, "abc", 4);
    // Growing from 4 bytes to 1 MiB may move the block, so the result replaces the old pointer and
    // the text must have been carried over.
    block = static_cast<char*>(allocator->reallocate(block, 1 << 20));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    allocator->free(block);
    // Freeing null has to be accepted.
    allocator->free(nullptr);

    IDynamicLibrary* first = make<IDynamicLibrary>();
    IDynamicLibrary* second = make<IDynamicLibrary>();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getHandle(), nullptr);
    first->release();
    second->release();

    UpdateHandler* hub = UpdateHandler::instance();
    // The hub is shared and may have other holders, so the test compares with the count found here
    // instead of a fixed number.
    const int32 references = hub->getRefCount();
    IUpdateHandler* handler = make<IUpdateHandler>();
    EXPECT_EQ(handler, static_cast<IUpdateHandler*>(hub));
    // Unlike the list, the handler is an existing object: the request adds one reference, which
    // the release below returns.
    EXPECT_EQ(hub->getRefCount(), references + 1);
    handler->release();

    IComponentFactory* components = make<IComponentFactory>();
    EXPECT_EQ(components, static_cast<IComponentFactory*>(FComponentRegistry::instance()));
}

TEST_F(HostClasses, AnswersItsInterface)
{
    void* object = nullptr;
    ASSERT_EQ(hostClasses->queryInterface(IHostClasses::iid, &object), kResultOk);
    EXPECT_EQ(object, hostClasses);
    // Returns the reference that the query added; the fixture's own keeps the object alive for the
    // next check and for the destructor.
    hostClasses->release();
    EXPECT_EQ(castToObject<LocalHostClasses>(hostClasses), static_cast<LocalHostClasses*>(hostClasses));
}

// Cm objects that count their references through FObject.
struct Elements
{
    // Each element starts with one reference, held by this struct. A count of 2 therefore means
    // that one list holds the element, and 1 that none does.
    Elements()
    {
        for (auto*& element : objects)
            element = new CmObject;
    }
    ~Elements()
    {
        for (auto* element : objects)
            element->release();
    }
    // Every test gets its FUnknown pointers by this one route, so an element always has the same
    // address when identities are compared.
    FUnknown* operator[](size_t i) const { return static_cast<FObject*>(objects[i]); }
    // The list test adds elements 0 to 10 and keeps number 11 as the one that was never added.
    CmObject* objects[12];
};

// Collects the elements through at, which adds no reference: the counts checked after a call are
// still those of the owners alone.
std::vector<FUnknown*> contents(UHostList& list)
{
    std::vector<FUnknown*> seen;
    for (int32 i = 0; i < list.getCount(); ++i)
        seen.push_back(list.at(i));
    return seen;
}

TEST(UHostList, AddsInOrderHoldingAReferenceAndRemovesByIdentity)
{
    Elements x;
    auto* list = new UHostList;
    // Null is ignored, not stored as an empty place.
    list->add(nullptr);
    EXPECT_EQ(list->getCount(), 0);

    std::vector<FUnknown*> added;
    for (size_t i = 0; i < 11; ++i)
    {
        list->add(x[i]);
        added.push_back(x[i]);
    }
    EXPECT_EQ(contents(*list), added) << "past the first capacity of 10";
    // One reference belongs to Elements and one to the list.
    EXPECT_EQ(x.objects[0]->getRefCount(), 2);
    // With 11 elements the valid indexes are 0 to 10; on either side of them at answers null.
    EXPECT_EQ(list->at(-1), nullptr);
    EXPECT_EQ(list->at(11), nullptr);

    // The later elements close up in order, as the erase does in the expected vector.
    list->remove(x[3]);
    added.erase(added.begin() + 3);
    EXPECT_EQ(contents(*list), added);
    EXPECT_EQ(x.objects[3]->getRefCount(), 1);
    list->remove(x[11]); // never added: no reference given up
    EXPECT_EQ(x.objects[11]->getRefCount(), 1);

    auto* copy = static_cast<UHostList*>(list->clone());
    EXPECT_EQ(contents(*copy), added);
    // Elements, the list and the copy hold one each: a clone shares the elements and takes its own
    // references.
    EXPECT_EQ(x.objects[0]->getRefCount(), 3);
    copy->release();
    list->release();
    EXPECT_EQ(x.objects[0]->getRefCount(), 1);
}

TEST(UHostList, IsMadeByNameAndAnswersIList)
{
    // The factory's reference and the one from the query are separate, so both are released at the
    // end.
    FUnknown* made = ClassFactory::instance()->createObject("UHostList");
    ASSERT_NE(made, nullptr);
    IList* list = queryInterfaceOf<IList>(made);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(castToObject<UHostList>(made), static_cast<UHostList*>(list));
    list->release();
    made->release();
}

TEST(UHostList, ComparesElementByElement)
{
    Elements x;
    // The comparer serves here as an object that is an FUnknown but no CmObject.
    FUnknown* notCm = &UComparer::instance();
    auto makeList = [](std::vector<FUnknown*> elements)
    {
        auto* list = new UHostList;
        for (FUnknown* element : elements)
            list->add(element);
        return list;
    };
    // Which of two distinct elements comes first is not assumed; the list only has to give the
    // same answer as the elements do.
    const int32 xBeforeY = x.objects[0]->compare(x.objects[1]);
    // The elements of a are walked and matched by position. For {x0, x1, x2} against {x0, x1} the
    // first two pairs are equal and the third has no partner, giving 1; an empty a has nothing to
    // differ and gives 0. A non-Cm element on the left gives -1, even against itself, and one only
    // on the right gives 1.
    struct Case
    {
        std::vector<FUnknown*> a, b;
        int32 expected;
    } cases[] = {
        {{x[0], x[1]}, {x[0], x[1], x[2]}, 0}, // a longer other list still compares equal
        {{x[0], x[1], x[2]}, {x[0], x[1]}, 1},
        {{}, {x[0]}, 0},
        {{x[0]}, {x[1]}, xBeforeY},
        {{notCm}, {x[0]}, -1},
        {{x[0]}, {notCm}, 1},
        {{notCm}, {notCm}, -1},
    };
    for (const Case& c : cases)
    {
        UHostList* a = makeList(c.a);
        UHostList* b = makeList(c.b);
        EXPECT_EQ(a->compare(b), c.expected) << "of " << c.a.size() << " and " << c.b.size() << " elements";
        a->release();
        b->release();
    }
    UHostList* list = makeList({});
    EXPECT_EQ(list->compare(x.objects[0]), 1) << "not a list";
    list->release();
}

TEST(UComparer, EqualityAndOrder)
{
    Elements x;
    UComparer& comparer = UComparer::instance();
    FUnknown* notCm = &comparer;
    // Zero means equal and 1 means different, the reverse of what a truth value would say.
    EXPECT_EQ(comparer.isEqual(x[0], x[0]), 0);
    EXPECT_EQ(comparer.isEqual(x[0], x[1]), 1);
    EXPECT_EQ(comparer.isEqual(notCm, notCm), 0);
    EXPECT_EQ(comparer.isEqual(x[0], notCm), 1);
    EXPECT_EQ(comparer.isEqual(x[0], nullptr), 1);
    EXPECT_EQ(comparer.isEqual(nullptr, nullptr), 0);
    EXPECT_EQ(x.objects[0]->getRefCount(), 1) << "the queries' references were given back";

    // The 7 shows that a refused comparison leaves the output as it was.
    int32 order = 7;
    EXPECT_EQ(comparer.compare(x[0], x[1], nullptr), kInvalidArgument);
    EXPECT_EQ(comparer.compare(x[0], notCm, &order), kInvalidArgument);
    EXPECT_EQ(order, 7);
    EXPECT_EQ(comparer.compare(x[0], x[1], &order), kResultOk);
    EXPECT_EQ(order, x.objects[0]->compare(x.objects[1]));
    EXPECT_EQ(comparer.compare(x[0], x[0], &order), kResultOk);
    EXPECT_EQ(order, 0);
}

// A path whose full text is fixed.
class TextPath : public IPath
{
public:
    // Each byte becomes one char16, which gives the right text for ASCII paths.
    explicit TextPath(const std::string& text) : text(text.begin(), text.end()) {}
    // Offers no interface, so load has to manage with the methods of IPath itself.
    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    // The paths live on the test's stack, so counting does nothing and a release can't delete
    // them.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // Copies the terminator too, so the buffer needs room for the text's length plus one.
    tresult getFullText(char16* buffer) override
    {
        std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16));
        return kResultOk;
    }
    tresult setFullText(const char16*, int32) override { return kResultFalse; }
    tresult setName(const char16*) override { return kResultFalse; }
    tresult getName(char16*) override { return kResultFalse; }
    tresult getFolder(char16*) override { return kResultFalse; }
    tresult getKind(int32*) override { return kResultFalse; }
    tresult appendName(const char16*, int32) override { return kResultFalse; }
    tresult removeLastName() override { return kResultFalse; }
    tresult getFileType(FileTypeInfo*) override { return kResultFalse; }
    tresult setFileType(const FileTypeInfo*) override { return kResultFalse; }
    tresult makeUniqueName() override { return kResultFalse; }

private:
    std::u16string text;
};

TEST(FDynLibHostClass, LoadsOneLibraryByAbsolutePath)
{
    auto* library = new FDynLibHostClass;
    // Three refused loads come first: a missing bundle, a relative path and null. None of them
    // uses up the object, as the load further down still succeeds.
    TextPath missing(kBundle + "-missing/T.bundle");
    EXPECT_EQ(library->load(&missing), kResultFalse);
    EXPECT_EQ(library->getHandle(), nullptr);
    EXPECT_EQ(library->getProcAddress("bundleEntry"), nullptr);
    TextPath relative("T.bundle");
    EXPECT_EQ(library->load(&relative), kResultFalse);
    EXPECT_EQ(library->load(nullptr), kResultFalse);

    TextPath bundle(kBundle);
    EXPECT_EQ(library->load(&bundle), kResultOk);
    EXPECT_NE(library->getHandle(), nullptr);
    EXPECT_NE(library->getProcAddress("bundleEntry"), nullptr);
    EXPECT_EQ(library->getProcAddress("noSuchSymbol"), nullptr);
    // A second load is refused with a code of its own, different from the kResultFalse of a failed
    // one.
    EXPECT_EQ(library->load(&bundle), 4) << "one library per object";

    IDynamicLibrary* face = queryInterfaceOf<IDynamicLibrary>(static_cast<FObject*>(library));
    EXPECT_EQ(face, static_cast<IDynamicLibrary*>(library));
    face->release();
    library->release();
}

} // namespace
} // namespace Quelmarsh
