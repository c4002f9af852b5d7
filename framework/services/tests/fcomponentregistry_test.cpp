/*
 * Checks how component classes are registered, ordered, looked up, created and given back; the
 * fixture gives each of its tests a registry of its own. Small create functions make Made objects
 * tagged with what made them, so a test can tell which registration answered. Stored availability
 * lives in the process-wide default pool, so the groups a test touches have to be removed again.
 * Restoring a wrapper takes no registry argument, which is why that test works on the process's
 * registry. Other tests cover version parsing and what descriptions derive from their records.
 */
#include "framework/services/fcomponentregistry.h"

#include "base/fvariant.h"
#include "base/iattributepersistence.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/componentversion.h"
#include "framework/services/fdefaults.h"
#include "framework/services/fglobaldefaultpool.h"
#include "framework/services/fmodule.h"
#include "framework/services/fplugincomponent.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/iattributes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

constexpr FUID kSharedId{0x11111111, 0x22222222, 0x33333333, 0x44444444};
constexpr FUID kOtherId{0x55555555, 0x66666666, 0x77777777, 0x88888888};

// A plain object that remembers which description made it.
class Made final : public FObject
{
public:
    explicit Made(std::string maker) : maker(std::move(maker)) {}
    const char8* isA() const override { return "Made"; }
    // With askBase the names FObject answers to match as well; without it just "Made" does.
    bool isTypeOf(const char8* name, bool askBase) const override
    {
        return std::strcmp(name, "Made") == 0 || (askBase && FObject::isTypeOf(name, true));
    }
    std::string maker;
};

// The description must not be null, so lookups expected to fail are compared with nullptr and not
// passed here. An empty name gives an empty text without reading text8.
std::string nameOf(const FComponentDescription* description)
{
    String name(description->getName());
    name.toMultiByte();
    return name.isEmpty() ? "" : name.text8();
}

// Tags the object with its description's name, so that among several classes under one id the test
// sees which was used. The cast through IDependent picks the base through which the object is
// handed out.
FUnknown* makeTagged(FUnknown*, FComponentDescription* description)
{
    return static_cast<IDependent*>(new Made(nameOf(description)));
}

std::string makerOf(FUnknown* instance)
{
    auto* made = castToObject<Made>(instance);
    return made ? made->maker : "";
}

FUnknown* makeBare(void*, FUnknown*)
{
    return static_cast<IDependent*>(new Made("compiled in"));
}

FUnknown* makeCounted(void* userData, FUnknown* outer)
{
    ++*static_cast<int*>(userData);
    return makeBare(nullptr, outer);
}

// For "Offered" this gives Components\Category Offered\Available. It has to match the path the
// registry uses, or the availability test would look at another group.
std::string availabilityGroup(const char8* category)
{
    return std::string("Components\\Category ") + category + "\\Available";
}

// A registry of the test's own; the availability groups it touched go afterwards.
class Registry : public testing::Test
{
protected:
    // The pool outlives the test, so a group left behind could decide the availability of classes
    // a later test registers under the same category.
    void TearDown() override
    {
        for (const char8* category : touched)
            gDefaultPool->removeGroup(availabilityGroup(category).c_str());
    }

    // Notes the name for TearDown and returns it, so a call can wrap an argument in place. Just
    // the pointer is kept, so the text has to live until TearDown, as a literal does.
    const char8* category(const char8* name)
    {
        touched.push_back(name);
        return name;
    }

    FComponentRegistry registry;
    std::vector<const char8*> touched;
};

TEST_F(Registry, ClassIdLookupsFollowCategoryThenNameOrder)
{
    // Registered in the reverse of the expected order, so registration order cannot produce the
    // result. All three share one id; sorted they are Zeta/First, Zeta/Second, alpha/Only.
    registry.registerCompiledIn(category("alpha"), "Only", 1, &makeTagged, kSharedId);
    registry.registerCompiledIn(category("Zeta"), "Second", 1, &makeTagged, kSharedId);
    registry.registerCompiledIn("Zeta", "First", 1, &makeTagged, kSharedId);

    // Upper case sorts before lower case, and names sort within a category.
    FUnknown* instance = registry.createInstance(nullptr, kSharedId);
    EXPECT_EQ(makerOf(instance), "First");
    instance->release();
    EXPECT_EQ(nameOf(registry.findDescription("Zeta", 0)), "First");
    EXPECT_EQ(nameOf(registry.findDescription("Zeta", 1)), "Second");
    EXPECT_EQ(registry.findDescription("Zeta", 2), nullptr);
    EXPECT_EQ(registry.findDescription("Zeta", -1), nullptr);

    // Each removal takes the first one met only.
    registry.unregisterClass(kSharedId);
    EXPECT_EQ(nameOf(registry.findByClassID(kSharedId)), "Second");
    registry.unregisterClass(kSharedId);
    EXPECT_EQ(nameOf(registry.findByClassID(kSharedId)), "Only");
    EXPECT_EQ(registry.countComponents("Zeta"), 0);
    EXPECT_EQ(registry.countComponents("alpha"), 1);
}

TEST_F(Registry, NamesMatchWithoutCaseAndCategoriesWithCase)
{
    registry.registerCompiledIn(category("Compression Engine"), "Zlib Compressor", kManyInstances,
                                &makeTagged, kOtherId);
    FComponentDescription* found = registry.findDescription("Compression Engine", "zlib compressor");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(nameOf(found), "Zlib Compressor");
    EXPECT_EQ(registry.findDescription("compression engine", "Zlib Compressor"), nullptr);
    EXPECT_EQ(registry.findDescription("Compression Engine", "Zlib"), nullptr);
    EXPECT_EQ(registry.getCardinality("Compression Engine", 0), kManyInstances);
    // A class that is not there, by an index past the end or in an unknown category, has a
    // cardinality of 1 rather than an error value.
    EXPECT_EQ(registry.getCardinality("Compression Engine", 1), 1);
    EXPECT_EQ(registry.getCardinality("Nothing", 0), 1);
    EXPECT_STREQ(registry.getNameByClassID(kOtherId), "Zlib Compressor");
    EXPECT_EQ(registry.getNameByClassID(kSharedId), nullptr);
    EXPECT_STREQ(registry.getComponentName("Compression Engine", 0), "Zlib Compressor");

    FUnknown* instance = registry.createComponent("Compression Engine", "ZLIB COMPRESSOR");
    EXPECT_EQ(makerOf(instance), "Zlib Compressor");
    instance->release();
}

TEST(ComponentVersion, ReadsTheLastRunOfNumbers)
{
    struct Case
    {
        const char16* text;
        ComponentVersion version;
    };
    // The last run counts, and words start a new one: "3.7 build 12" gives 12, not 3.7. A dash or
    // a doubled dot separates parts without ending the run or adding a zero, so "1-2..3" gives 1,
    // 2, 3. Absent parts are 0, and a fifth is ignored.
    const Case cases[] = {
        {u"1.3.100.79", {1, 3, 100, 79}}, {u"2.0", {2, 0, 0, 0}},       {u"", {0, 0, 0, 0}},
        {u"beta", {0, 0, 0, 0}},          {u"v2", {2, 0, 0, 0}},        {u"3.7 build 12", {12, 0, 0, 0}},
        {u"1-2..3", {1, 2, 3, 0}},        {u"1.2.3.4.5", {1, 2, 3, 4}}, {u"r\u00e9v 4.1", {4, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const ComponentVersion version = parseVersion(String(c.text));
        EXPECT_EQ(version, c.version) << String(c.text).text8() << " gave " << version.major << "."
                                      << version.minor << "." << version.third << "." << version.fourth;
    }
}

TEST_F(Registry, ReplacementKeepsTheExistingClassUnlessTheNewOneIsNewer)
{
    // Zero-initialised, so version and sdkVersion are empty for the first registration. The 16-bit
    // texts are copied by sizeof, which includes their closing zero.
    ClassInfoUnicode record{};
    std::memcpy(record.cid, kSharedId.bytes(), 16);
    std::strcpy(record.category, category("Replace"));
    std::memcpy(record.name, u"Existing", sizeof u"Existing");

    const String v120(u"1.2.0"), v1100(u"1.10.0"), sdk(u"1.0");
    // The answers are 0 for replace, 1 for keep and 2 when the category has no class with this id.
    EXPECT_EQ(registry.checkReplacement(kSharedId, "Replace", &sdk, &v120), 2) << "no such class yet";

    registry.registerCompiledInClass(record, &makeBare, nullptr, nullptr);
    EXPECT_EQ(registry.checkReplacement(kSharedId, "Replace", &sdk, &v120), 0) << "existing without version";

    std::memcpy(record.version, u"1.2.0", sizeof u"1.2.0");
    std::memcpy(record.sdkVersion, u"1.0", sizeof u"1.0");
    // The old class is taken out first; otherwise two classes would share the id, and the one
    // without a version could be the one compared.
    registry.unregisterClass(kSharedId);
    registry.registerCompiledInClass(record, &makeBare, nullptr, nullptr);

    struct Case
    {
        const String* sdk;
        const String* version;
        int32 decision;
    };
    const String sdkNewer(u"2.0"), v100(u"1.0.0");
    // The registered class has interface version 1.0 and class version 1.2.0. A newer interface
    // version replaces it even with class version 1.0.0. With an equal or absent interface version
    // the class version decides, and a candidate that brings no class version replaces.
    const Case cases[] = {
        {nullptr, nullptr, 0}, // nothing to compare: replace
        {&sdk, &v1100, 0},     // 10 > 2 as numbers
        {&sdk, &v120, 1},      // equal: keep
        {&sdk, &v100, 1},      // older: keep
        {&sdkNewer, &v100, 0}, // a newer interface version wins over the class version
        {nullptr, &v120, 1},   {&sdk, nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(registry.checkReplacement(kSharedId, "Replace", c.sdk, c.version), c.decision)
            << (c.sdk ? String(*c.sdk).text8() : "null") << " / "
            << (c.version ? String(*c.version).text8() : "null");
    EXPECT_EQ(registry.checkReplacement(kSharedId, "Other", &sdk, &v120), 2) << "another category";
}

// A factory of classes in the named categories, for the category filter.
class CategoryFactory final : public IPluginFactory
{
public:
    explicit CategoryFactory(std::vector<std::string> categories) : categories(std::move(categories)) {}

    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult getFactoryInfo(FactoryInfo*) override { return kResultOk; }
    int32 countClasses() override { return int32(categories.size()); }
    // The index is used unchecked and has to be below countClasses. Just the category is written,
    // cut to one less than its field; the other fields stay as the caller passed them.
    tresult getClassInfo(int32 index, ClassInfo* info) override
    {
        std::strncpy(info->category, categories[std::size_t(index)].c_str(), sizeof info->category - 1);
        return kResultOk;
    }
    tresult createInstance(const uint8*, const uint8*, void**) override { return kNoInterface; }

private:
    std::vector<std::string> categories;
};

TEST_F(Registry, TheModuleFaceCreatesByClassIdTextAndKnowsOnlyItsModulesFactories)
{
    int made = 0;
    registry.registerCompiledInClass(1, "Bare", category("Face"), kOtherId, &makeCounted, &made);

    char8 digits[33];
    kOtherId.toString(digits);
    // The category "UID" is a special one: the second text is then read as the digits of a class
    // id, not as a component name.
    FUnknown* bare = registry.createComponent("UID", digits);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(makerOf(bare), "compiled in") << "the bare object, not a wrapper";
    EXPECT_EQ(registry.releaseComponent(bare), 0u);
    EXPECT_EQ(made, 1);

    // One digit less is enough to be refused, and the unchanged count further down shows that the
    // create function was not reached.
    digits[31] = 0;
    EXPECT_EQ(registry.createComponent("UID", digits), nullptr) << "31 digits";
    EXPECT_EQ(registry.createComponent("UID", "not a class id at all, 32 chars"), nullptr);
    EXPECT_EQ(registry.createComponent("uid", digits), nullptr) << "a category of that name";
    EXPECT_EQ(made, 1);

    CategoryFactory none({}), one({"Face"}), mixed({"Face", "Elsewhere"});
    EXPECT_EQ(registry.registerPluginFactory(&one, nullptr), 2);
    // A factory without classes passes even an empty filter, having nothing to refuse. The mixed
    // one still fails once "Face" is allowed, because "Elsewhere" is not in the filter.
    EXPECT_TRUE(registry.acceptsModuleCategories(&none));
    EXPECT_FALSE(registry.acceptsModuleCategories(&one)) << "an empty filter refuses";
    registry.addCategoryFilter("Face");
    EXPECT_TRUE(registry.acceptsModuleCategories(&one));
    EXPECT_FALSE(registry.acceptsModuleCategories(&mixed));
}

TEST_F(Registry, CheckedCreationsHandOutOnlyInstancesOfTheNamedClass)
{
    // Both descriptions produce a Made and differ in the tag alone. Names sort within the
    // category, so index 0 is "FObject" and index 1 is "Made".
    registry.registerCompiledIn(category("Checked"), "Made", 1, &makeTagged, kSharedId);
    registry.registerCompiledIn("Checked", "FObject", 1, &makeTagged, kOtherId);
    struct Case
    {
        const char8* className;
        bool made;
    };
    // "FObject" succeeds because Made derives from it. "CmObject" names a class the new instance
    // is not, so the three ways of creating give null.
    for (const Case& c : {Case{"Made", true}, Case{"FObject", true}, Case{"CmObject", false}})
    {
        FUnknown* byIndex = registry.createChecked(c.className, nullptr, "Checked", 1);
        FUnknown* byName = registry.createChecked(c.className, nullptr, "Checked", "made");
        FUnknown* byId = registry.createChecked(c.className, nullptr, kSharedId);
        for (FUnknown* instance : {byIndex, byName, byId})
        {
            EXPECT_EQ(instance != nullptr, c.made) << c.className;
            if (instance) instance->release();
        }
    }

    // The class named as the object's own class wins over one of its bases.
    Made object("object");
    FUnknown* forObject = registry.createForObject("Checked", &object);
    EXPECT_EQ(makerOf(forObject), "Made");
    forObject->release();
    FObject plain;
    forObject = registry.createForObject("Checked", &plain);
    EXPECT_EQ(makerOf(forObject), "FObject");
    forObject->release();
    EXPECT_EQ(registry.createForObject("Nothing", &plain), nullptr);
}

TEST_F(Registry, AGivenBackModuleInstanceEndsItsModuleUse)
{
    FModule module;
    ClassInfoUnicode record{};
    std::memcpy(record.cid, kSharedId.bytes(), 16);
    std::strcpy(record.category, category("Given Back"));
    auto* component = new FPluginComponent(&module, record, nullptr, kComponentX64, nullptr, {});
    registry.registerDescription(component);

    FUnknown* instance = static_cast<IDependent*>(new Made("module"));
    // Listing the instance with its component is what lets the registry find the module whose use
    // ends.
    component->addInstance(instance);
    module.setKeepLoaded(true); // a use that ends does not unload what was never loaded
    module.addUse();
    module.addUse();
    // The extra reference keeps the instance alive past the registry's release, so the final
    // release can prove that exactly one was given up: 2, then 1, then 0.
    instance->addRef();
    EXPECT_EQ(registry.releaseComponent(instance), 1) << "the use count left";
    EXPECT_EQ(module.getUseCount(), 1);
    EXPECT_FALSE(component->takeInstance(instance)) << "taken out of the list";
    EXPECT_EQ(instance->release(), 0u) << "released once by the registry";

    FUnknown* stranger = static_cast<IDependent*>(new Made("stranger"));
    // The stranger is in no component's list, so releaseComponent merely releases it. The 1
    // returned is its own reference count, while the 1 above was the module's use count.
    stranger->addRef();
    EXPECT_EQ(registry.releaseComponent(stranger), 1);
    EXPECT_EQ(module.getUseCount(), 1);
    stranger->release();
}

TEST_F(Registry, AvailabilityComesFromTheSettingsAndACreationRestoresIt)
{
    char8 shared[33], other[33];
    kSharedId.toString(shared);
    kOtherId.toString(other);
    FDefaults* settings = gDefaultPool->getDefaults(availabilityGroup(category("Offered")).c_str(), 0, true);
    settings->setInt(shared, 0);
    settings->setInt(other, 0);
    registry.registerCompiledIn("Offered", "Plain", 1, &makeTagged, kSharedId);
    registry.registerCompiledInClass(1, "Compiled", "Offered", kOtherId, &makeBare, nullptr);

    EXPECT_FALSE(registry.isAvailable(kSharedId));
    EXPECT_FALSE(registry.isAvailable(kOtherId));
    for (const FUID& id : {kSharedId, kOtherId})
    {
        FUnknown* instance = registry.createInstance(nullptr, id);
        ASSERT_NE(instance, nullptr) << "availability never stops a creation";
        instance->release();
    }
    EXPECT_TRUE(registry.isAvailable(kSharedId));
    EXPECT_FALSE(registry.isAvailable(kOtherId)) << "compiled-in classes keep their flag";
    EXPECT_FALSE(registry.isAvailable(FUID(1, 2, 3, 4)));

    // Saving writes the flags as they are now: the creation turned the stored 0 of kSharedId into
    // 1, while kOtherId stays at 0.
    registry.saveAvailability("Offered");
    FDefaults* group = gDefaultPool->getDefaults(availabilityGroup("Offered").c_str(), 0, false);
    int32 value = -1;
    EXPECT_TRUE(group->getInt(shared, value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(group->getInt(other, value));
    EXPECT_EQ(value, 0);
}

TEST_F(Registry, CompiledInWrappersCallTheReleaseHookBeforeTheObjectGoes)
{
    struct Seen
    {
        int hooks = 0;
        int aliveAtHook = 0;
    };
    // Static, so the lambda reaches it without a capture and converts to a plain function pointer.
    // It is reset because its counts would carry over if the test ran again in the same process.
    static Seen seen;
    seen = {};
    ClassInfoUnicode record{};
    std::memcpy(record.cid, kOtherId.bytes(), 16);
    std::strcpy(record.category, category("Hooked"));
    record.cardinality = 1;
    std::memcpy(record.name, u"Hooked", sizeof u"Hooked");
    auto hook = [](FUnknown* object, void* userData)
    {
        ++seen.hooks;
        // Adds 1 just when the object can still be cast to Made and the user data is the pointer
        // registered with the hook, so one number proves both.
        seen.aliveAtHook += castToObject<Made>(object) != nullptr && userData == &seen;
    };
    registry.registerCompiledInClass(record, &makeBare, hook, &seen);

    // Passing true asks for a wrapper, whose end runs the hook; false gives the object itself, and
    // releasing that runs no hook.
    FUnknown* wrapped = registry.createObject(kOtherId, true);
    ASSERT_NE(wrapped, nullptr);
    FUnknown* bare = registry.createObject(kOtherId, false);
    EXPECT_EQ(makerOf(bare), "compiled in");
    auto* wrapper = static_cast<CmDelegatingUnknown*>(static_cast<IDependent*>(wrapped));
    EXPECT_EQ(makerOf(wrapper->getInner()), "compiled in");
    // Called for its return value: 2 means the wrapper held the sole reference. The release after
    // it undoes the call; without it the object would outlive its wrapper.
    EXPECT_EQ(wrapper->getInner()->addRef(), 2u) << "held by the wrapper alone";
    wrapper->getInner()->release();
    bare->release();
    EXPECT_EQ(seen.hooks, 0);
    wrapped->release();
    EXPECT_EQ(seen.hooks, 1);
    EXPECT_EQ(seen.aliveAtHook, 1);
}

// A component that persists one number, created through the process's registry.
class PersistentComponent final : public IAttributePersistence
{
public:
    static constexpr FUID classId{0x0C0FFEE0, 0x5EED5EED, 0x12345678, 0x00000031};

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == FUnknown::iid || interfaceId == IAttributePersistence::iid)
        {
            addRef();
            *object = static_cast<IAttributePersistence*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return uint32(++references); }
    // The object deletes itself at 0, so it has to come from new. The count starts at 1, the
    // creator's reference.
    uint32 release() override
    {
        const int left = --references;
        if (left == 0) delete this;
        return uint32(left);
    }
    // This id ties the stored state to a class, which a restore needs in order to find what to
    // create.
    tresult getClassID(uint8* id) override
    {
        std::memcpy(id, classId.bytes(), 16);
        return kResultOk;
    }
    tresult writeState(IAttributes* attributes) override
    {
        FVariant number(value);
        return attributes->setValue("number", number);
    }
    tresult readState(IAttributes* attributes) override
    {
        FVariant number;
        if (attributes->getValue("number", number) != kResultOk) return kResultFalse;
        value = number.getInt();
        return kResultOk;
    }

    int64 value = 0;
    int references = 1;
};

FUnknown* makePersistent(void*, FUnknown*)
{
    return static_cast<IAttributePersistence*>(new PersistentComponent);
}

TEST(ProcessRegistry, RestoresAStoredWrapperIntoANewObjectOfItsClass)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    ASSERT_NE(registry, nullptr);
    FUnknown* identity = nullptr;
    ASSERT_EQ(registry->queryInterface(IComponentFactory::iid, reinterpret_cast<void**>(&identity)),
              kResultOk);
    EXPECT_EQ(identity, static_cast<IComponentFactory*>(registry));

    registry->registerCompiledInClass(1, "Persistent", "Registry Tests", PersistentComponent::classId,
                                      &makePersistent, nullptr);
    auto* original = new PersistentComponent;
    original->value = 31;
    // The wrapper takes its own reference, so after the release it alone keeps the original alive.
    // The original therefore still exists at the comparison below, and a different address proves
    // that restoring made a new object.
    CmDelegatingUnknown wrapper(original);
    original->release();
    FAttributes stored;
    ASSERT_TRUE(wrapper.storeAttributes(&stored));

    CmDelegatingUnknown restored;
    ASSERT_TRUE(restored.restoreAttributes(&stored));
    auto* persistence = queryInterfaceOf<IAttributePersistence>(restored.getInner());
    ASSERT_NE(persistence, nullptr);
    EXPECT_NE(persistence, static_cast<IAttributePersistence*>(original));
    EXPECT_EQ(static_cast<PersistentComponent*>(persistence)->value, 31);
    persistence->release();

    // The registry and the pool are shared by the whole process, so the test undoes its entries.
    // Taking the class out also sets up the last check.
    registry->unregisterClass(PersistentComponent::classId);
    gDefaultPool->removeGroup(availabilityGroup("Registry Tests").c_str());
    CmDelegatingUnknown unknown;
    EXPECT_FALSE(unknown.restoreAttributes(&stored)) << "no class left to make";
}

TEST(PluginComponent, TakesTheRecordAndFallsBackToTheFactorysVendor)
{
    FModule module;
    FactoryInfo factory{};
    std::strcpy(factory.vendor, "Factory Vendor");
    std::strcpy(factory.url, "https://factory.invalid");
    std::strcpy(factory.email, "mail@factory.invalid");
    factory.flags = kKeepLoadedFactory;
    module.setFactoryInfo(factory);

    ClassInfoUnicode record{};
    std::memcpy(record.cid, kSharedId.bytes(), 16);
    std::strcpy(record.category, "Plug");
    std::memcpy(record.name, u"Plugged", sizeof u"Plugged");
    std::memcpy(record.version, u"2.1", sizeof u"2.1");
    struct Case
    {
        int32 cardinality;
        const char16* vendor;
        bool factoryHasVendor;
        int32 storedCardinality;
        const char16* reportedVendor;
        const char16* url;
    };
    // A cardinality of 1 is kept, while 0 and 5 both become kManyInstances. The class's vendor
    // wins over the factory's, yet the url still comes from the factory. Where the factory has no
    // vendor its url is not reported either, though the factory record still holds one.
    const Case cases[] = {
        {1, u"", true, 1, u"Factory Vendor", u"https://factory.invalid"},
        {0, u"Class Vendor", true, kManyInstances, u"Class Vendor", u"https://factory.invalid"},
        {5, u"", false, kManyInstances, u"", u""},
    };
    for (const Case& c : cases)
    {
        FactoryInfo info = factory;
        if (!c.factoryHasVendor) info.vendor[0] = 0;
        module.setFactoryInfo(info);
        record.cardinality = c.cardinality;
        // Cleared first because the copy below brings no closing zero: a shorter vendor would
        // otherwise keep the tail of the one before.
        std::memset(record.vendor, 0, sizeof record.vendor);
        std::memcpy(record.vendor, c.vendor, std::char_traits<char16>::length(c.vendor) * 2);
        FPluginComponent component(&module, record, nullptr, 0x33, nullptr, {kOtherId});
        EXPECT_EQ(component.getCardinality(), c.storedCardinality);
        EXPECT_EQ(component.getVendor().compare(String(c.reportedVendor)), 0);
        EXPECT_EQ(component.getUrl().compare(String(c.url)), 0);
        EXPECT_EQ(component.getName().compare(String(u"Plugged")), 0);
        EXPECT_EQ(component.getVersion().compare(String(u"2.1")), 0);
        EXPECT_STREQ(String(component.getCategory()).text8(), "Plug");
        EXPECT_TRUE(component.isModuleNonDiscardable());
        ASSERT_NE(component.getCompatibleClassIDs(), nullptr);
        EXPECT_EQ(component.getCompatibleClassIDs()->at(0), kOtherId);
        String text;
        EXPECT_EQ(component.getArchitectureText(&text), 0x33);
        EXPECT_STREQ(text.text8(), "x86|x64|arm64|arm64EC");
    }

    FPluginComponent moved(&module, record, u"/Library/Elsewhere/Mover.bundle", kComponentX64,
                           u"/pictures/snap.png", {});
    EXPECT_EQ(moved.getModuleName().compare(String(u"Mover.bundle")), 0);
    // getSnapshotPath hands over a reference that the caller releases; the result of getModulePath
    // below is used without a release.
    FNPath* snapshot = moved.getSnapshotPath();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->toUtf8String(), "/pictures/snap.png");
    snapshot->release();
    FPluginComponent* copy = moved.clone();
    EXPECT_EQ(copy->getModulePath()->toUtf8String(), "/Library/Elsewhere/Mover.bundle");
    copy->release();
}

TEST(ComponentDescription, ArchitectureTextAndSerialNumbers)
{
    FComponentDescription description("Category", String("Name"), 1, nullptr, kSharedId);
    String text;
    EXPECT_EQ(description.getArchitectureText(&text), kComponentX64);
    EXPECT_STREQ(text.text8(), "x64");
    EXPECT_EQ(description.getArchitectureText(nullptr), kComponentX64);

    // Copied before either has a number. Numbers are given at the first request and then kept, so
    // the copy gets the next one instead of sharing.
    FComponentDescription other(description);
    const int32 first = description.getSerialNumber();
    EXPECT_GT(first, 0);
    EXPECT_EQ(description.getSerialNumber(), first);
    EXPECT_EQ(other.getSerialNumber(), first + 1);
    EXPECT_EQ(description.getVendor().compare(String(u"Quelmarsh")), 0);
    EXPECT_EQ(description.createInstance(nullptr), nullptr) << "no create function";
}

} // namespace
} // namespace Quelmarsh
