/*
 * Tests the class registry from registration to object creation and storage names, then the hash
 * table and the sorters. The records at namespace scope are in the factory before the tests start;
 * the tests look them up by name, by id or by the hex digits of the id, and create objects through
 * them. A created object comes back with one reference, which the test or a helper has to release.
 * The factory is shared, so a test that registers names of its own takes them out again. The hash
 * table tests use a modulo hash, which makes the iteration order predictable.
 */
#include "base/classfactory.h"
#include "base/fsingleton.h"
#include "base/iattributepersistence.h"
#include "base/istring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

template <class T>
FUnknown* make()
{
    // The conversion to FUnknown goes through IDependent, and isAOf comes back along the same
    // path. The new object starts with one reference, which passes to the caller.
    return static_cast<IDependent*>(new T);
}

class QmTestWidget : public FObject
{
public:
    QM_DECLARE_CLASS(QmTestWidget, FObject)
};

class QmTestAnonymous : public FObject
{
public:
    QM_DECLARE_CLASS(QmTestAnonymous, FObject)
};

class QmTestNew : public FObject
{
public:
    QM_DECLARE_CLASS(QmTestNew, FObject)
};

class QmTestUnregistered : public FObject
{
public:
    QM_DECLARE_CLASS(QmTestUnregistered, FObject)
};

constexpr FUID kWidgetId{0x11111111, 0x22222222, 0x33333333, 0x44444444};
constexpr FUID kAnonymousId{0x0A1B2C3D, 0x4E5F6A7B, 0x8C9DAEBF, 0xC0D1E2F3};
constexpr FUID kNewId{0x7F000001, 0x00000002, 0x00000003, 0x00000004};
constexpr FUID kComponentId{0xCAFEBABE, 0x01020304, 0x05060708, 0x090A0B0C};

// Registered before main, as every record of the program is.
MetaClass widgetClass("QmTestWidget", &make<QmTestWidget>, &kWidgetId);
// With no name, this class is reached by its id or by the digits of that id.
MetaClass anonymousClass(nullptr, &make<QmTestAnonymous>, &kAnonymousId);
MetaClass newClass("QmTestNew", &make<QmTestNew>, &kNewId);
// Must stay below newClass, which it refers to: objects in one source file are constructed in the
// order of their definitions. The alias has no id of its own, and its name becomes the persistent
// name of newClass.
MetaClass oldAlias("QmTestOld", newClass);
// A parent without a create function is enough to be listed, but not to create objects.
MetaClass abstractChild("QmTestAbstract", nullptr, nullptr, &widgetClass);
// Neither a create function nor a parent, so the factory does not list it.
MetaClass unlisted("QmTestUnlisted", nullptr);

// Receives texts the way a string object does.
class TextResult : public IString
{
public:
    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    // The tests hold this object on the stack, so no count is kept and release() must not delete
    // it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void setText8(const char8* value) override { text = value; }
    // Does nothing, so a name delivered as wide text would leave "untouched" behind and fail the
    // test.
    void setText16(const char16*) override {}
    const char8* getText8() override { return text.c_str(); }
    const char16* getText16() override { return u""; }
    // The buffer's ownership comes with the call, so it is freed although its text is not used.
    void take(void* buffer, bool) override { std::free(buffer); }
    bool isWideString() const override { return false; }

    std::string text = "untouched";
};

// A component that is no framework object and names its class through persistence.
class Component : public IAttributePersistence
{
public:
    explicit Component(FUID id, tresult answer = kResultOk) : id(id), answer(answer) {}
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        // FObject's id gets no answer here, so the class can be learned only through getClassID.
        if (interfaceId == FUnknown::iid || interfaceId == IAttributePersistence::iid)
        {
            ++references;
            *object = static_cast<IAttributePersistence*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return uint32(++references); }
    // Counts down without deleting, because the component lives on the stack and the test reads
    // the count afterwards.
    uint32 release() override { return uint32(--references); }
    tresult getClassID(uint8* classId) override
    {
        // The id is written even when the answer is a failure, so a caller that ignored the result
        // would produce a name and be noticed.
        for (int i = 0; i < 16; ++i)
            classId[i] = id.bytes()[i];
        return answer;
    }
    tresult writeState(IAttributes*) override { return kResultOk; }
    tresult readState(IAttributes*) override { return kResultOk; }

    FUID id;
    tresult answer;
    int references = 1;
};

// Asks for the framework object behind the interface and returns its class name, or "" for null
// and for an object that does not answer to FObject.
std::string isAOf(FUnknown* object)
{
    void* answer = nullptr;
    if (!object || object->queryInterface(FObject::iid(), &answer) != kResultOk) return "";
    // The void pointer holds the address of the IDependent part. It has to become that type again
    // before the step down to FObject, since the two addresses may differ.
    auto* framework = static_cast<FObject*>(static_cast<IDependent*>(answer));
    std::string name = framework->isA();
    // Gives back the reference queryInterface added; the name has been copied by now.
    framework->release();
    return name;
}

// Uses up the caller's reference, so the object must not be touched after this call.
std::string createdClass(FUnknown* object)
{
    std::string name = isAOf(object);
    if (object) object->release();
    return name;
}

TEST(ClassFactory, IsASingletonFrameworkObject)
{
    ClassFactory* factory = ClassFactory::instance();
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(factory, ClassFactory::instance(false));
    EXPECT_STREQ("ClassFactory", factory->isA());
    EXPECT_TRUE(factory->isTypeOf("FObject", true));
}

TEST(ClassFactory, CreatesByNameAndById)
{
    ClassFactory* factory = ClassFactory::instance();
    EXPECT_EQ("QmTestWidget", createdClass(factory->createObject("QmTestWidget")));
    EXPECT_EQ("QmTestWidget", createdClass(factory->createObject(&kWidgetId)));
    EXPECT_EQ(&widgetClass, factory->findClass("QmTestWidget"));
    EXPECT_EQ(&widgetClass, factory->findClass(kWidgetId));
    // A bare nullptr would fit both overloads, so the cast picks the one to test.
    EXPECT_EQ(nullptr, factory->createObject(static_cast<const FUID*>(nullptr)));
    EXPECT_EQ(nullptr, factory->createObject(static_cast<const char8*>(nullptr)));
    EXPECT_EQ(nullptr, factory->createObject("QmTestMissing"));
}

TEST(ClassFactory, ANamelessClassIsCreatedFromTheDigitsOfItsId)
{
    ClassFactory* factory = ClassFactory::instance();
    // The four words of kAnonymousId in order, 8 hex digits each; upper and lower case both work.
    EXPECT_EQ("QmTestAnonymous", createdClass(factory->createObject("0A1B2C3D4E5F6A7B8C9DAEBFC0D1E2F3")));
    EXPECT_EQ("QmTestAnonymous", createdClass(factory->createObject("0a1b2c3d4e5f6a7b8c9daebfc0d1e2f3")));
    EXPECT_EQ(nullptr, factory->createObject("0A1B2C3D4E5F6A7B8C9DAEBFC0D1E2F"));  // 31 digits
    EXPECT_EQ(nullptr, factory->createObject("00000000000000000000000000000000")); // the empty id
    // The digits of a class that also has a name find it as well: names win only when registered.
    EXPECT_EQ("QmTestWidget", createdClass(factory->createObject("11111111222222223333333344444444")));
}

TEST(ClassFactory, RegistrationNeedsACreateFunctionOrAParent)
{
    ClassFactory* factory = ClassFactory::instance();
    EXPECT_EQ(nullptr, factory->findClass("QmTestUnlisted"));
    EXPECT_EQ(&abstractChild, factory->findClass("QmTestAbstract"));
    EXPECT_EQ(nullptr, factory->createObject("QmTestAbstract"));
    EXPECT_TRUE(abstractChild.isDerivedFrom("QmTestWidget"));
    EXPECT_TRUE(abstractChild.isDerivedFrom("QmTestAbstract"));
    EXPECT_FALSE(abstractChild.isDerivedFrom("QmTestNew"));
    EXPECT_FALSE(abstractChild.isDerivedFrom(nullptr));
}

TEST(ClassFactory, AnAliasCreatesTheClassAndBecomesItsStorageName)
{
    ClassFactory* factory = ClassFactory::instance();
    EXPECT_EQ("QmTestNew", createdClass(factory->createObject("QmTestOld")));
    EXPECT_EQ("QmTestNew", createdClass(factory->createObject("QmTestNew")));
    EXPECT_STREQ("QmTestOld", newClass.getPersistentName());
    EXPECT_FALSE(oldAlias.getClassID().isValid());

    FUnknown* object = factory->createObject("QmTestNew");
    TextResult persistent, transient;
    // The flag chooses the name: true gives the persistent one, here the alias, and false the name
    // of the class itself.
    EXPECT_TRUE(factory->getStorageClassName(object, &persistent, true));
    EXPECT_TRUE(factory->getStorageClassName(object, &transient, false));
    EXPECT_EQ("QmTestOld", persistent.text);
    EXPECT_EQ("QmTestNew", transient.text);
    object->release();
}

TEST(ClassFactory, StorageNameOfComponentsIsTheirClassId)
{
    ClassFactory* factory = ClassFactory::instance();
    struct Case
    {
        FUID id;
        tresult answer;
        bool persistent;
        bool expected;
        std::string text;
    };
    // The first row shows that a registered class is still named by its id digits and not as
    // QmTestNew. With the persistent flag the id must be registered; without it, kComponentId is
    // accepted too.
    const std::vector<Case> cases = {
        {kNewId, kResultOk, true, true, "7F000001000000020000000300000004"},
        {kComponentId, kResultOk, false, true, "CAFEBABE0102030405060708090A0B0C"},
        {kComponentId, kResultOk, true, false, "untouched"}, // not registered
        {kNewId, kResultFalse, false, false, "untouched"},
    };
    for (const Case& test : cases)
    {
        Component component(test.id, test.answer);
        TextResult result;
        EXPECT_EQ(test.expected, factory->getStorageClassName(&component, &result, test.persistent));
        EXPECT_EQ(test.text, result.text);
        // Any reference the factory took while asking must have been released again.
        EXPECT_EQ(1, component.references);
    }

    // A framework class that is not registered has no persistent name.
    QmTestUnregistered unregistered;
    TextResult result;
    EXPECT_FALSE(factory->getStorageClassName(static_cast<IDependent*>(&unregistered), &result, true));
    EXPECT_TRUE(factory->getStorageClassName(static_cast<IDependent*>(&unregistered), &result, false));
    EXPECT_EQ("QmTestUnregistered", result.text);
    EXPECT_EQ(1, unregistered.getRefCount());
}

TEST(ClassFactory, UnregisteringAnyOfTwoEqualNamesRemovesTheFirstRegistered)
{
    ClassFactory* factory = ClassFactory::instance();
    constexpr FUID firstId{1, 2, 3, 4};
    MetaClass first("QmTestTwin", &make<QmTestWidget>, &firstId);
    MetaClass second("QmTestTwin", &make<QmTestNew>);
    EXPECT_EQ(&first, factory->findClass("QmTestTwin"));

    // Names match by their text, so this call takes first out of the name table although second
    // was passed. It returns false because second has no id, and first can still be found by its
    // id.
    EXPECT_FALSE(factory->unregisterClass(&second)); // no id to remove
    EXPECT_EQ(&second, factory->findClass("QmTestTwin"));
    EXPECT_EQ(&first, factory->findClass(firstId));

    // Now the id of first goes, and the removal by name hits second, the one still listed under
    // that name.
    EXPECT_TRUE(factory->unregisterClass(&first));
    EXPECT_EQ(nullptr, factory->findClass("QmTestTwin"));
    EXPECT_EQ(nullptr, factory->findClass(firstId));
}

TEST(ClassFactoryDeathTest, NoFactoryAfterShutdown)
{
    // EXPECT_EXIT runs the block in a child process, so the singletons released there stay alive
    // for the other tests. Building the late record must not bring the factory back, and _Exit
    // reports the outcome without running static destructors.
    EXPECT_EXIT(
        {
            Singletons::releaseSingletons();
            bool gone = ClassFactory::instance() == nullptr;
            MetaClass late("QmTestLate", &make<QmTestWidget>);
            std::_Exit(gone && ClassFactory::instance() == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

//------------------------------------------------------------------------------

uint32 moduloHash(const int& key, uint32 buckets)
{
    // Makes the layout easy to foresee: with 4 buckets, 5, 1 and 9 land in bucket 1, and 2 and 6
    // in bucket 2.
    return uint32(key) % buckets;
}

std::vector<int> walk(THashTable<int>& table)
{
    std::vector<int> seen;
    // The iterator belongs to the caller, who has to delete it.
    TIterator<int>* it = table.newIterator();
    while (!it->done())
        seen.push_back(it->next());
    delete it;
    return seen;
}

TEST(THashTable, KeepsBucketOrderAndInsertionOrderWithinABucket)
{
    // The last argument is what a read of a missing element returns, as the -1 results below show.
    THashTable<int> table(4, &moduloHash, -1);
    for (int value : {5, 2, 1, 9, 6})
        EXPECT_TRUE(table.add(value));
    EXPECT_EQ(5, table.total());
    EXPECT_EQ(4, table.allocSize());
    EXPECT_EQ((std::vector<int>{5, 1, 9, 2, 6}), walk(table));
    EXPECT_EQ(9, table.at(2));
    EXPECT_EQ(-1, table.at(5));
    EXPECT_EQ(-1, table.at(-1));
    EXPECT_EQ(-1, table.lookup(7));
    EXPECT_TRUE(table.contains(6));

    table.add(9);
    EXPECT_EQ(2, table.occurrences(9));
    // Takes out just one of the two nines, so the walk is again what it was before the second add.
    EXPECT_TRUE(table.remove(9));
    EXPECT_EQ((std::vector<int>{5, 1, 9, 2, 6}), walk(table));
    EXPECT_FALSE(table.remove(7));

    TIterator<int>* it = table.newIterator();
    it->last();
    // previous() returns the current value and then steps back, so after 6, 2 and 9 the iterator
    // stands on 1.
    EXPECT_EQ(6, it->previous());
    EXPECT_EQ(2, it->previous());
    EXPECT_EQ(9, it->previous());
    EXPECT_EQ(1, it->value());
    it->first();
    EXPECT_EQ(5, it->value());
    // Stepping back from the first element still returns it, but leaves the iterator done; next()
    // then gives the error value.
    EXPECT_EQ(5, it->previous());
    EXPECT_TRUE(it->done());
    EXPECT_EQ(-1, it->next());
    delete it;

    table.removeAll();
    EXPECT_TRUE(table.isEmpty());
    EXPECT_TRUE(walk(table).empty());
}

TEST(THashTable, RemoveAtCountsInIterationOrder)
{
    THashTable<int> table(3, &moduloHash);
    for (int value : {3, 4, 6})
        table.add(value);
    // 3 and 6 share bucket 0 and come before 4 in bucket 1, so index 2 means the 4 although it was
    // added second.
    EXPECT_EQ((std::vector<int>{3, 6, 4}), walk(table));
    EXPECT_TRUE(table.removeAt(2));
    EXPECT_EQ(2, table.total());
    EXPECT_EQ((std::vector<int>{3, 6}), walk(table));
    EXPECT_FALSE(table.removeAt(2));
    EXPECT_FALSE(table.removeAt(-1));
    EXPECT_TRUE(table.removeAt(0));
    EXPECT_EQ((std::vector<int>{6}), walk(table));
}

TEST(THashTable, EmptyAndHashlessTables)
{
    THashTable<int> empty(5, &moduloHash, -1);
    TIterator<int>* it = empty.newIterator();
    EXPECT_TRUE(it->done());
    EXPECT_EQ(-1, it->next());
    it->last();
    EXPECT_TRUE(it->done());
    delete it;
    EXPECT_FALSE(empty.removeAt(0));

    THashTable<int> hashless(5, nullptr);
    EXPECT_FALSE(hashless.add(1));
    EXPECT_FALSE(hashless.contains(1));
    EXPECT_EQ(0, hashless.total());

    TContainer<int>* made = empty.newInstance();
    // The new table has 10 buckets where its source has 5. It did get a hash function, since a
    // table without one refuses the add below.
    EXPECT_EQ(10, made->allocSize());
    EXPECT_TRUE(made->add(3));
    delete made;
}

TEST(MetaClassSorters, HashNamesAndIdsAsStoredTablesExpect)
{
    // Having neither a create function nor a parent, these local records stay out of the factory,
    // which must not point to them once the test ends.
    MetaClass ab("ab", nullptr);
    MetaClass high("\xC3", nullptr);
    MetaClass nameless(nullptr, nullptr);
    EXPECT_EQ(6u, MetaClasses::SorterByName::hash(&ab, 50));
    // The signed byte 0xC3 is -61, which as a uint32 is 4294967235 and leaves 35 modulo 50. Taken
    // as unsigned, 195 would leave 45.
    EXPECT_EQ(35u, MetaClasses::SorterByName::hash(&high, 50)); // bytes count as signed
    EXPECT_EQ(0u, MetaClasses::SorterByName::hash(&nameless, 50));
    EXPECT_EQ(0u, MetaClasses::SorterByName::hash(nullptr, 50));

    constexpr FUID id{0xFFFFFFFF, 2, 3, 4};
    MetaClass withId(nullptr, nullptr, &id);
    // In 32 bits 0xFFFFFFFF adds like -1, so -1 + 2 + 3 + 4 is 8. A wider sum, 4294967304, would
    // give bucket 4.
    EXPECT_EQ(8u % 20u, MetaClasses::SorterByCID::hash(&withId, 20)); // the sum wraps

    // A missing record equals nothing, not even another missing one, while two separate records
    // with the same name text are equal.
    EXPECT_FALSE(MetaClasses::SorterByName(nullptr) == MetaClasses::SorterByName(nullptr));
    MetaClass otherAb("ab", nullptr);
    EXPECT_TRUE(MetaClasses::SorterByName(&ab) == MetaClasses::SorterByName(&otherAb));
}

} // namespace
} // namespace Quelmarsh
