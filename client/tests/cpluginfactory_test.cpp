/*
 * Registers class records with a factory, reads them back in their three forms and creates widgets
 * through it. The context pointer given at registration reaches createWidget, so the number a
 * widget reports shows which registration made it. Most tests hold a factory of their own through
 * OwnedFactory; the last one goes through the shared current factory instead. The count of live
 * widgets spans the whole process, so a test has to release what it creates.
 */
#include "client/factory/cpluginfactory.h"
#include "client/factory/pluginrecords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace Quelmarsh::FactoryTests
{
namespace
{

constexpr FUID kWidgetClass{0x3E0C62B1, 0x4F4B4E0D, 0x9D6A7C55, 0x21B8E0A4};
constexpr FUID kWidgetInterface{0x6C1F2A93, 0x0B5E4D27, 0x8E41A3D2, 0x7F9C1B06};
constexpr FUID kOtherInterface{0x9A27D4E0, 0x5C8B4F13, 0xB6E2F1A7, 0x43D05C98};

class IWidget : public FUnknown
{
public:
    static constexpr FUID iid = kWidgetInterface;
    virtual int32 number() = 0;

protected:
    // Protected and not virtual, so nobody can delete a widget through the interface; release is
    // the way to end it.
    ~IWidget() = default;
};

std::atomic<int> liveWidgets{0};

class Widget final : public IWidget
{
public:
    explicit Widget(int32 value) : value(value) { ++liveWidgets; }

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == IWidget::iid || interfaceId == FUnknown::iid)
        {
            // The caller gets a reference of its own, on top of the one the widget was born with.
            addRef();
            *object = static_cast<IWidget*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++references; }
    uint32 release() override
    {
        // The count is copied first, because no member may be read once the object has deleted
        // itself.
        const uint32 left = --references;
        if (left == 0) delete this;
        return left;
    }
    int32 number() override { return value; }

private:
    // Private, which rules out widgets on the stack and leaves the deletion to release.
    ~Widget() { --liveWidgets; }

    int32 value;
    // This first reference belongs to whoever called createWidget.
    uint32 references = 1;
};

// The context names the widget's number; no context makes no object.
FUnknown* createWidget(void* context)
{
    // The number is read when the widget is made, not at registration, so the int32 behind the
    // context must live until the last createInstance.
    return context ? new Widget(*static_cast<int32*>(context)) : nullptr;
}

FUID nthClassId(int32 n)
{
    // Distinct ids through the second word alone: n = 24 gives 0x1018 there.
    return FUID(0x51A0C0DE, 0x1000 + static_cast<uint32>(n), 0x2000, 0x3000);
}

std::u16string wide(const char16* text)
{
    // As a string, the text is compared by its characters; two char16 pointers would be compared
    // by address.
    return text;
}

// A factory that a test owns, not the current one.
struct OwnedFactory
{
    CPluginFactory* factory =
        new CPluginFactory(makeFactoryInfo("Maker", "https://maker.invalid", "mailto:x", 24));
    // Gives back the construction's reference, so a test must have released its additional ones by
    // then.
    ~OwnedFactory() { factory->release(); }
};

TEST(CPluginFactory, GivesEachClassRecordAndItsUtf16Form)
{
    OwnedFactory owned;
    // Longer than the name field: 63 characters and the terminator are expected to remain of the
    // 70.
    const std::string longName(70, 'n');
    const ClassInfo2 full = makeClassInfo2(kWidgetClass, 1, "Service Client", longName.c_str(), 5, "Sub|Cat",
                                           nullptr, "1.3.100.79", "1.0.0");
    ASSERT_TRUE(owned.factory->registerClass(&full, createWidget));
    EXPECT_EQ(1, owned.factory->countClasses());

    ClassInfo2 info2;
    ASSERT_EQ(kResultOk, owned.factory->getClassInfo2(0, &info2));
    // Compares the whole record, including the bytes behind the strings' ends. As info2 starts
    // uninitialised, the factory has to fill it completely.
    EXPECT_EQ(0, std::memcmp(&full, &info2, sizeof full));
    EXPECT_EQ(std::string(63, 'n'), info2.name);
    // The null vendor given above reads back as an empty string.
    EXPECT_STREQ("", info2.vendor);

    ClassInfo info;
    ASSERT_EQ(kResultOk, owned.factory->getClassInfo(0, &info));
    // The basic record is expected to equal the leading bytes of the longer one, hence the size of
    // the shorter.
    EXPECT_EQ(0, std::memcmp(&full, &info, sizeof info));

    ClassInfoUnicode unicode;
    ASSERT_EQ(kResultOk, owned.factory->getClassInfoUnicode(0, &unicode));
    EXPECT_EQ(0, std::memcmp(kWidgetClass.bytes(), unicode.cid, 16));
    EXPECT_EQ(1, unicode.cardinality);
    EXPECT_STREQ("Service Client", unicode.category);
    // Name, vendor and versions are widened here, while category and subcategories stay 8-bit text
    // in this form as well.
    EXPECT_EQ(std::u16string(63, u'n'), wide(unicode.name));
    EXPECT_EQ(5u, unicode.classFlags);
    EXPECT_STREQ("Sub|Cat", unicode.subCategories);
    EXPECT_EQ(u"", wide(unicode.vendor));
    EXPECT_EQ(u"1.3.100.79", wide(unicode.version));
    EXPECT_EQ(u"1.0.0", wide(unicode.sdkVersion));
}

TEST(CPluginFactory, AClassFromItsBasicRecordHasNoVersions)
{
    OwnedFactory owned;
    const ClassInfo basic = makeClassInfo(kWidgetClass, kManyInstances, "Tallic", "Tallic");
    ASSERT_TRUE(owned.factory->registerClass(&basic, createWidget));
    ClassInfo2 info2;
    ASSERT_EQ(kResultOk, owned.factory->getClassInfo2(0, &info2));
    EXPECT_EQ(0, std::memcmp(&basic, &info2, sizeof basic));
    ClassInfo2 expected{};
    // The basic record over a zeroed longer one: the fields it lacks must come back as zeros.
    std::memcpy(&expected, &basic, sizeof basic);
    EXPECT_EQ(0, std::memcmp(&expected, &info2, sizeof expected));
}

TEST(CPluginFactory, AClassFromItsUtf16RecordOnlyHasNoEightBitRecords)
{
    OwnedFactory owned;
    ClassInfoUnicode unicode{};
    std::memcpy(unicode.cid, kWidgetClass.bytes(), 16);
    // The size takes in the terminator: five char16 units, ten bytes.
    std::memcpy(unicode.name, u"Wide", sizeof u"Wide");
    int32 number = 7;
    ASSERT_TRUE(owned.factory->registerClass(&unicode, createWidget, &number));

    ClassInfo info;
    // Filled with a pattern first, so the zeros found below can come from nothing but the refused
    // call.
    std::memset(&info, 0xAB, sizeof info);
    EXPECT_EQ(kResultFalse, owned.factory->getClassInfo(0, &info));
    const ClassInfo zero{};
    EXPECT_EQ(0, std::memcmp(&info, &zero, sizeof info));
    ClassInfo2 info2;
    std::memset(&info2, 0xAB, sizeof info2);
    EXPECT_EQ(kResultFalse, owned.factory->getClassInfo2(0, &info2));
    const ClassInfo2 zero2{};
    EXPECT_EQ(0, std::memcmp(&info2, &zero2, sizeof info2));
    ClassInfoUnicode back;
    EXPECT_EQ(kResultOk, owned.factory->getClassInfoUnicode(0, &back));
    EXPECT_EQ(0, std::memcmp(&unicode, &back, sizeof back));

    // Lookup and creation need no 8-bit record: the class is found by its id and its context still
    // arrives as 7.
    EXPECT_TRUE(owned.factory->isClassRegistered(kWidgetClass));
    void* object = nullptr;
    ASSERT_EQ(kResultOk,
              owned.factory->createInstance(kWidgetClass.bytes(), kWidgetInterface.bytes(), &object));
    EXPECT_EQ(7, static_cast<IWidget*>(object)->number());
    static_cast<IWidget*>(object)->release();
}

TEST(CPluginFactory, RefusesBadIndexesAndNullRecords)
{
    OwnedFactory owned;
    const ClassInfo basic = makeClassInfo(kWidgetClass, 1, "C", "N");
    ASSERT_TRUE(owned.factory->registerClass(&basic, createWidget));
    ClassInfo info;
    ClassInfo2 info2;
    ClassInfoUnicode unicode;
    // With one class registered, 0 is the sole valid index; these are its neighbours on both
    // sides.
    for (int32 index : {-1, 1})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(kInvalidArgument, owned.factory->getClassInfo(index, &info));
        EXPECT_EQ(kInvalidArgument, owned.factory->getClassInfo2(index, &info2));
        EXPECT_EQ(kInvalidArgument, owned.factory->getClassInfoUnicode(index, &unicode));
    }
    EXPECT_EQ(kInvalidArgument, owned.factory->getClassInfo(0, nullptr));
    EXPECT_EQ(kInvalidArgument, owned.factory->getClassInfo2(0, nullptr));
    EXPECT_EQ(kInvalidArgument, owned.factory->getClassInfoUnicode(0, nullptr));
    // Unlike the class records above, a null factory record is accepted with kResultOk.
    EXPECT_EQ(kResultOk, owned.factory->getFactoryInfo(nullptr));

    // The cast picks the overload, since a bare nullptr would fit more than one record type.
    EXPECT_FALSE(owned.factory->registerClass(static_cast<const ClassInfo*>(nullptr), createWidget));
    EXPECT_FALSE(owned.factory->registerClass(&basic, nullptr));
    // The refused registrations must leave the list as it was.
    EXPECT_EQ(1, owned.factory->countClasses());
    EXPECT_EQ(CPluginFactory::kNotImplemented, owned.factory->setHostContext(nullptr));
}

TEST(CPluginFactory, GrowsPastTenClassesAndFindsEachByItsId)
{
    OwnedFactory owned;
    // Each class gets the address of its own element as context, so the array must outlive the
    // creations below.
    int32 numbers[25];
    for (int32 n = 0; n < 25; ++n)
    {
        numbers[n] = n;
        const ClassInfo basic = makeClassInfo(nthClassId(n), 1, "C", "N");
        ASSERT_TRUE(owned.factory->registerClass(&basic, createWidget, &numbers[n]));
    }
    EXPECT_EQ(25, owned.factory->countClasses());
    // The first class, the last of the first ten, the first beyond them and the last of all.
    for (int32 n : {0, 9, 10, 24})
    {
        void* object = nullptr;
        ASSERT_EQ(kResultOk,
                  owned.factory->createInstance(nthClassId(n).bytes(), FUnknown::iid.bytes(), &object));
        // The object was asked for as FUnknown, so the void pointer goes back to that type before
        // the step down to IWidget.
        EXPECT_EQ(n, static_cast<IWidget*>(static_cast<FUnknown*>(object))->number());
        static_cast<FUnknown*>(object)->release();
    }
    EXPECT_TRUE(owned.factory->isClassRegistered(nthClassId(24)));
    owned.factory->removeAllClasses();
    EXPECT_EQ(0, owned.factory->countClasses());
    EXPECT_FALSE(owned.factory->isClassRegistered(nthClassId(24)));
}

TEST(CPluginFactory, CreateInstanceFailsWithANullObjectAndLeavesNothingAlive)
{
    OwnedFactory owned;
    int32 number = 3;
    const ClassInfo made = makeClassInfo(kWidgetClass, 1, "C", "N");
    const ClassInfo unmade = makeClassInfo(nthClassId(1), 1, "C", "N");
    ASSERT_TRUE(owned.factory->registerClass(&made, createWidget, &number));
    ASSERT_TRUE(owned.factory->registerClass(&unmade, createWidget)); // no context: no object

    struct Case
    {
        const char* what;
        FUID classId;
        FUID interfaceId;
    };
    const Case cases[] = {
        {"unknown class", nthClassId(2), kWidgetInterface},
        {"no object made", nthClassId(1), kWidgetInterface},
        {"interface refused", kWidgetClass, kOtherInterface},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts as a non-null address, so the null expected below must have been written by the
        // failing call.
        void* object = &number;
        EXPECT_EQ(kNoInterface,
                  owned.factory->createInstance(c.classId.bytes(), c.interfaceId.bytes(), &object));
        EXPECT_EQ(nullptr, object);
        // Matters most for the refused interface: there a widget is made, its query fails, and the
        // factory must drop the reference that keeps it alive.
        EXPECT_EQ(0, liveWidgets.load());
    }
    EXPECT_EQ(kInvalidArgument,
              owned.factory->createInstance(kWidgetClass.bytes(), kWidgetInterface.bytes(), nullptr));

    void* object = nullptr;
    ASSERT_EQ(kResultOk,
              owned.factory->createInstance(kWidgetClass.bytes(), kWidgetInterface.bytes(), &object));
    EXPECT_EQ(1, liveWidgets.load());
    EXPECT_EQ(0u, static_cast<IWidget*>(object)->release()); // the query's reference was the only one
    EXPECT_EQ(0, liveWidgets.load());
}

TEST(CPluginFactory, AnswersItsFourInterfacesWithItself)
{
    OwnedFactory owned;
    for (const FUID* id :
         {&FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid})
    {
        void* object = nullptr;
        ASSERT_EQ(kResultOk, owned.factory->queryInterface(*id, &object));
        // A void pointer compares by address, so the factory is first cast to the interface whose
        // address all four queries are expected to give.
        EXPECT_EQ(static_cast<IPluginFactory3*>(owned.factory), object);
        // The query raised the count from 1 to 2; this returns it to the reference OwnedFactory
        // holds.
        EXPECT_EQ(1u, owned.factory->release());
    }
    void* object = &owned;
    EXPECT_EQ(kNoInterface, owned.factory->queryInterface(kWidgetInterface, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(kInvalidArgument, owned.factory->queryInterface(FUnknown::iid, nullptr));
}

// How often the callback ran, which tells a newly built factory from a shared one.
int registrations = 0;

void registerWidget(CPluginFactory& factory)
{
    ++registrations;
    static const ClassInfo2 info = makeClassInfo2(kWidgetClass, 1, "C", "N");
    factory.registerClass(&info, createWidget);
}

TEST(CPluginFactory, AcquireSharesTheCurrentFactoryUntilItsLastRelease)
{
    // Reset here so that the counts below also hold when the test is repeated in one process.
    registrations = 0;
    const FactoryInfo info = makeFactoryInfo("Quelmarsh", nullptr, nullptr, 24);
    // Needs a process where no current factory is left over; those made by OwnedFactory are not
    // expected to become current.
    ASSERT_EQ(nullptr, CPluginFactory::current());
    IPluginFactory* first = CPluginFactory::acquire(info, registerWidget);
    IPluginFactory* second = CPluginFactory::acquire(info, registerWidget);
    EXPECT_EQ(first, second);
    EXPECT_EQ(static_cast<IPluginFactory*>(CPluginFactory::current()), first);
    // The second acquire adds a reference and must not run the callback again.
    EXPECT_EQ(1, registrations);
    EXPECT_EQ(1u, second->release());
    EXPECT_EQ(0u, first->release());
    // The last release also clears the current pointer, otherwise the next acquire would hand out
    // a destroyed factory.
    EXPECT_EQ(nullptr, CPluginFactory::current());

    IPluginFactory* fresh = CPluginFactory::acquire(info, registerWidget);
    EXPECT_EQ(2, registrations);
    // One class and not two: the new factory starts empty and is filled by its own run of the
    // callback.
    EXPECT_EQ(1, fresh->countClasses());
    FactoryInfo back;
    std::memset(&back, 0xAB, sizeof back);
    fresh->getFactoryInfo(&back);
    EXPECT_EQ(0, std::memcmp(&info, &back, sizeof back));
    EXPECT_EQ(0u, fresh->release());
}

} // namespace
} // namespace Quelmarsh::FactoryTests
