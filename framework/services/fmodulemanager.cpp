/*
 * Finds plug-in modules in folders and keeps a list of the registered ones, with a cache that
 * spares unchanged modules from being registered from their own code again. A scan turns each
 * matching path into a module through createModule, drops it if an equal one is listed, then tries
 * restoreModuleFromCache and, failing that, loadModuleIntoCache. A cache record holds for one
 * modification time and bundle version. The list owns one reference to each module, taken over
 * from createModule. The default createModule answers null, so nothing is added until a subclass
 * supplies modules.
 */
#include "framework/services/fmodulemanager.h"

#include "base/classfactory.h"
#include "base/codepage.h"
#include "base/fdynlibrary.h"
#include "cm/cmtime.h"
#include "core/path.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/recursivefilewalker.h"
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/fdefaultpool.h"
#include "framework/services/fdefaults.h"
#include "framework/services/fglobaldefaultpool.h"
#include "framework/services/fmodule.h"
#include "system/info/applicationpaths.h"
#include "system/platform/sysinfo_linux.h"
#include "system/xml/propertylist.h"

#include <mutex>

namespace Quelmarsh
{

namespace
{

constexpr char8 kCacheRootName[] = "ModuleManager";
constexpr char8 kLastModified[] = "LastModified";
constexpr char8 kBundleVersion[] = "BundleVersion";

// Paths whose loading registered nothing, for the rest of the process.
struct FailedPaths
{
    std::mutex lock;
    std::vector<FNPath> paths;
};

FailedPaths& failedPaths()
{
    // One list shared by all managers, built on first use; its own mutex guards it.
    static FailedPaths failed;
    return failed;
}

String utf8Text(const String& text)
{
    String bytes(text);
    bytes.toWideString();
    bytes.toMultiByte(kCP_Utf8);
    return bytes;
}

// The path of the code file (the .so inside a bundle) of a module path.
std::string codeFileOf(const FNPath& path)
{
    return FDynLibrary::codeFileOf(path.nativeText());
}

} // namespace

MetaClass FModuleManager::metaClassRecord("FModuleManager", nullptr, nullptr, &CmObject::metaClassRecord);

FModuleManager::FModuleManager(const char8* name) : name(name), cacheName("Module Cache")
{
    this->name.toWideString();
}

FModuleManager::~FModuleManager()
{
    // Released in reverse, the last registered module first.
    for (auto module = modules.rbegin(); module != modules.rend(); ++module)
        (*module)->release();
    // The fallback pool, gDefaultPool, is only borrowed and must not be released here.
    if (ownsCachePool) cachePool->release();
}

const FFileType& FModuleManager::getModuleFileType() const
{
    static const FFileType moduleType(u"Module", macTypeCode("BNDL"), u"bundle", u"bundle", nullptr,
                                      u"com.apple.bundle");
    return moduleType;
}

bool FModuleManager::isModule(FPath* path) const
{
    if (!path) return false;
    // A package counts as a module whatever its file type; other paths must have the module type.
    if (path->isTypeOf("FNPath", true) && path->isPackage()) return true;
    return path->getFileType().equals(getModuleFileType());
}

void FModuleManager::clear()
{
    // Must precede the emptying, since saveCache writes nothing once the list is empty.
    saveCache();
    while (!modules.empty())
    {
        FModuleBase* module = modules.back();
        // Taken off the list before its release, so the list never holds a pointer to a module
        // that may be gone.
        modules.pop_back();
        module->release();
    }
}

FModuleBase* FModuleManager::createModule(const FNPath&)
{
    return nullptr;
}

bool FModuleManager::registerFromCache(FDefaults*, FModuleBase*)
{
    return false;
}

bool FModuleManager::registerFromModule(FDefaults*, FModuleBase*)
{
    return true;
}

bool FModuleManager::addModule(const FNPath& path)
{
    FModuleBase* module = createModule(path);
    if (!module) return false;
    if (isRegistered(*module))
    {
        module->release();
        return false;
    }
    return registerNewModule(module);
}

// Takes over the caller's reference: the list keeps it on success, and on failure it is released,
// so the caller must not touch the module after false.
bool FModuleManager::registerNewModule(FModuleBase* module)
{
    if (restoreModuleFromCache(module) || loadModuleIntoCache(module)) return true;
    module->release();
    return false;
}

bool FModuleManager::isRegistered(const FModuleBase& module) const
{
    for (const FModuleBase* registered : modules)
        if (registered->isEqual(&module)) return true;
    return false;
}

int32 FModuleManager::scanFolder(const FNPath& folder, const FFileType* type)
{
    FNFileSystem* fileSystem = FNFileSystem::instance();
    FNPath root(folder);
    if (!fileSystem || !fileSystem->folderExists(&root)) return 0;
    // Modules loaded only to be registered unload as soon as their last use ends, instead of
    // staying mapped for the idle ticks while the scan goes on.
    setDeferUnload(false);
    // Lets relativeSubFolder work while modules register. It points at a local, so it must be
    // reset before this method returns.
    scanRoot = &root;
    int32 added = 0;
    RecursiveFileWalker walker(&root);
    while (FPath* item = walker.next())
    {
        if (!item->isTypeOf("FNPath", true)) continue;
        // A copy, because resolving a link rewrites the path.
        FNPath entry(*static_cast<FNPath*>(item));
        // Links lead to their targets, as aliases did; the target's kind comes from
        // the disk, so that a linked bundle counts as one.
        if (entry.isLink() && fileSystem->resolveLink(&entry))
        {
            entry.setKind(FNPath::kUnknownKind);
            fileSystem->determineKind(entry);
        }
        if (type ? !entry.getFileType().equals(*type) : !isModule(&entry)) continue;
        FModuleBase* module = createModule(entry);
        if (!module) continue;
        if (isRegistered(*module))
            module->release();
        else if (registerNewModule(module))
            ++added;
    }
    scanRoot = nullptr;
    // Saved even when nothing was added, as the scan may have removed stale records.
    saveCache();
    setDeferUnload(true);
    return added;
}

FNPath* FModuleManager::newDefaultFolder() const
{
    const Core::String& contents = System::applicationPaths().contentsPath;
    if (contents.empty()) return nullptr;
    Core::String text = contents;
    Core::appendPathComponent(text, utf8Text(name).text8());
    return FNPath::newFolderFromUtf8(text);
}

int32 FModuleManager::scanDefaultFolder()
{
    if (scanDone) return 0;
    // Set before the folder is looked up, so a missing folder is not tried again until
    // rescanDefaultFolder clears the flag.
    scanDone = true;
    FNPath* folder = newDefaultFolder();
    if (!folder) return 0;
    const int32 added = scanFolder(*folder);
    folder->release();
    return added;
}

// Modules already listed are skipped as duplicates, so the answer counts only new ones; modules
// whose files have gone stay listed.
int32 FModuleManager::rescanDefaultFolder()
{
    scanDone = false;
    return scanDefaultFolder();
}

int32 FModuleManager::scanSystemFolders()
{
    int32 added = 0;
    for (const std::string& base : {System::Platform::systemDataHome(), System::Platform::dataHome()})
    {
        if (base.empty()) continue;
        Core::String text = base;
        Core::appendPathComponent(text, "Quelmarsh/Components");
        FNPath* folder = FNPath::newFolderFromUtf8(text);
        // A folder that does not exist adds 0.
        added += scanFolder(*folder);
        folder->release();
    }
    return added;
}

FModuleBase* FModuleManager::getModuleAt(int32 index) const
{
    return index >= 0 && index < getModuleCount() ? modules[std::size_t(index)] : nullptr;
}

// Answers the first match in registration order when several modules share a name, and -1 for
// none.
int32 FModuleManager::findModuleIndex(const String& moduleName) const
{
    for (int32 i = 0; i < getModuleCount(); ++i)
    {
        String text;
        modules[std::size_t(i)]->getName(text);
        if (text.compare(moduleName) == 0 && text.length() == moduleName.length()) return i;
    }
    return -1;
}

FModuleBase* FModuleManager::findModule(const String& moduleName) const
{
    return getModuleAt(findModuleIndex(moduleName));
}

// The list's reference passes to the caller, who must release it. Later modules move down by one
// index.
FModuleBase* FModuleManager::detachModule(int32 index)
{
    FModuleBase* module = getModuleAt(index);
    if (module) modules.erase(modules.begin() + index);
    return module;
}

String FModuleManager::cacheKey(const FNPath& modulePath) const
{
    String moduleName;
    modulePath.getNameWithoutExtension(moduleName, false);
    String middle("/");
    if (FNPath* folder = newDefaultFolder())
    {
        // Only a module inside the default folder keeps its sub-folders in the key.
        String root;
        folder->getText(root);
        folder->release();
        root.toWideString();
        String moduleFolder(modulePath.getFolder());
        moduleFolder.toWideString();
        String rootWithSlash(root);
        // The added slash keeps a sibling such as /a/Fx2 from passing as part of /a/Fx. The
        // extract below starts at the length of the bare root, so its slash stays: for
        // /a/Fx/Delay/ the middle is /Delay/, and a module Echo of the manager Fx gets the key
        // Fx/Delay/Echo. Outside the root the key is Fx/Echo.
        rootWithSlash.append(u"/");
        if (moduleFolder.startsWith(rootWithSlash)) moduleFolder.extract(middle, root.length());
    }
    String key;
    key.printf("%s%s%s", utf8Text(name).text8(), utf8Text(middle).text8(), utf8Text(moduleName).text8());
    return key;
}

FDefaultPool* FModuleManager::getCachePool()
{
    if (cachePool) return cachePool;
    ClassFactory* factory = ClassFactory::instance();
    FUnknown* made = factory ? factory->createObject(&IPlugDefaults::iid) : nullptr;
    // pool and made are the same object, so the creation reference simply becomes the one held by
    // cachePool and given up in the destructor.
    if (auto* pool = castToObject<FDefaultPool>(made))
    {
        if (auto* file = queryInterfaceOf<IPlugDefaults>(made))
        {
            String fileName(cacheName);
            fileName.toWideString();
            file->load(fileName.text16(), kCacheRootName);
            file->release();
        }
        cachePool = pool;
        ownsCachePool = true;
        return cachePool;
    }
    if (made) made->release();
    // Without a pool of its own the manager keeps its records in the global one, which saveCache
    // leaves alone.
    cachePool = gDefaultPool;
    return cachePool;
}

void FModuleManager::saveCache()
{
    if (!ownsCachePool || modules.empty()) return;
    auto* file = queryInterfaceOf<IPlugDefaults>(cachePool->asInterface());
    if (!file) return;
    String fileName(cacheName);
    fileName.toWideString();
    file->save(fileName.text16(), kCacheRootName);
    file->release();
}

FDefaults* FModuleManager::cacheGroupOf(const FModuleBase& module)
{
    FDefaultPool* pool = getCachePool();
    if (!pool || !module.getPath()) return nullptr;
    String key = cacheKey(*module.getPath());
    return pool->getDefaults(key.text8(), kCacheVersion, true);
}

void FModuleManager::removeCacheGroup(const FModuleBase& module)
{
    FDefaultPool* pool = getCachePool();
    if (!pool || !module.getPath()) return;
    String key = cacheKey(*module.getPath());
    pool->removeGroup(key.text8());
}

bool FModuleManager::restoreModuleFromCache(FModuleBase* module)
{
    // Read from the file without loading it; code for another machine is refused here and in
    // loadModuleIntoCache, so it never gets registered.
    if (!module->hasX86_64Code()) return false;
    FDefaults* group = cacheGroupOf(*module);
    if (!group) return false;
    int64 cachedTime = group->getInt64(kLastModified);
    String version;
    if (bundleVersion(*module, version))
    {
        const char16* cached = group->getString16(kBundleVersion);
        version.toWideString();
        if (!cached || String(cached).compare(version) != 0 || String(cached).length() != version.length())
            cachedTime = 0;
    }
    // registerFromCache is asked only for a record that is up to date, and may still refuse it.
    if (cachedTime == modificationSeconds(*module) && registerFromCache(group, module))
    {
        modules.push_back(module);
        return true;
    }
    // Drops the stale record so that loadModuleIntoCache does not build on its old values.
    removeCacheGroup(*module);
    return false;
}

bool FModuleManager::loadModuleIntoCache(FModuleBase* module)
{
    if (!module->hasX86_64Code()) return false;
    FDefaults* group = cacheGroupOf(*module);
    if (!group) return false;
    if (registerFromModule(group, module))
    {
        // Stamped only after registration succeeded; a refused module loses its whole record
        // below, so no half-filled one is restored later.
        group->setInt64(kLastModified, modificationSeconds(*module));
        String version;
        // A plain code file stores no version, and the restore then goes by the time alone.
        if (bundleVersion(*module, version))
        {
            version.toWideString();
            group->setString16(kBundleVersion, version.text16());
        }
        modules.push_back(module);
        return true;
    }
    removeCacheGroup(*module);
    return false;
}

String FModuleManager::relativeSubFolder(const FNPath& modulePath) const
{
    if (!scanRoot) return {};
    String text;
    if (modulePath.isFolder() && !modulePath.isPackage())
        modulePath.getText(text);
    else
    {
        text = modulePath.getFolder();
        // The length test keeps a lone "/" from becoming empty.
        if (text.length() > 1 && text.getChar16(text.length() - 1) == u'/') text.remove(text.length() - 1);
    }
    String root;
    scanRoot->getText(root);
    text.toWideString();
    root.toWideString();
    String rest;
    if (!text.startsWith(root, ConstString::kCaseInsensitive)) return rest;
    // For the root /a/Fx and the folder /a/Fx/Delay, start is 5, moves to 6 past the slash, and
    // the answer is "Delay". A module directly in the root has nothing left after it and answers
    // empty.
    int32 start = root.length();
    if (start < text.length() && text.getChar16(start) == u'/') ++start;
    if (start < text.length()) text.extract(rest, start);
    return rest;
}

FNPath* FModuleManager::snapshotFolder(const FNPath& modulePath)
{
    FNPath* folder = modulePath.clone();
    if (folder->isFile())
    {
        folder->removeLastName();
        // From Echo.bundle/Contents/x86_64-win/Echo.dll the file name is gone by now; two more
        // steps up lead to Echo.bundle, where the snapshot path starts. A file in another folder
        // starts from that folder.
        if (folder->getName().compare(String(u"x86_64-win")) == 0 && folder->getName().length() == 10)
        {
            folder->removeLastName();
            folder->removeLastName();
        }
    }
    for (const char16* step : {u"Contents", u"Resources", u"Snapshots"})
        folder->appendName(step, kPathFolder);
    // The caller owns the folder answered; null means there is none on disk.
    if (FNFileSystem* fileSystem = FNFileSystem::instance(); fileSystem && fileSystem->folderExists(folder))
        return folder;
    folder->release();
    return nullptr;
}

int64 FModuleManager::modificationSeconds(const FModuleBase& module)
{
    FNFileSystem* fileSystem = FNFileSystem::instance();
    if (!fileSystem || !module.getPath()) return 0;
    // The time is that of the code file, not of the bundle folder, whose own time does not change
    // when a file deeper inside is rewritten.
    FNPath* code = FNPath::newFromUtf8(codeFileOf(*module.getPath()));
    CmTime modified, created;
    const bool known = fileSystem->getDates(code, modified, created);
    code->release();
    // Whole seconds, both when stored and when compared, so fractions cannot make an unchanged
    // module look new.
    return known ? int64(modified.seconds()) : 0;
}

bool FModuleManager::bundleVersion(const FModuleBase& module, String& version)
{
    const FNPath* path = module.getPath();
    if (!path) return false;
    const std::string bundle = path->nativeText();
    // A plain code file has no Info.plist.
    if (codeFileOf(*path) == bundle) return false;
    Core::String text;
    if (!Xml::readPropertyListString(bundle + "/Contents/Info.plist", "CFBundleVersion", text)) return false;
    version.fromUTF8(text.c_str());
    return true;
}

bool FModuleManager::isFailedPath(const FNPath& path)
{
    FailedPaths& failed = failedPaths();
    std::lock_guard guard(failed.lock);
    for (const FNPath& known : failed.paths)
        if (known.compare(&path) == 0) return true;
    return false;
}

void FModuleManager::rememberFailedPath(const FNPath& path)
{
    FailedPaths& failed = failedPaths();
    std::lock_guard guard(failed.lock);
    // Added without a search for an equal path; a duplicate changes no answer, as isFailedPath
    // stops at the first match.
    failed.paths.push_back(path);
}

} // namespace Quelmarsh
