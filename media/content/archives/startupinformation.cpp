/*
 * Keeps three plug-in lists in one process-wide object: those known from the settings, those given
 * to addPlugin, and those found while modules load. The start-up hook creates the object and
 * registers it with the component registry, whose onLoadedClass calls fill the found list. Reading
 * is lazy: getKnownPlugins and addPlugin call restore, and save does nothing until that has
 * happened. Known and added plug-ins are written back together; those that were only found are
 * not.
 */
#include "media/content/archives/startupinformation.h"

#include "base/onetimeprocedure.h"
#include "framework/services/classrecordfields.h"
#include "framework/services/fcomponentregistry.h"
#include "framework/services/fdefaults.h"
#include "framework/services/fglobaldefaultpool.h"
#include "framework/services/fmodule.h"
#include "framework/services/ipluginfactory.h"
#include "media/content/archives/qyxplugininfo.h"

#include <cstring>

namespace Quelmarsh::QmMedia
{

namespace
{

StartupInformation* processInstance = nullptr;

OneTimeProcedure startHook(true, &StartupInformation::startUp, "StartupInformation", 0);
OneTimeProcedure endHook(false, &StartupInformation::shutDown, "StartupInformation", 50);

// The category field holds at most 32 bytes and need not end in a zero.
bool isAudioModuleClass(const ClassInfoUnicode& record)
{
    // The bound is the size of the field, so a category that fills all 32 bytes is compared
    // without reading past it. A shorter one must match up to its zero, so a longer text with the
    // same beginning is refused.
    return std::strncmp(record.category, StartupInformation::kAudioModuleCategory, sizeof record.category) ==
           0;
}

} // namespace

StartupInformation::StartupInformation(FDefaultPool* pool) : pool(pool ? pool : gDefaultPool)
{
    foundPlugins.setOwnership(CmContainer::kOwned);
    addedPlugins.setOwnership(CmContainer::kOwned);
    knownPlugins.setOwnership(CmContainer::kOwned);
}

StartupInformation::~StartupInformation() = default;

StartupInformation* StartupInformation::instance()
{
    return processInstance;
}

bool StartupInformation::startUp()
{
    if (processInstance) return true;
    processInstance = new StartupInformation;
    FComponentRegistry::addInitHook(processInstance);
    // shutDown leaves the save hook in place, so a second start-up must not add it again. In
    // between, saveHook finds a null instance and does nothing.
    static bool saveHookAdded = false;
    if (!saveHookAdded) FGlobalDefaultPool::addPreSaveHook(&StartupInformation::saveHook);
    saveHookAdded = true;
    return true;
}

bool StartupInformation::shutDown()
{
    if (!processInstance) return true;
    // The registry must not reach the record once it is gone.
    FComponentRegistry::removeInitHook(processInstance);
    delete processInstance;
    processInstance = nullptr;
    return true;
}

void StartupInformation::saveHook()
{
    if (processInstance) processInstance->save();
}

FDefaults* StartupInformation::settingsGroup() const
{
    return pool ? pool->getDefaults(kGroup, kGroupVersion, true) : nullptr;
}

void StartupInformation::restore()
{
    if (!needsRestore) return;
    // Cleared before the settings are looked at, so a missing group or list is not searched for a
    // second time.
    needsRestore = false;
    FDefaults* group = settingsGroup();
    if (!group) return;
    auto* stored = static_cast<CmLinkedList*>(group->getList(kPluginsKey, CmLinkedList::getFClassID()));
    if (!stored) return;
    nothingStored = false;
    for (int32 i = 0; i < stored->getCount(); ++i)
    {
        CmObject* element = stored->at(i);
        // Elements of other types are skipped; the rest are cloned, so knownPlugins holds objects
        // separate from the stored list.
        if (element && element->isTypeOf(QyxPluginInfo::getFClassID(), true))
            knownPlugins.add(element->clone());
    }
}

const CmLinkedList& StartupInformation::getKnownPlugins()
{
    restore();
    return knownPlugins;
}

void StartupInformation::addPlugin(const char8* vendor, const char8* name)
{
    if (!vendor || !name) return;
    auto* plugin = new QyxPluginInfo(String(vendor), String(name));
    restore();
    if (knownPlugins.containsEqual(plugin))
    {
        // No list has taken the new record yet, so this gives up its only reference.
        plugin->release();
        return;
    }
    // Each list holds a reference of its own.
    plugin->addRef();
    addedPlugins.add(plugin);
    foundPlugins.add(plugin);
}

void StartupInformation::save()
{
    // The stored list was never read: writing now would drop it.
    if (needsRestore) return;
    FDefaults* group = settingsGroup();
    if (!group) return;
    auto* list = new CmLinkedList;
    list->setOwnership(CmContainer::kOwned);
    // With A known and B added, the stored order is A, B.
    list->addAllFrom(knownPlugins);
    list->addAllFrom(addedPlugins);
    group->setObject(kPluginsKey, list);
}

void StartupInformation::onLoadedClass(FModuleBase* module, const ClassInfoUnicode& record, FDefaults*)
{
    if (!isAudioModuleClass(record)) return;
    auto* loadable =
        module && module->isTypeOf(FModule::getFClassID(), true) ? static_cast<FModule*>(module) : nullptr;
    if (!loadable || !loadable->getFactory(true)) return;
    String vendor = ClassRecordFields::textOf(record.vendor);
    // A class that names no vendor takes the one of its factory.
    if (vendor.isEmpty()) vendor = ClassRecordFields::textOf(loadable->getFactoryInfo().vendor);
    foundPlugins.add(new QyxPluginInfo(vendor, ClassRecordFields::textOf(record.name)));
}

} // namespace Quelmarsh::QmMedia
