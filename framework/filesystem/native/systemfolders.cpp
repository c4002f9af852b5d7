/*
 * Builds folder paths in layers: findFolder asks the platform for a folder by domain and type, the
 * support getters keep its result, and the components, Vexmere and content getters append names to
 * a copy of that. The kept paths live in one Caches record behind one lock, which is recursive
 * because a lookup running under it calls further getters that take it again. Paths returned as
 * pointers belong to that record, except those from findFolder, which belong to the caller.
 */
#include "framework/filesystem/native/systemfolders.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/platform/folders.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/services/applicationinfo.h"
#include "system/info/applicationpaths.h"
#include "system/platform/sysinfo_linux.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Quelmarsh::SystemFolders
{

namespace
{

constexpr char16 kContentName[] = u"Content";
constexpr char16 kSoundName[] = u"Qyx Sound";
constexpr char16 kVexmereName[] = u"Vexmere";
constexpr char16 kComponentsName[] = u"Components";
constexpr char16 kDefaultMaker[] = u"Quelmarsh";
// Octal mode: read, write and search for the owner, nothing for group and others.
constexpr unsigned kOwnerOnly = 0700;

// Takes the pointer by reference so that the cache slot itself becomes null, which keptOrLookedUp
// reads as not looked up yet.
void release(FNPath*& path)
{
    if (path) path->release();
    path = nullptr;
}

// Every kept folder, released at exit.
struct Caches
{
    std::recursive_mutex lock;
    String maker;
    FNPath* userSupport = nullptr;
    FNPath* localSupport = nullptr;
    FNPath* application = nullptr;
    FNPath* userComponents = nullptr;
    FNPath* localComponents = nullptr;
    FNPath* userVexmere = nullptr;
    FNPath* localVexmere = nullptr;
    FNPath* musicLibrary = nullptr;
    // A null value here is a kept failure, so the presence of the key counts and not the pointer.
    std::map<std::pair<int32, std::u16string>, FNPath*> content;
    // A special folder by type; an empty folder path when its lookup failed.
    std::map<uint32, FNPath*> special;
    FNPath* empty = nullptr;

    ~Caches() { clear(); }

    void clear()
    {
        maker = String();
        for (FNPath** path : {&userSupport, &localSupport, &application, &userComponents, &localComponents,
                              &userVexmere, &localVexmere, &musicLibrary, &empty})
            release(*path);
        for (auto& [key, path] : content)
            release(path);
        content.clear();
        for (auto& [type, path] : special)
            release(path);
        special.clear();
    }
};

Caches& caches()
{
    // A function-local static is built on first use and only once even when threads race, so the
    // getters work however early they are called.
    static Caches kept;
    return kept;
}

FNPath* copyOf(const FNPath* path)
{
    return path ? static_cast<FNPath*>(path->clone()) : nullptr;
}

FNPath* folderFromUtf8(const std::string& text)
{
    return text.empty() ? nullptr : FNPath::newFolderFromUtf8(text);
}

// Looks the folder up while the cache is empty; a failure is tried again next time.
FNPath* keptOrLookedUp(FNPath*& cache, FNPath* (*lookUp)())
{
    // Held during lookUp as well; otherwise two threads could both find the slot empty and one of
    // the two new paths would be lost unreleased.
    std::lock_guard guard(caches().lock);
    if (!cache) cache = lookUp();
    return cache;
}

// A copy of the base with the names appended as folders; null without a base.
FNPath* below(FNPath* base, std::initializer_list<const char16*> names)
{
    // The callers pass kept paths, so the names go onto a copy; appending to the base itself would
    // change the cached folder for everyone.
    FNPath* path = copyOf(base);
    if (!path) return nullptr;
    for (const char16* name : names)
        path->appendName(name, kPathFolder);
    return path;
}

bool makeFolder(FNPath* path)
{
    FNFileSystem* native = FNFileSystem::instance();
    if (!native) return false;
    FNPath probe(*path);
    // An existing folder counts as success and is left as it is; creation is tried only when the
    // check finds none.
    return native->folderExists(&probe) || native->createPrivateFolder(path);
}

// The special folder of a type, looked up once.
FNPath& special(uint32 type, FNPath& result)
{
    Caches& kept = caches();
    std::lock_guard guard(kept.lock);
    // added is true only for the first request of a type, so a repeat goes straight to the copy at
    // the end.
    auto [entry, added] = kept.special.try_emplace(type, nullptr);
    if (added)
    {
        FNPath* found = nullptr;
        if (type == NativeFolders::kUserTemporary)
        {
            // The temporary folder gets two attempts with different domains and types; whichever
            // succeeds is kept under kUserTemporary, the type that was asked for.
            found = findFolder(NativeFolders::kOnAppropriateDisk, NativeFolders::kUserTemporary);
            if (!found) found = findFolder(NativeFolders::kUserDomain, NativeFolders::kTemporary);
        }
        else
            found = findFolder(NativeFolders::kUserDomain, type);
        // The entry must not stay null, because the assign below dereferences it on this call and
        // on later ones.
        entry->second = found ? found : new FNPath(kPathFolder);
    }
    // Copied while the lock is still held, so that forgetForTests cannot release the entry in the
    // middle of it.
    result.assign(*entry->second);
    return result;
}

} // namespace

const String& makerFolderName()
{
    Caches& kept = caches();
    std::lock_guard guard(kept.lock);
    // The name is never empty once set, so emptiness marks it as not read yet. The returned
    // reference shows the kept string itself, which only forgetForTests resets.
    if (kept.maker.isEmpty())
    {
        String vendor(ApplicationInfo::get().vendor);
        vendor.toWideString();
        kept.maker = vendor.isEmpty() ? String(kDefaultMaker) : vendor;
        kept.maker.toWideString();
    }
    return kept.maker;
}

void appendMakerFolder(FPath& path)
{
    path.appendName(PathUnits::of(makerFolderName()), kPathFolder);
}

void appendContentFolder(FPath& path)
{
    appendMakerFolder(path);
    path.appendName(kContentName, kPathFolder);
}

// With the maker "Quelmarsh", a path /data becomes /data/Quelmarsh/Content/Qyx Sound.
void appendContentSoundFolder(FPath& path)
{
    appendContentFolder(path);
    path.appendName(kSoundName, kPathFolder);
}

// The name goes between the two fixed folders: /data with the name Loops becomes
// /data/Quelmarsh/Content/Loops/Qyx Sound, the same layout that getFolderPath builds for a
// subName.
void appendNamedContentSoundFolder(const char16* name, FPath& path)
{
    appendContentFolder(path);
    path.appendName(name, kPathFolder);
    path.appendName(kSoundName, kPathFolder);
}

void appendSoundFolder(FPath& path)
{
    path.appendName(kSoundName, kPathFolder);
}

void appendVexmereFolder(FPath& path)
{
    appendMakerFolder(path);
    appendVexmereName(path);
}

// For a path that already ends in the maker's folder; appendVexmereFolder adds both parts.
void appendVexmereName(FPath& path)
{
    path.appendName(kVexmereName, kPathFolder);
}

FNPath* findFolder(int32 domain, uint32 type)
{
    const std::string text = NativeFolders::folderPath(domain, type);
    if (text.empty()) return nullptr;
    // A folder that cannot be made gives null instead of a path to nothing. For types that are not
    // created here, the path is returned without a check that the folder exists.
    if (NativeFolders::isCreatedWhenMissing(type) && !System::Platform::makeFolders(text, kOwnerOnly))
        return nullptr;
    return folderFromUtf8(text);
}

FNPath* getUserSupportFolder()
{
    return keptOrLookedUp(
        caches().userSupport,
        [] { return findFolder(NativeFolders::kUserDomain, NativeFolders::kApplicationSupport); });
}

FNPath* getLocalSupportFolder()
{
    return keptOrLookedUp(
        caches().localSupport,
        [] { return findFolder(NativeFolders::kLocalDomain, NativeFolders::kApplicationSupport); });
}

FNPath* getNetworkSupportFolder()
{
    return nullptr;
}

FNPath* getSupportFolder()
{
    return getUserSupportFolder();
}

FNPath* getApplicationFolder()
{
    return keptOrLookedUp(caches().application,
                          [] { return folderFromUtf8(System::applicationPaths().contentsPath); });
}

FNPath* getFolder(int32 kind)
{
    switch (kind)
    {
    case kUserFolder:
    case kUserFolderToo:
        return getUserSupportFolder();
    case kLocalFolder:
        return getLocalSupportFolder();
    case kNetworkFolder:
        return getNetworkSupportFolder();
    case kApplicationFolder:
        return getApplicationFolder();
    default:
        return nullptr;
    }
}

FNPath* getUserComponentsFolder()
{
    return keptOrLookedUp(
        caches().userComponents,
        [] {
            // Runs with the lock held and takes it again for the support folder and the maker's
            // name. Without a support folder below() returns null, so the slot stays empty for
            // another try.
            return below(getUserSupportFolder(), {PathUnits::of(makerFolderName()), kComponentsName});
        });
}

FNPath* getLocalComponentsFolder()
{
    return keptOrLookedUp(
        caches().localComponents,
        [] {
            return below(getLocalSupportFolder(), {PathUnits::of(makerFolderName()), kComponentsName});
        });
}

// Narrower than getFolder: kind 1 gives null here, although getFolder treats it like kind 0.
FNPath* getComponentsFolder(int32 kind)
{
    if (kind == kUserFolder) return getUserComponentsFolder();
    if (kind == kLocalFolder) return getLocalComponentsFolder();
    return nullptr;
}

FNPath* getUserVexmereFolder()
{
    return keptOrLookedUp(
        caches().userVexmere,
        [] {
            return below(getUserSupportFolder(), {PathUnits::of(makerFolderName()), kVexmereName});
        });
}

FNPath* getLocalVexmereFolder()
{
    return keptOrLookedUp(
        caches().localVexmere,
        [] {
            return below(getLocalSupportFolder(), {PathUnits::of(makerFolderName()), kVexmereName});
        });
}

FNPath* getVexmereFolder(int32 kind, bool create)
{
    FNPath* folder = kind == kUserFolder    ? getUserVexmereFolder()
                     : kind == kLocalFolder ? getLocalVexmereFolder()
                                            : nullptr;
    // Without create the path is answered whether or not the folder is on disk.
    if (!folder || !create) return folder;
    std::lock_guard guard(caches().lock);
    // A failure leaves the kept path in its slot, so a later call with create tries again;
    // getFolderPath instead keeps its null.
    return makeFolder(folder) ? folder : nullptr;
}

FNPath* getFolderPath(int32 kind, bool create, const char16* subName)
{
    // The check relies on the kinds running from 0 to 4 without gaps, so a kind added at the end
    // needs this bound moved. Refused kinds leave no entry in the map.
    if (kind < kUserFolder || kind > kApplicationFolder) return nullptr;
    Caches& kept = caches();
    std::lock_guard guard(kept.lock);
    const auto key = std::make_pair(kind, std::u16string(subName ? subName : u""));
    // After a first call without create, a later one with create ends here and makes no folder.
    if (auto known = kept.content.find(key); known != kept.content.end()) return known->second;

    FNPath* path = nullptr;
    // Neither create nor subName shapes this path, but subName is still part of the key, so
    // different names get separate, equal paths.
    if (kind == kApplicationFolder)
        path = below(getApplicationFolder(), {kSoundName});
    else if (FNPath* base = getFolder(kind))
    {
        // Kind 0 with the subName Loops and the maker "Quelmarsh" gives <user
        // support>/Quelmarsh/Content/Loops/Qyx Sound. Kind 3 has no base, skips this block and
        // keeps null.
        path = below(base, {PathUnits::of(makerFolderName()), kContentName});
        if (subName) path->appendName(subName, kPathFolder);
        path->appendName(kSoundName, kPathFolder);
        // release also sets path to null, so the failure is what gets stored and returned below.
        if (create && !makeFolder(path)) release(path);
    }
    kept.content.emplace(key, path);
    return path;
}

FNPath* getMusicLibraryFolder()
{
    return keptOrLookedUp(caches().musicLibrary,
                          []
                          {
                              // Starts as an empty folder path that getMusicFolder fills. The slot
                              // is therefore not null even when the music folder was not found,
                              // and the lookup is not repeated.
                              auto* music = new FNPath(kPathFolder);
                              getMusicFolder(*music);
                              return music;
                          });
}

FNPath* getMusicLibraryFolderIf(int32 flag)
{
    return flag == 0 ? getMusicLibraryFolder() : nullptr;
}

FNPath& getEmptyFolder(FNPath& result)
{
    FNPath* empty = keptOrLookedUp(caches().empty, [] { return new FNPath(kPathFolder); });
    result.assign(*empty);
    return result;
}

FNPath& getTemporaryFolder(FNPath& result)
{
    return special(NativeFolders::kUserTemporary, result);
}

FNPath& getHomeFolder(FNPath& result)
{
    return special(NativeFolders::kCurrentUser, result);
}

FNPath& getPicturesFolder(FNPath& result)
{
    return special(NativeFolders::kPictures, result);
}

FNPath& getMusicFolder(FNPath& result)
{
    return special(NativeFolders::kMusic, result);
}

FNPath& getDocumentsFolder(FNPath& result)
{
    return special(NativeFolders::kDocuments, result);
}

FNPath& getMoviesFolder(FNPath& result)
{
    return special(NativeFolders::kMovies, result);
}

FNPath& getDownloadsFolder(FNPath& result)
{
    return special(NativeFolders::kDownloads, result);
}

FNPath& getDesktopFolder(FNPath& result)
{
    return special(NativeFolders::kDesktop, result);
}

FNPath& getTrashFolder(FNPath& result)
{
    return special(NativeFolders::kTrash, result);
}

bool isConsistentPair(int32 kind, const void* pointer)
{
    return kind == kNetworkFolder ? pointer == nullptr : pointer != nullptr;
}

void forgetForTests()
{
    Caches& kept = caches();
    std::lock_guard guard(kept.lock);
    // Paths handed out earlier lose the cache's reference here, so a test has to fetch its folders
    // again afterwards.
    kept.clear();
}

} // namespace Quelmarsh::SystemFolders
