#pragma once

#include "framework/services/componentregistrylisteners.h"
#include "framework/services/fcomponentdescription.h"
#include "framework/services/fmodulemanager.h"
#include "framework/services/icomponentfactory.h"

#include <map>
#include <string>
#include <vector>

namespace Quelmarsh
{

class FModule;
class ModuleInfo;

// The catalogue of creatable component classes: descriptions by category (categories
// ordered byte-wise, so upper case first; each category's array sorted by name,
// case-sensitively), the module list and module cache of its base, and the face that
// plug-in modules reach it through.
//
// Lookups by class id walk the categories in order, then each array in order, and
// the first match wins; compiled-in and module classes are not told apart. Names
// match without case, categories with case. Nothing here adds a reference to what a
// lookup answers. Availability is kept in the global settings pool, in the groups
// "Components\Category <category>\Available" under the class id's 32 digits.
//
// The process has one static registry, made before main; its queryInterface answers
// IComponentFactory and counting does nothing. Other registries (tests) are ordinary
// objects. No lock: filled at start-up and used from the main thread.
class FComponentRegistry : public FModuleManager, public IComponentFactory
{
public:
    QM_DECLARE_CM_CLASS(FComponentRegistry, FModuleManager)

    using IPluginInitHook = ComponentRegistry::IPluginInitHook;

    FComponentRegistry();
    // Releases the descriptions, then the modules.
    ~FComponentRegistry() override;

    // The process's registry; null before it is made and after it is gone.
    static FComponentRegistry* instance();

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    // --- Registration ---------------------------------------------------------------
    bool registerCompiledIn(const char8* category, const char8* name, int32 cardinality,
                            FComponentDescription::CreateFunction createFunction, const FUID& classId);
    bool registerCompiledIn(const char8* category, const char16* name, int32 cardinality,
                            FComponentDescription::CreateFunction createFunction, const FUID& classId);
    bool registerCompiledInClass(int32 cardinality, const char8* name, const char8* category,
                                 const FUID& classId,
                                 FCompiledInComponentDescription::InstanceFunction instanceFunction,
                                 void* userData);
    bool registerCompiledInClass(const ClassInfoUnicode& record,
                                 FCompiledInComponentDescription::InstanceFunction instanceFunction,
                                 FCompiledInComponentDescription::ReleaseHook releaseHook, void* userData);
    // Takes over the caller's reference; availability is read from the settings.
    bool registerDescription(FComponentDescription* description);
    // Removes the first description of the class id only.
    void unregisterClass(const FUID& classId);

    // --- Lookup -----------------------------------------------------------------------
    FComponentDescription* findDescription(const char8* category, int32 index) const;
    FComponentDescription* findDescription(const char8* category, const char8* name) const;
    // In the category, or in the whole table for null.
    FComponentDescription* findByClassID(const FUID& classId, const char8* category = nullptr) const;
    FComponentDescription* findBySerial(const char8* category, int32 serial) const;
    std::vector<FComponentDescription*> findCompatible(const char8* category, const FUID& classId) const;
    // Appends the category's descriptions; the list's new length.
    int32 getComponents(const char8* category, std::vector<FComponentDescription*>& list) const;
    const char8* getNameByIndex(const char8* category, int32 index) const;
    const char8* getNameByClassID(const FUID& classId) const;
    // 1 when there is no such class.
    int32 getCardinality(const char8* category, int32 index) const;
    bool isAvailable(const FUID& classId) const;

    // --- Creation: one reference for the caller, or null -------------------------------
    FUnknown* createInstance(FUnknown* outer, const FUID& classId);
    FUnknown* createObject(const FUID& classId, bool wrapped);
    FUnknown* createInstance(FUnknown* outer, const char8* category, int32 index);
    FUnknown* createInstance(FUnknown* outer, const char8* category, const char8* name);
    // Only an instance that is (or derives from) the named class.
    FUnknown* createChecked(const char8* className, FUnknown* outer, const char8* category, int32 index);
    FUnknown* createChecked(const char8* className, FUnknown* outer, const char8* category,
                            const char8* name);
    FUnknown* createChecked(const char8* className, FUnknown* outer, const FUID& classId);
    // The first class of the category whose name the object's class is, else the
    // first it derives from; made with the object as outer.
    FUnknown* createForObject(const char8* category, FObject* object);

    // --- Others -----------------------------------------------------------------------
    void saveAvailability(const char8* category);
    bool setModuleNonDiscardable(const FUID& classId, bool keep);
    void addListener(IComponentRegistryListener* listener);
    void removeListener(IComponentRegistryListener* listener);
    static void addInitHook(IPluginInitHook* hook);
    static void removeInitHook(IPluginInitHook* hook);
    void addCategoryFilter(const char8* category);
    void addUncachedName(const char16* name);
    // Whether every class of the factory lies in a filtered category; a factory
    // without classes passes, and with the filter empty no other does.
    bool acceptsModuleCategories(IPluginFactory* factory) const;
    // For a module class whose id the category holds already: 2 adds it (no such
    // class), 0 replaces the existing one, 1 keeps it.
    int32 checkReplacement(const FUID& classId, const char8* category, const String* sdkVersion,
                           const String* version) const;
    // Empties the table, then saves the cache and releases the modules.
    void clear() override;
    // Registers the module an info object describes, without loading it.
    bool registerFromModuleInfo(const ModuleInfo& info);

    // --- The face of the modules --------------------------------------------------------
    int32 countComponents(const char8* category) override;
    const char8* getComponentName(const char8* category, int32 index) override;
    FUnknown* createComponent(const char8* first, const char8* second) override;
    int32 releaseComponent(FUnknown* instance) override;
    int32 registerPluginFactory(IPluginFactory* factory, FUnknown* context) override;

protected:
    FModuleBase* createModule(const FNPath& path) override;
    bool registerFromCache(FDefaults* group, FModuleBase* module) override;
    bool registerFromModule(FDefaults* group, FModuleBase* module) override;

private:
    using Descriptions = std::vector<FComponentDescription*>;

    const Descriptions* categoryOf(const char8* category) const;
    // Calls the function for every description in table order until it answers true.
    template <class Visit>
    FComponentDescription* firstWhere(Visit visit) const;
    // The replacement rule for a module class: false keeps the registered class; true
    // after the registered one of the same id, if any, was removed.
    bool admitModuleClass(const ClassInfoUnicode& record);
    FComponentDescription* addModuleClass(FModule* module, const ClassInfoUnicode& record,
                                          const char16* pathOverride, int32 architectures,
                                          const char16* snapshotPath, std::vector<FUID> compatibleIds,
                                          const String& subFolder);
    // The process-wide hooks.
    static std::vector<IPluginInitHook*>& initHooks();
    bool isUncachedName(const String& name) const;
    // The module's factory accepts the category filter; the factory is loaded for
    // the question and its use ended again.
    bool moduleAcceptsCategories(FModule* module);

    std::map<std::string, Descriptions> categories;
    std::vector<IComponentRegistryListener*> listeners;
    std::vector<String> categoryFilter;
    std::vector<String> uncachedNames;
};

} // namespace Quelmarsh
