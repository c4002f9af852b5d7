#pragma once

#include "base/flock.h"
#include "base/fstring.h"
#include "cm/cminstanceowner.h"
#include "cm/cmobject.h"
#include "framework/services/ipluginfactory.h"

namespace Quelmarsh
{

class FDynLibrary;
class FNPath;

// Process-wide switches of module unloading. deferUnload (on at start): the last use
// of a module hands its unload to the main run loop and the messenger's idle ticks;
// off, it unloads at once. keepExecutables (off at start, set at shutdown): unloading
// ends the module but leaves its code mapped until the process ends.
void setDeferUnload(bool defer);
bool isDeferUnload();
void keepExecutablesLoaded();
bool isKeepExecutables();

// Posts "Unload" to the object through the messenger, once (an "Unload" already
// waiting for it is enough) and 100 idle ticks later. The caller's reference stays
// its own.
void postUnloadNotice(CmObject* object);

// One plug-in module: a bundle (or a plain .so) at an absolute path, its code loaded
// on demand and unloaded again when its uses end. A load calls the module's
// bundleEntry with the loader's handle; an unload calls bundleExit. Each module has
// one recursive lock for load, unload and the use count; the messenger and the run
// loop are never called under it.
class FModuleBase : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(FModuleBase, CmObject)

    FModuleBase() = default;
    // Keeps a copy of the path.
    explicit FModuleBase(const FNPath& path);
    // Cancels what waits for the module at the messenger.
    ~FModuleBase() override;

    // Another module with an equal path; else identity.
    bool isEqual(const CmObject* other) const override;
    // "Unload": unloads when no use is left.
    int32 notify(FMessage* message) override;
    CmObject* clone() const override { return nullptr; }

    // Cancels a pending "Unload" notice first; answers the new count.
    virtual int32 addUse();
    // The last use (a count of 1 or less) leaves 0 and unloads, deferred or at once,
    // unless the module keeps loaded. Answers the new count.
    virtual int32 releaseUse();
    // The path's name without its extension, or empty without a path.
    virtual void getName(String& name) const;
    virtual bool load();
    virtual void unload();
    virtual bool loadFactory() { return true; }
    virtual void releaseFactory() {}

    bool isLoaded() const;
    int32 getUseCount() const;
    const FNPath* getPath() const { return path; }
    void setKeepLoaded(bool keep);
    bool isKeepLoaded() const;
    // Null while not loaded or when the module exports no such symbol.
    void* getProcAddress(const char8* name) const;
    // Of the module's code file, read without loading it; false when unreadable.
    bool getArchitectures(int32& flags) const;
    // Whether the code holds this machine's architecture (x86-64 on x86-64 hosts).
    bool hasX86_64Code() const;

protected:
    enum Flags : uint8
    {
        kKeepLoaded = 1 << 0,
    };

    FNPath* path = nullptr;
    FDynLibrary* bundle = nullptr; // null while not loaded
    mutable Base::Thread::FLock lock{"FLock"};
    int32 useCount = 0;
    uint8 flags = 0;

private:
    // Under the lock: loads the code and runs bundleEntry.
    bool loadBundle();
};

// A module with a plug-in factory: the factory is asked for once per load and, when
// it speaks IPluginFactory3, given the host's interface container. It counts the
// live instances wrapped for it: each one ended gives up a use.
class FModule : public FModuleBase, public CmInstanceOwner
{
public:
    QM_DECLARE_CM_CLASS(FModule, FModuleBase)

    FModule() = default;
    explicit FModule(const FNPath& path) : FModuleBase(path) {}
    // Unloads first.
    ~FModule() override;

    bool loadFactory() override;
    void releaseFactory() override;
    void instanceEnded(CmDelegatingUnknown* wrapper) override;

    // No reference added; with load, a module not loaded yet is loaded first. Null
    // when it cannot be loaded.
    IPluginFactory* getFactory(bool load);
    // Flag bit 3 of the record makes the module keep loaded.
    void setFactoryInfo(const FactoryInfo& info);
    FactoryInfo getFactoryInfo() const;

private:
    FactoryInfo factoryInfo{};
    IPluginFactory* factory = nullptr;
};

} // namespace Quelmarsh
