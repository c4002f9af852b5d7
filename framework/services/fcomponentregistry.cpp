/*
 * Keeps the catalogue of creatable classes, filed by category and sorted by name inside each, and
 * makes instances by class id, by category and index, or by category and name. Registration goes
 * through registerDescription, which restores the availability setting, tells the listeners and
 * takes over the description's reference. Creation looks a description up and leaves the making to
 * it. One registry serves the process through processRegistry, which also backs the class factory
 * and the restoring of delegating objects. Lookups return borrowed pointers, and an index holds
 * only until a registration or removal changes the list.
 */
#include "framework/services/fcomponentregistry.h"

#include "base/classfactory.h"
#include "base/onetimeprocedure.h"
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/services/classrecordfields.h"
#include "framework/services/componentversion.h"
#include "framework/services/fdefaults.h"
#include "framework/services/fglobaldefaultpool.h"
#include "framework/services/fmodule.h"
#include "framework/services/fplugincomponent.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh
{

namespace
{

// Set by the first registry constructed and null again once that one is destroyed; the free
// functions below therefore test it first.
FComponentRegistry* processRegistry = nullptr;

// The availability group of a category: "Components\Category <category>\Available".
String availabilityGroup(const String& category)
{
    String group;
    String category8(category);
    category8.toMultiByte();
    group.printf("Components\\Category %s\\Available", category8.isEmpty() ? "" : category8.text8());
    return group;
}

bool equalBytes(const String& a, const String& b)
{
    return a.length() == b.length() && a.compare(b) == 0;
}

bool sameText(const String& a, const char8* b)
{
    return equalBytes(a, String(b ? b : ""));
}

// The registry's face for CmDelegatingUnknown's restoring and for the class factory.
FUnknown* createByClassId(const FUID& classId)
{
    return processRegistry ? processRegistry->createInstance(nullptr, classId) : nullptr;
}

FUnknown* processFactoryFace()
{
    if (!processRegistry) return nullptr;
    return static_cast<IComponentFactory*>(processRegistry);
}

const FUID kComponentFactoryClassId = IComponentFactory::iid;
MetaClass componentFactoryClass(nullptr, &processFactoryFace, &kComponentFactoryClassId);

bool registerModuleFileType()
{
    // Reports success without a registry too; there is then no file type to register.
    if (processRegistry)
        FFileType::registerType(const_cast<FFileType*>(&processRegistry->getModuleFileType()));
    return true;
}

OneTimeProcedure moduleFileTypeSetup(true, &registerModuleFileType, "FComponentRegistry", 0);

} // namespace

MetaClass FComponentRegistry::metaClassRecord("FComponentRegistry", nullptr, nullptr,
                                              &FModuleManager::metaClassRecord);

namespace
{
// The process's registry, made before main.
FComponentRegistry theComponentRegistry;
} // namespace

FComponentRegistry::FComponentRegistry()
{
    // Only the first registry becomes the process's own. A further one keeps its own lists but
    // leaves the hooks and the component creator alone.
    if (processRegistry) return;
    processRegistry = this;
    // Hooks added before this point are dropped, so they have to be added after the registry
    // exists.
    initHooks().clear();
    CmDelegatingUnknown::setComponentCreator(&createByClassId);
}

FComponentRegistry::~FComponentRegistry()
{
    for (auto& [category, descriptions] : categories)
        for (FComponentDescription* description : descriptions)
            description->release();
    categories.clear();
    // A registry that never became the process's own must not unhook the one that did.
    if (processRegistry == this)
    {
        CmDelegatingUnknown::setComponentCreator(nullptr);
        processRegistry = nullptr;
    }
}

FComponentRegistry* FComponentRegistry::instance()
{
    return processRegistry;
}

tresult FComponentRegistry::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IComponentFactory::iid)
    {
        *object = static_cast<IComponentFactory*>(this);
        return kResultOk;
    }
    return FModuleManager::queryInterface(interfaceId, object);
}

// --- Registration ---------------------------------------------------------------------

bool FComponentRegistry::registerCompiledIn(const char8* category, const char8* name, int32 cardinality,
                                            FComponentDescription::CreateFunction createFunction,
                                            const FUID& classId)
{
    // The new description's single reference passes to the registry, which releases it in
    // unregisterClass, clear or the destructor.
    return registerDescription(
        new FComponentDescription(category, String(name ? name : ""), cardinality, createFunction, classId));
}

bool FComponentRegistry::registerCompiledIn(const char8* category, const char16* name, int32 cardinality,
                                            FComponentDescription::CreateFunction createFunction,
                                            const FUID& classId)
{
    return registerDescription(
        new FComponentDescription(category, String(name ? name : u""), cardinality, createFunction, classId));
}

bool FComponentRegistry::registerCompiledInClass(
    int32 cardinality, const char8* name, const char8* category, const FUID& classId,
    FCompiledInComponentDescription::InstanceFunction instanceFunction, void* userData)
{
    return registerDescription(new FCompiledInComponentDescription(cardinality, name, category, classId,
                                                                   instanceFunction, userData));
}

bool FComponentRegistry::registerCompiledInClass(
    const ClassInfoUnicode& record, FCompiledInComponentDescription::InstanceFunction instanceFunction,
    FCompiledInComponentDescription::ReleaseHook releaseHook, void* userData)
{
    return registerDescription(
        new FCompiledInComponentDescription(record, instanceFunction, releaseHook, userData));
}

// Takes over the caller's reference. Class ids are not compared with those already listed: two
// descriptions may share one, and lookups by id then return the first they meet.
bool FComponentRegistry::registerDescription(FComponentDescription* description)
{
    if (!description) return false;
    // Without a default pool or a settings group the class counts as available.
    bool available = true;
    if (gDefaultPool)
    {
        String group = availabilityGroup(description->getCategory());
        if (FDefaults* settings = gDefaultPool->getDefaults(group.text8(), 0, true))
        {
            // The 1 stands when getInt writes nothing, so a class with no stored entry is
            // available.
            int32 value = 1;
            settings->getInt(ClassRecordFields::classIdText(description->getClassID()).text8(), value);
            available = value != 0;
        }
    }
    description->setAvailable(available);
    // Listeners hear of the description with its availability already set but before it is in the
    // list, so a lookup from inside the callback does not find it yet.
    for (IComponentRegistryListener* listener : listeners)
        listener->descriptionAdded(description);
    deferUpdate(kChanged);

    // The map is keyed by the 8-bit category text; an empty category goes under the empty key.
    String category(description->getCategory());
    category.toMultiByte();
    Descriptions& list = categories[category.isEmpty() ? std::string() : std::string(category.text8())];
    list.push_back(description);
    // Sorting after each insertion keeps indexes in name order, so they shift: adding "Delay" to
    // "Chorus" and "Reverb" gives it index 1 and moves "Reverb" from 1 to 2. The order among equal
    // names is not fixed.
    std::sort(list.begin(), list.end(),
              [](FComponentDescription* a, FComponentDescription* b)
              { return a->getName().compare(b->getName()) < 0; });
    return true;
}

// Removes the first description found with this id; an unknown id changes nothing and tells
// nobody.
void FComponentRegistry::unregisterClass(const FUID& classId)
{
    FComponentDescription* description = findByClassID(classId);
    if (!description) return;
    // Told while the description is still listed and alive, so a listener can read it or look it
    // up.
    for (IComponentRegistryListener* listener : listeners)
        listener->descriptionRemoved(description);
    String category(description->getCategory());
    category.toMultiByte();
    const auto entry = categories.find(category.isEmpty() ? std::string() : std::string(category.text8()));
    if (entry != categories.end())
    {
        // The extra reference keeps the description alive through the loop, which releases one
        // reference for each entry it erases and goes on comparing the pointer. An emptied list
        // stays in the map, so its category is still found, with no entries.
        description->addRef();
        Descriptions& list = entry->second;
        for (auto at = list.begin(); at != list.end();)
        {
            if (*at == description)
            {
                (*at)->release();
                at = list.erase(at);
            }
            else
                ++at;
        }
        description->release();
    }
    deferUpdate(kChanged);
}

// --- Lookup ---------------------------------------------------------------------------

const FComponentRegistry::Descriptions* FComponentRegistry::categoryOf(const char8* category) const
{
    // A null category means the empty one here, not all categories.
    const auto entry = categories.find(category ? category : "");
    return entry == categories.end() ? nullptr : &entry->second;
}

// Visits category by category and, within each, in name order, stopping at the first description
// the visitor accepts. Visitors may act as well as test: releaseComponent relies on nothing being
// visited after a match.
template <class Visit>
FComponentDescription* FComponentRegistry::firstWhere(Visit visit) const
{
    for (const auto& [category, descriptions] : categories)
        for (FComponentDescription* description : descriptions)
            if (visit(description)) return description;
    return nullptr;
}

FComponentDescription* FComponentRegistry::findDescription(const char8* category, int32 index) const
{
    const Descriptions* list = categoryOf(category);
    // Valid indexes run from 0 to the list's size less one; anything else, like an unknown
    // category, gives null.
    if (!list || index < 0 || index >= int32(list->size())) return nullptr;
    return (*list)[std::size_t(index)];
}

FComponentDescription* FComponentRegistry::findDescription(const char8* category, const char8* name) const
{
    const Descriptions* list = categoryOf(category);
    if (!list) return nullptr;
    // The name is matched without regard to case, so "reverb" finds "Reverb", while the category
    // must match exactly. With several matches the first in the list wins.
    const String wanted(name ? name : "");
    for (FComponentDescription* description : *list)
    {
        const String& own = description->getName();
        if (sameText(description->getCategory(), category) && own.length() == wanted.length() &&
            own.compare(wanted, ConstString::kCaseInsensitive) == 0)
            return description;
    }
    return nullptr;
}

FComponentDescription* FComponentRegistry::findByClassID(const FUID& classId, const char8* category) const
{
    // Null searches all categories, whereas an empty text searches just the empty category.
    if (!category)
        return firstWhere([&](FComponentDescription* description)
                          { return description->getClassID() == classId; });
    const Descriptions* list = categoryOf(category);
    if (!list) return nullptr;
    for (FComponentDescription* description : *list)
        if (description->getClassID() == classId) return description;
    return nullptr;
}

FComponentDescription* FComponentRegistry::findBySerial(const char8* category, int32 serial) const
{
    const Descriptions* list = categoryOf(category);
    if (!list) return nullptr;
    // Asking for a serial number also assigns one, so the search numbers the descriptions it
    // passes. With three unnumbered ones and the counter at 0, a search for 2 gives the first 1
    // and the second 2, returns the second and leaves the third unnumbered.
    for (FComponentDescription* description : *list)
        if (sameText(description->getCategory(), category) && description->getSerialNumber() == serial)
            return description;
    return nullptr;
}

std::vector<FComponentDescription*> FComponentRegistry::findCompatible(const char8* category,
                                                                       const FUID& classId) const
{
    std::vector<FComponentDescription*> found;
    if (const Descriptions* list = categoryOf(category))
        for (FComponentDescription* description : *list)
            if (const std::vector<FUID>* ids = description->getCompatibleClassIDs();
                ids && std::find(ids->begin(), ids->end(), classId) != ids->end())
                found.push_back(description);
    return found;
}

int32 FComponentRegistry::getComponents(const char8* category,
                                        std::vector<FComponentDescription*>& list) const
{
    if (const Descriptions* descriptions = categoryOf(category))
        list.insert(list.end(), descriptions->begin(), descriptions->end());
    return int32(list.size());
}

const char8* FComponentRegistry::getNameByIndex(const char8* category, int32 index) const
{
    FComponentDescription* description = findDescription(category, index);
    // The text belongs to the description and lasts until its name is next asked for in 8-bit
    // form.
    return description ? description->getName8() : nullptr;
}

const char8* FComponentRegistry::getNameByClassID(const FUID& classId) const
{
    FComponentDescription* description = findByClassID(classId);
    return description ? description->getName8() : nullptr;
}

int32 FComponentRegistry::getCardinality(const char8* category, int32 index) const
{
    FComponentDescription* description = findDescription(category, index);
    // An unknown class reports 1, the same as a description's default cardinality.
    return description ? description->getCardinality() : 1;
}

bool FComponentRegistry::isAvailable(const FUID& classId) const
{
    FComponentDescription* description = findByClassID(classId);
    // An unregistered class counts as unavailable.
    return description && description->isAvailable();
}

// --- Creation -------------------------------------------------------------------------

FUnknown* FComponentRegistry::createInstance(FUnknown* outer, const FUID& classId)
{
    // The availability flag is not consulted here; a caller that wants to respect it asks
    // isAvailable first.
    FComponentDescription* description = findByClassID(classId);
    return description ? description->createInstance(outer) : nullptr;
}

FUnknown* FComponentRegistry::createObject(const FUID& classId, bool wrapped)
{
    FComponentDescription* description = findByClassID(classId);
    return description ? description->createObject(wrapped) : nullptr;
}

FUnknown* FComponentRegistry::createInstance(FUnknown* outer, const char8* category, int32 index)
{
    FComponentDescription* description = findDescription(category, index);
    return description ? description->createInstance(outer) : nullptr;
}

FUnknown* FComponentRegistry::createInstance(FUnknown* outer, const char8* category, const char8* name)
{
    FComponentDescription* description = findDescription(category, name);
    return description ? description->createInstance(outer) : nullptr;
}

namespace
{

// Takes over the instance's reference: passes it on when the object is of the named class or one
// derived from it, and otherwise releases it and returns null. An instance that is no FObject
// fails the test too.
FUnknown* checkedAs(const char8* className, FUnknown* instance)
{
    if (!instance) return nullptr;
    if (auto* object = castToObject<FObject>(instance); object && object->isTypeOf(className, true))
        return instance;
    instance->release();
    return nullptr;
}

} // namespace

FUnknown* FComponentRegistry::createChecked(const char8* className, FUnknown* outer, const char8* category,
                                            int32 index)
{
    return checkedAs(className, createInstance(outer, category, index));
}

FUnknown* FComponentRegistry::createChecked(const char8* className, FUnknown* outer, const char8* category,
                                            const char8* name)
{
    return checkedAs(className, createInstance(outer, category, name));
}

FUnknown* FComponentRegistry::createChecked(const char8* className, FUnknown* outer, const FUID& classId)
{
    return checkedAs(className, createInstance(outer, classId));
}

FUnknown* FComponentRegistry::createForObject(const char8* category, FObject* object)
{
    const Descriptions* list = categoryOf(category);
    if (!list || !object) return nullptr;
    FUnknown* outer = static_cast<IDependent*>(object);
    // The first pass accepts only the object's own class, the second its base classes as well. For
    // a class B derived from A, with descriptions named "A" and "B", the first pass picks "B"
    // although "A" is listed earlier. In the second pass list order decides, not the nearest base.
    for (const bool askBases : {false, true})
        for (FComponentDescription* description : *list)
            if (object->isTypeOf(description->getName8(), askBases))
                return description->createInstance(outer);
    return nullptr;
}

// --- Others ---------------------------------------------------------------------------

void FComponentRegistry::saveAvailability(const char8* category)
{
    const Descriptions* list = categoryOf(category);
    if (!list || !gDefaultPool) return;
    // The same group and class id keys that registerDescription reads, so the values take effect
    // when the classes are next registered.
    String group = availabilityGroup(String(category));
    FDefaults* settings = gDefaultPool->getDefaults(group.text8(), 0, true);
    if (!settings) return;
    for (FComponentDescription* description : *list)
        settings->setInt(ClassRecordFields::classIdText(description->getClassID()).text8(),
                         description->isAvailable() ? 1 : 0);
}

bool FComponentRegistry::setModuleNonDiscardable(const FUID& classId, bool keep)
{
    FComponentDescription* description = findByClassID(classId);
    // Only plug-in components have a module to keep, and the type test is what makes the cast
    // below valid.
    if (!description || !description->isTypeOf("FPluginComponent", true)) return false;
    FModule* module = static_cast<FPluginComponent*>(description)->getModule();
    if (!module) return false;
    module->setKeepLoaded(keep);
    return true;
}

void FComponentRegistry::addListener(IComponentRegistryListener* listener)
{
    // Adding a listener twice makes it hear everything twice, and removeListener takes out one
    // entry per call. The pointer is not counted, so a listener must be removed before it ends.
    if (listener) listeners.push_back(listener);
}

void FComponentRegistry::removeListener(IComponentRegistryListener* listener)
{
    const auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end()) listeners.erase(found);
}

std::vector<FComponentRegistry::IPluginInitHook*>& FComponentRegistry::initHooks()
{
    // Built on first use, because the registry's constructor already needs it before main,
    // whatever order the static objects are made in.
    static std::vector<IPluginInitHook*> hooks;
    return hooks;
}

void FComponentRegistry::addInitHook(IPluginInitHook* hook)
{
    if (hook) initHooks().push_back(hook);
}

void FComponentRegistry::removeInitHook(IPluginInitHook* hook)
{
    std::vector<IPluginInitHook*>& hooks = initHooks();
    const auto found = std::find(hooks.begin(), hooks.end(), hook);
    if (found != hooks.end()) hooks.erase(found);
}

void FComponentRegistry::addCategoryFilter(const char8* category)
{
    categoryFilter.emplace_back(category ? category : "");
}

void FComponentRegistry::addUncachedName(const char16* name)
{
    uncachedNames.emplace_back(name ? name : u"");
}

bool FComponentRegistry::acceptsModuleCategories(IPluginFactory* factory) const
{
    const int32 count = factory ? factory->countClasses() : 0;
    // A null factory or one without classes is accepted, even with an empty filter.
    if (count < 1) return true;
    // With classes present, an empty filter accepts nothing; it does not mean that all categories
    // pass.
    if (categoryFilter.empty()) return false;
    for (int32 i = 0; i < count; ++i)
    {
        // A zeroed record of the longer layout, as factories may write past the short one.
        ClassInfo2 record{};
        factory->getClassInfo(i, reinterpret_cast<ClassInfo*>(&record));
        const String category = ClassRecordFields::textOf(record.category);
        // One class outside the filter refuses the whole module: with "A" and "B" listed, a module
        // offering "A" and "C" is turned down.
        if (std::none_of(categoryFilter.begin(), categoryFilter.end(),
                         [&](const String& listed) { return equalBytes(listed, category); }))
            return false;
    }
    return true;
}

// Returns 2 when the class is not registered, 1 when the registered version is the same or newer,
// and 0 otherwise, including when there are no versions to compare.
int32 FComponentRegistry::checkReplacement(const FUID& classId, const char8* category,
                                           const String* sdkVersion, const String* version) const
{
    FComponentDescription* existing = findByClassID(classId, category);
    if (!existing) return 2;
    if (!sdkVersion && !version) return 0;
    // A newer SDK version settles it before the class versions are read. An equal or older one
    // decides nothing, and the class versions are compared next.
    if (!existing->getSdkVersion().isEmpty() && sdkVersion &&
        parseVersion(existing->getSdkVersion()) < parseVersion(*sdkVersion))
        return 0;
    if (existing->getVersion().isEmpty() || !version) return 0;
    // Registered 1.2.0 against an offered 1.1.0 or 1.2.0 gives 1; against 1.3.0 it gives 0.
    return parseVersion(existing->getVersion()) < parseVersion(*version) ? 0 : 1;
}

void FComponentRegistry::clear()
{
    // Descriptions go before the base class clears its modules, since a plug-in description refers
    // to its module. Listeners are not told of these removals.
    for (auto& [category, descriptions] : categories)
    {
        for (FComponentDescription* description : descriptions)
            description->release();
        descriptions.clear();
    }
    categories.clear();
    FModuleManager::clear();
}

// --- The face of the modules ------------------------------------------------------------

int32 FComponentRegistry::countComponents(const char8* category)
{
    // Scanned before the list is read, so that classes registered by the scan are counted.
    // getComponentName does not scan, so a caller asks for the count first.
    scanDefaultFolder();
    const Descriptions* list = categoryOf(category);
    return list ? int32(list->size()) : 0;
}

const char8* FComponentRegistry::getComponentName(const char8* category, int32 index)
{
    return getNameByIndex(category, index);
}

FUnknown* FComponentRegistry::createComponent(const char8* first, const char8* second)
{
    // With "UID" as the first text the second is a class id; otherwise the two are category and
    // name. A category named "UID" therefore cannot be reached by name.
    if (!first || std::strcmp(first, "UID") != 0)
    {
        FComponentDescription* description = findDescription(first, second);
        return description ? description->createObject(false) : nullptr;
    }
    FUID classId;
    // A class id is 32 characters long, two hexadecimal digits for each of its 16 bytes. Other
    // lengths are rejected before parsing.
    if (!second || std::strlen(second) != 32 || !classId.fromString(second)) return nullptr;
    return createObject(classId, false);
}

// The result has two meanings: for an instance a plug-in component had recorded, what releaseUse
// returns for its module, or 0 without one; for other instances, the object's own remaining
// reference count.
int32 FComponentRegistry::releaseComponent(FUnknown* instance)
{
    if (!instance) return 0;
    void* identity = nullptr;
    // Asking for FUnknown gives the same pointer whichever interface the caller holds, so it can
    // serve as the key for takeInstance.
    if (instance->queryInterface(FUnknown::iid, &identity) == kResultOk && identity)
    {
        // Given back at once, as the pointer is needed only for comparison and the caller's own
        // reference keeps the object alive.
        static_cast<FUnknown*>(identity)->release();
        FPluginComponent* owner = nullptr;
        firstWhere(
            [&](FComponentDescription* description)
            {
                if (!description->isTypeOf("FPluginComponent", true)) return false;
                auto* component = static_cast<FPluginComponent*>(description);
                // A successful takeInstance also removes the component's record of the instance,
                // so the search must end there.
                if (!component->takeInstance(static_cast<FUnknown*>(identity))) return false;
                owner = component;
                return true;
            });
        if (owner)
        {
            // The object goes before its module's use count drops, because its release still runs
            // code in that module.
            instance->release();
            return owner->getModule() ? owner->getModule()->releaseUse() : 0;
        }
    }
    return int32(instance->release());
}

} // namespace Quelmarsh
