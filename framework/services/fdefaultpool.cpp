/*
 * Finds, makes and replaces named settings groups, and turns the whole set into nested attribute
 * lists and back. Callers that know their layout come through getDefaults, which insists on a
 * version; the interface operations go through groupForInterface, which takes a held group as it
 * is. Both search the held groups first, and for a name not held ask loadGroup, unless the name
 * was removed or loading is refused. A new empty group is the last resort. FPlugDefaults adds the
 * trip to and from an XML file.
 */
#include "framework/services/fdefaultpool.h"

#include "base/metaclass.h"
#include "framework/services/fdefaults.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"

#include <algorithm>

namespace Quelmarsh
{

MetaClass FDefaultPool::metaClassRecord("FDefaultPool", &createCmObject<FDefaultPool>, nullptr,
                                        &CmObject::metaClassRecord);

namespace
{

// The interface id doubles as the class id under which the creator is registered.
const FUID kPlugDefaultsClassId = IPlugDefaults::iid;
MetaClass plugDefaultsClass(nullptr, &FPlugDefaults::createInstance, &kPlugDefaultsClassId);

bool isPoolId(const FUID& id)
{
    return id == IDefaultPool::iid || id == IDefaultPool2::iid || id == IDefaultPool3::iid;
}

// Null and empty names are turned away alike, which keeps nameless groups out of the map.
bool isNamed(const char8* name)
{
    return name && *name;
}

} // namespace

// The copy shares the group objects instead of cloning them: a value set through one pool shows in
// the other until either replaces or drops that group. Auto-savers are copied as bare pointers.
FDefaultPool::FDefaultPool(const FDefaultPool& other)
    : CmObject(), autoSavers(other.autoSavers), removedNames(other.removedNames),
      autoSaverData(other.autoSaverData), closed(other.closed), loadRefused(other.loadRefused)
{
    for (const auto& [name, group] : other.groups)
    {
        group->addRef();
        groups.emplace(name, group);
    }
    if (autoSaverData) autoSaverData->addRef();
}

// Auto-savers are not released here, since the pool holds no reference to them.
FDefaultPool::~FDefaultPool()
{
    setAutoSaverData(nullptr);
    dropAllGroups();
}

tresult FDefaultPool::queryInterface(const FUID& interfaceId, void** object)
{
    if (isPoolId(interfaceId))
    {
        addRef();
        *object = static_cast<IDefaultPool3*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

// Takes over the caller's reference instead of adding one, so a caller must not release the group
// afterwards. The map key is the group's own name.
void FDefaultPool::insert(FDefaults* group)
{
    // try_emplace leaves an existing entry alone, so the old group is still at hand to be released
    // before it is overwritten.
    auto [at, inserted] = groups.try_emplace(group->getName(), group);
    if (inserted) return;
    if (at->second != group) at->second->release();
    at->second = group;
}

void FDefaultPool::dropAllGroups()
{
    for (auto& entry : groups)
        entry.second->release();
    groups.clear();
}

void FDefaultPool::setAutoSaverData(FAttributes* data)
{
    // The new data gains its reference before the old loses one; otherwise passing the list
    // already held could destroy it in between.
    if (data) data->addRef();
    if (autoSaverData) autoSaverData->release();
    autoSaverData = data;
}

// With version 1 held, asking for version 2 releases the old group, skips loadGroup and, if create
// is set, returns an empty version 2 group. With create clear the answer is null, yet the version
// 1 group is gone all the same.
FDefaults* FDefaultPool::getDefaults(const char8* name, int32 version, bool create)
{
    if (!isNamed(name) || closed) return nullptr;
    if (auto found = groups.find(name); found != groups.end())
    {
        if (found->second->getVersion() == version) return found->second;
        // This may destroy the group, so pointers lent earlier must not be used after a call with
        // another version.
        found->second->release();
        groups.erase(found);
    }
    else if (!loadRefused && std::find(removedNames.begin(), removedNames.end(), name) == removedNames.end())
    {
        if (FDefaults* loaded = loadGroup(name))
        {
            // loadGroup hands over a reference: insert keeps it on a match, otherwise it is given
            // back here.
            if (loaded->getVersion() == version)
            {
                insert(loaded);
                return loaded;
            }
            loaded->release();
        }
    }
    if (!create) return nullptr;
    auto* group = new FDefaults(name, version);
    insert(group);
    // Making the group anew ends its removal. Every copy of the name must go, as removeGroup adds
    // one on each call.
    std::erase(removedNames, std::string(name));
    return group;
}

void FDefaultPool::removeGroup(const char8* name)
{
    if (!isNamed(name)) return;
    if (auto found = groups.find(name); found != groups.end())
    {
        found->second->release();
        groups.erase(found);
    }
    // Noted even when no group was held, so that getDefaults does not bring a stored one back
    // through loadGroup.
    removedNames.emplace_back(name);
}

bool FDefaultPool::setObjectInGroup(const char8* group, int32 version, const char8* key, CmObject* object)
{
    FDefaults* defaults = getDefaults(group, version, true);
    return defaults && defaults->setObject(key, object);
}

// Although it reads, this makes a missing group and replaces one of another version, because it
// calls getDefaults with create set.
CmObject* FDefaultPool::getListInGroup(const char8* group, int32 version, const char8* key,
                                       const char8* className)
{
    FDefaults* defaults = getDefaults(group, version, true);
    return defaults ? defaults->getList(key, className) : nullptr;
}

// With no storage behind it, the base pool answers null and lookups go on to making a group. An
// override must return a reference that the pool can keep.
FDefaults* FDefaultPool::loadGroup(const char8*)
{
    return nullptr;
}

// The object must outlive its use here: storeAutoSavers calls it through this bare pointer until
// close clears the list.
void FDefaultPool::addAutoSaver(CmObject* object)
{
    if (object) autoSavers.push_back(object);
}

void FDefaultPool::close()
{
    dropAllGroups();
    autoSavers.clear();
    closed = true;
}

// The caller receives the new list's reference; storeAttributes passes it on as owned. An
// auto-saver that returns false leaves no entry, and its list is released.
FAttributes* FDefaultPool::storeAutoSavers()
{
    auto* stored = new FAttributes;
    for (CmObject* saver : autoSavers)
    {
        auto* list = new FAttributes;
        if (saver->storeAttributes(list))
            stored->storeObjectValue(saver->isA(), list, FAttributes::kOwned);
        else
            list->release();
    }
    return stored;
}

bool FDefaultPool::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    // Skipping empty groups keeps those that a mere read has made out of storage.
    for (auto& entry : groups)
        if (!entry.second->isEmpty()) attributes->addStoredObjectToSubList("Entries", entry.second, false);
    if (!autoSavers.empty())
        attributes->storeObjectValue("AutoSavers", storeAutoSavers(), FAttributes::kOwned);
    return true;
}

// Replaces the held groups instead of merging. Null attributes leave the pool without groups and
// still count as success.
bool FDefaultPool::restoreAttributes(FAttributes* attributes)
{
    dropAllGroups();
    if (!attributes) return true;
    // getNextSubList moves a cursor kept in the list, so an earlier partial walk would otherwise
    // hide the first entries.
    attributes->rewindListCursor("Entries");
    while (FAttributes* entry = attributes->getNextSubList("Entries"))
    {
        auto* group = new FDefaults;
        group->restoreAttributes(entry);
        entry->release();
        // insert takes the new group's reference; a nameless group is dropped. If two entries
        // share a name, the later one wins.
        if (isNamed(group->getName()))
            insert(group);
        else
            group->release();
    }
    // setAutoSaverData takes a reference of its own, and a null answer clears the data kept
    // before.
    setAutoSaverData(attributes->getAttributes("AutoSavers"));
    return true;
}

FDefaults* FDefaultPool::groupForInterface(const char8* name)
{
    if (!isNamed(name) || closed) return nullptr;
    if (auto found = groups.find(name); found != groups.end()) return found->second;
    // A stored group counts whatever its version, like a held one.
    if (!loadRefused && std::find(removedNames.begin(), removedNames.end(), name) == removedNames.end())
        if (FDefaults* loaded = loadGroup(name))
        {
            insert(loaded);
            return loaded;
        }
    // Nothing was held or loaded, so this ends in a new version 0 group and takes the name off the
    // removed list.
    return getDefaults(name, 0, true);
}

tresult FDefaultPool::setInt(const char8* group, const char8* key, int32 value)
{
    FDefaults* defaults = groupForInterface(group);
    return defaults && defaults->setInt(key, value) ? kResultOk : kResultFalse;
}

// Even a read can make the group. If the key is missing, the result is kResultFalse and value
// keeps what the caller put there.
tresult FDefaultPool::getInt(const char8* group, const char8* key, int32& value)
{
    FDefaults* defaults = groupForInterface(group);
    return defaults && defaults->getInt(key, value) ? kResultOk : kResultFalse;
}

tresult FDefaultPool::setFloat(const char8* group, const char8* key, double value)
{
    FDefaults* defaults = groupForInterface(group);
    return defaults && defaults->setFloat(key, value) ? kResultOk : kResultFalse;
}

tresult FDefaultPool::getFloat(const char8* group, const char8* key, double& value)
{
    FDefaults* defaults = groupForInterface(group);
    return defaults && defaults->getFloat(key, value) ? kResultOk : kResultFalse;
}

tresult FDefaultPool::setString8(const char8* group, const char8* key, const char8* text)
{
    FDefaults* defaults = groupForInterface(group);
    return defaults && defaults->setString8(key, text) ? kResultOk : kResultFalse;
}

const char8* FDefaultPool::getString8(const char8* group, const char8* key)
{
    FDefaults* defaults = groupForInterface(group);
    return defaults ? defaults->getString8(key) : nullptr;
}

tresult FDefaultPool::setString16(const char8* group, const char8* key, const char16* text)
{
    FDefaults* defaults = groupForInterface(group);
    return defaults && defaults->setString16(key, text) ? kResultOk : kResultFalse;
}

const char16* FDefaultPool::getString16(const char8* group, const char8* key)
{
    FDefaults* defaults = groupForInterface(group);
    return defaults ? defaults->getString16(key) : nullptr;
}

tresult FDefaultPool::setString(const char8* group, const char8* key, const char16* text)
{
    return setString16(group, key, text);
}

const char16* FDefaultPool::getString(const char8* group, const char8* key)
{
    return getString16(group, key);
}

// A CmObject found behind the interface is stored as an object, which lets getListInGroup find it
// too; anything else is stored as a bare interface.
tresult FDefaultPool::setObject(const char8* group, const char8* key, FUnknown* object)
{
    FDefaults* defaults = groupForInterface(group);
    if (!defaults) return kResultFalse;
    if (!object) return defaults->setObject(key, nullptr) ? kResultOk : kResultFalse;
    if (CmObject* cmObject = FAttributes::cmObjectBehind(object))
        return defaults->setObject(key, cmObject) ? kResultOk : kResultFalse;
    return defaults->setInterface(key, object) ? kResultOk : kResultFalse;
}

FUnknown* FDefaultPool::getObject(const char8* group, const char8* key)
{
    FDefaults* defaults = groupForInterface(group);
    if (!defaults) return nullptr;
    // Objects are tried before interfaces, matching the order of choice in setObject.
    if (CmObject* object = defaults->getList(key)) return static_cast<FObject*>(object);
    return defaults->getInterface(key);
}

// --- FPlugDefaults -------------------------------------------------------------------------

tresult FPlugDefaults::queryInterface(const FUID& interfaceId, void** object)
{
    // The caller gets a counted reference and must release it.
    if (interfaceId == IPlugDefaults::iid)
    {
        addRef();
        *object = static_cast<IPlugDefaults*>(this);
        return kResultOk;
    }
    return FDefaultPool::queryInterface(interfaceId, object);
}

tresult FPlugDefaults::load(const char16* fileName, const char8* rootName)
{
    return FXmlArchive::loadFile(fileName, rootName, this) ? kResultOk : kResultFalse;
}

tresult FPlugDefaults::save(const char16* fileName, const char8* rootName)
{
    return FXmlArchive::saveFile(fileName, rootName, this, false) ? kResultOk : kResultFalse;
}

// FUnknown can be reached through more than one base, so the cast settles which view is returned.
// The caller owns the first reference.
FUnknown* FPlugDefaults::createInstance()
{
    return static_cast<IPlugDefaults*>(new FPlugDefaults);
}

} // namespace Quelmarsh
