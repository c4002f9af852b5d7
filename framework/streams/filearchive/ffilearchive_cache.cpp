// The cache folder of an archive and the paths inside it.
#include "framework/streams/filearchive/ffilearchive.h"

#include "cm/cmstring.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/recursivefilewalker.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/streams/filearchive/archivepathparts.h"
#include "framework/streams/filearchive/platform/archivecachebase.h"

#include <string>

namespace Quelmarsh
{

namespace
{

// Tries for a private cache folder whose name is not taken.
constexpr int32 kUniqueNameTries = 16;

// Works on a copy, since both conversions change the string in place. Widening first gives the
// UTF-8 step the same starting form whether the text was stored narrow or wide.
std::string utf8Of(const String& text)
{
    String copy(text);
    copy.toWideString();
    copy.toMultiByte(kCP_Utf8);
    return copy.isEmpty() ? std::string() : std::string(copy.text8());
}

String wideOf(const std::string& text)
{
    String wide;
    wide.fromUTF8(text.c_str());
    wide.toWideString();
    return wide;
}

} // namespace

// Creates the folder on first use and keeps it in cacheFolder, so later calls answer the same
// pointer without adding a reference. A failure is not remembered: the next call starts again from
// the base folder.
FNPath* FFileArchive::getCacheFolder()
{
    if (cacheFolder) return cacheFolder;
    const std::string base = ArchiveCache::baseFolder();
    if (base.empty()) return nullptr;
    const std::string cacheRoot = base + "/" + utf8Of(String(kCacheRootName));
    if (!ArchiveCache::ensurePrivateFolder(cacheRoot, false)) return nullptr;

    String leaf(kUnnamedCache);
    if (archivePath)
    {
        leaf = archivePath->getName();
        // A kept folder must be found again by name alone, so the leaf also carries a hash of the
        // archive's full path. That tells apart archives of the same name in different folders: a
        // hash of 0x2F turns "data" into "(002F)data".
        if ((flags & kKeepCache))
        {
            String full;
            archivePath->getText(full);
            String prefix;
            prefix.printf("(%04X)", uint32(CmString(full).hash(65535)));
            leaf.insertAt(0, prefix);
        }
    }
    if (FNFileSystem* files = FNFileSystem::instance()) files->makeLegalName(leaf, 0, false);
    // The leaf is joined to the cache root after a '/', so a separator or ".." in it would lead to
    // another folder. The check comes after makeLegalName because that call may change the text.
    if (!FFileArchiveNode::isAcceptableName(leaf)) leaf.assign(kUnnamedCache);
    leaf.toWideString();

    String folderText = wideOf(cacheRoot);
    folderText.append(u'/').append(leaf);
    FNPath* folder = FNPath::fromNativePath(PathUnits::of(folderText), kPathFolder);
    bool ready = false;
    if (flags & kKeepCache)
        // The same archive finds the same folder again.
        ready = ArchiveCache::ensurePrivateFolder(folder->nativeText(), true);
    else
        for (int32 i = 0; i < kUniqueNameTries && !ready; ++i)
        {
            // A folder that is not kept has to be created by this call, so an existing one is not
            // accepted as it is for a kept cache. The loop ends at the first folder created or
            // after the last try.
            folder->makeUniqueName(nullptr);
            ready = ArchiveCache::createNewFolder(folder->nativeText());
        }
    if (!ready)
    {
        folder->release();
        return nullptr;
    }
    // The reference from fromNativePath passes to the member, so no addRef is needed here.
    cacheFolder = folder;
    return cacheFolder;
}

void FFileArchive::setCacheFolder(FNPath* folder)
{
    // The new reference is taken before the old one is dropped, so passing the folder already held
    // cannot destroy it. After a null, getCacheFolder sets up a folder again on its next call.
    if (folder) folder->addRef();
    if (cacheFolder) cacheFolder->release();
    cacheFolder = folder;
}

// The caller owns one reference to a non-null result, whether the path was recorded in the node or
// built here. A recorded file wins over the path. The file itself need not exist.
FNPath* FFileArchive::cachePath(FPath* path, FFileArchiveNode* node)
{
    if (node && node->getCacheFile())
    {
        node->getCacheFile()->addRef();
        return node->getCacheFile();
    }
    if (!path) return nullptr;
    const std::vector<String> parts = ArchivePathParts::of(*path);
    if (parts.empty()) return nullptr;
    // One bad part refuses the whole path, and this happens before getCacheFolder, so a refused
    // path creates no folder.
    for (const String& part : parts)
        if (!FFileArchiveNode::isAcceptableName(part)) return nullptr;
    FNPath* folder = getCacheFolder();
    if (!folder) return nullptr;

    String text = wideOf(folder->nativeText());
    // Trailing slashes go first because each part brings its own: "/tmp/c/" with "docs" and
    // "a.txt" gives "/tmp/c/docs/a.txt".
    while (text.length() > 1 && text.getChar16(text.length() - 1) == u'/')
        text.remove(text.length() - 1);
    for (const String& part : parts)
        text.append(u'/').append(part);
    if (text.length() > kMaxCachePath) return nullptr;
    return FNPath::fromNativePath(PathUnits::of(text), path->isFolder() ? kPathFolder : kPathFile);
}

bool FFileArchive::isInsideCacheFolder(FNPath* file)
{
    if (!cacheFolder || !file) return false;
    // The added slash makes the match end at a whole folder name: for "/tmp/c", "/tmp/c/a" is
    // inside and "/tmp/cache/a" is not. The member is read directly, so asking creates no folder.
    const std::string folder = cacheFolder->nativeText() + "/";
    return file->nativeText().compare(0, folder.size(), folder) == 0;
}

bool FFileArchive::syncCache(bool createMissing)
{
    FNFileSystem* files = FNFileSystem::instance();
    FNPath* folder = getCacheFolder();
    if (!files || !folder || !files->folderExists(folder)) return false;
    const std::string prefix = folder->nativeText() + "/";
    RecursiveFileWalker walker(folder);
    while (FPath* item = walker.next())
    {
        // Links are passed over, so a file that lies elsewhere is not recorded as cached content
        // through one.
        if (item->isFolder() || item->isLink()) continue;
        auto* native = dynamic_cast<FNPath*>(item);
        const std::string text = native ? native->nativeText() : std::string();
        if (text.compare(0, prefix.size(), prefix) != 0) continue;
        // The rest after the prefix is the path inside the archive: "/tmp/c/docs/a.txt" below
        // "/tmp/c/" becomes "docs/a.txt".
        FPath inside(PathUnits::of(wideOf(text.substr(prefix.size()))), kPathFile);
        FFileArchiveNode* node = findNode(&inside);
        if (!node && createMissing) node = makeNode(&inside);
        if (!node || node->isFolder()) continue;
        FNPath* found = FNPath::fromNativePath(PathUnits::of(wideOf(text)), kPathFile);
        node->setCacheFile(found);
        // setCacheFile took a reference of its own, so the one from creation is dropped.
        found->release();
        node->nodeFlags |= FFileArchiveNode::kCached;
    }
    return true;
}

} // namespace Quelmarsh
