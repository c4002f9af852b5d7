#pragma once

#include "base/fstring.h"
#include "cm/cmobject.h"

#include <vector>

namespace Quelmarsh
{

class FDefaultPool;
class FDefaults;
class FFileType;
class FModuleBase;
class FNPath;
class FPath;

// The modules of the component registry and the module cache, so that a module whose
// code file is unchanged contributes its classes without being loaded.
//
// The cache is a settings pool kept in "Module Cache.xml" (root "ModuleManager") in
// the preferences folder, owner-only; one group of version 1 per module, named by
// its cache key: "Components/NAME" for a module in the default folder (the folder
// "Components" of the Contents folder) or outside it, "Components/SUB/NAME" for one
// in a sub-folder of the default folder. A group is valid while its "LastModified"
// matches the seconds (CmTime) of the module's code file and its "BundleVersion" the
// bundle's Info.plist. The cache is saved only after a folder scan and in clear.
//
// Module paths whose loading registered nothing are remembered for the whole process
// and never loaded again. Used from the start-up and main threads, without a lock;
// each module guards its own load state.
class FModuleManager : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(FModuleManager, CmObject)

    static constexpr int32 kCacheVersion = 1;

    explicit FModuleManager(const char8* name = "Components");
    FModuleManager(const FModuleManager&) = delete;
    FModuleManager& operator=(const FModuleManager&) = delete;
    // Releases the modules (last first) and the cache pool without saving.
    ~FModuleManager() override;

    CmObject* clone() const override { return nullptr; }

    // "Module", 'BNDL', "bundle", "com.apple.bundle".
    virtual const FFileType& getModuleFileType() const;
    // A native path of the bundle kind, or a path of the module file type.
    virtual bool isModule(FPath* path) const;
    // Saves the cache, then releases every module, last first.
    virtual void clear();
    // A new module for the path, or null; none here.
    virtual FModuleBase* createModule(const FNPath& path);
    virtual bool registerFromCache(FDefaults* group, FModuleBase* module);
    virtual bool registerFromModule(FDefaults* group, FModuleBase* module);

    // Registers one module file: from its cache group, else by loading it. False for
    // a refused or already registered path, or when nothing registered.
    bool addModule(const FNPath& path);
    // Registers every module found below the folder (of the type, when one is given);
    // answers how many were added.
    int32 scanFolder(const FNPath& folder, const FFileType* type = nullptr);
    // The default folder, once per manager; later calls answer 0.
    int32 scanDefaultFolder();
    int32 rescanDefaultFolder();
    // "Quelmarsh/Components" in the machine's and then the user's data folder.
    int32 scanSystemFolders();

    int32 getModuleCount() const { return int32(modules.size()); }
    // No reference added.
    FModuleBase* getModuleAt(int32 index) const;
    // The first module whose name matches case-sensitively; -1 when none.
    int32 findModuleIndex(const String& name) const;
    FModuleBase* findModule(const String& name) const;
    // The caller takes over the list's reference; null outside the list.
    FModuleBase* detachModule(int32 index);

    // The group of a module path is named so.
    String cacheKey(const FNPath& modulePath) const;
    // The pool of the cache: its own, made and loaded on first use, else the global
    // settings pool. No reference added.
    FDefaultPool* getCachePool();
    void saveCache();
    // The default folder: the Contents folder and the manager's name.
    FNPath* newDefaultFolder() const;

protected:
    // During a scan: the module's folder relative to the scanned folder.
    String relativeSubFolder(const FNPath& modulePath) const;
    // "Contents/Resources/Snapshots" of the bundle (above a folder "x86_64-win"
    // holding a module file) when it exists; a new path or null.
    static FNPath* snapshotFolder(const FNPath& modulePath);
    // The module's code file was written at these CmTime seconds; 0 when unknown.
    static int64 modificationSeconds(const FModuleBase& module);
    // The bundle's version text; false for none.
    static bool bundleVersion(const FModuleBase& module, String& version);
    bool isRegistered(const FModuleBase& module) const;
    // The list takes over the caller's reference.
    void appendModule(FModuleBase* module) { modules.push_back(module); }
    static bool isFailedPath(const FNPath& path);
    static void rememberFailedPath(const FNPath& path);

private:
    bool restoreModuleFromCache(FModuleBase* module);
    bool loadModuleIntoCache(FModuleBase* module);
    FDefaults* cacheGroupOf(const FModuleBase& module);
    void removeCacheGroup(const FModuleBase& module);
    // restoreModuleFromCache or else loadModuleIntoCache; releases the module when
    // neither succeeds.
    bool registerNewModule(FModuleBase* module);

    std::vector<FModuleBase*> modules;
    String name;
    String cacheName;
    FDefaultPool* cachePool = nullptr;
    bool ownsCachePool = false;
    bool scanDone = false;
    const FNPath* scanRoot = nullptr;
};

} // namespace Quelmarsh
