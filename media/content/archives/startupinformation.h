#pragma once

#include "cm/cmlinkedlist.h"
#include "framework/services/componentregistrylisteners.h"

namespace Quelmarsh
{
class FDefaultPool;
}

namespace Quelmarsh::QmMedia
{

// The plug-ins known from earlier runs and those found in this run, which tell the
// content manager whose preset folders are new. The known list is read from the
// settings at most once (group "QmMedia::StartupInformation", version 2, key
// "ScannedQyx2Plugs") and written back by save, the known plug-ins first, then those
// added in this run. While the list was never read, save leaves the settings alone.
//
// One process-wide instance lives from the start-up procedure "StartupInformation"
// (priority 0) to the shut-down procedure of that name (priority 50); it is the
// component registry's plug-in initialisation hook in between and saves itself
// whenever the settings pool is saved. No lock: the component registry, the content
// manager and the settings pool use it from one thread at a time.
class StartupInformation : public ComponentRegistry::IPluginInitHook
{
public:
    static constexpr const char8* kGroup = "QmMedia::StartupInformation";
    static constexpr int32 kGroupVersion = 2;
    static constexpr const char8* kPluginsKey = "ScannedQyx2Plugs";
    static constexpr const char8* kAudioModuleCategory = "Audio Module Class";

    // Keeps its settings in the pool given, the process-wide one when null.
    explicit StartupInformation(FDefaultPool* pool = nullptr);
    StartupInformation(const StartupInformation&) = delete;
    StartupInformation& operator=(const StartupInformation&) = delete;
    virtual ~StartupInformation();

    // The process-wide instance, null outside the start-up and shut-down procedures.
    static StartupInformation* instance();
    // What the procedures and the settings pool call.
    static bool startUp();
    static bool shutDown();
    static void saveHook();

    // Reads the known plug-ins the first time it is called.
    void restore();
    // restore, then the known plug-ins.
    const CmLinkedList& getKnownPlugins();
    const CmLinkedList& getFoundPlugins() const { return foundPlugins; }
    const CmLinkedList& getAddedPlugins() const { return addedPlugins; }
    // True until the settings were found holding a list: the first run.
    bool isNothingStored() const { return nothingStored; }

    // Records a plug-in as added and found unless a known one is equal; nothing for a
    // null text.
    void addPlugin(const char8* vendor, const char8* name);
    void save();

    void onCachedClass(FModuleBase*, const ClassInfoUnicode&, FDefaults*) override {}
    // Records vendor and class name of an "Audio Module Class" class whose module can
    // be loaded as found; known plug-ins are not looked at here.
    void onLoadedClass(FModuleBase* module, const ClassInfoUnicode& record, FDefaults* group) override;

private:
    FDefaults* settingsGroup() const;

    FDefaultPool* pool;
    CmLinkedList foundPlugins;
    CmLinkedList addedPlugins;
    CmLinkedList knownPlugins;
    bool needsRestore = true;
    bool nothingStored = true;
};

} // namespace Quelmarsh::QmMedia
