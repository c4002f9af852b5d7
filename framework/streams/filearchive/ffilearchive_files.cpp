// The file system operations on paths inside an archive.
#include "framework/streams/filearchive/ffilearchive.h"

#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/platform/nativefiles.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/filearchive/ffilearchiveiterator.h"
#include "framework/streams/xml/fstreamproxy.h"

#include <memory>

namespace Quelmarsh
{

namespace
{

// Cache files are the user's data: owner-only, and never reached through a link.
constexpr int32 kCacheFileBits = NativeFiles::kOpenOwnerOnly | NativeFiles::kOpenNoFollow;

// Lets unique_ptr drop a reference instead of deleting the object. It suits cachePath, whose
// non-null results carry one reference for the caller.
struct PathRelease
{
    void operator()(FPath* path) const
    {
        if (path) path->release();
    }
};
using PathRef = std::unique_ptr<FNPath, PathRelease>;

} // namespace

// Chooses where the content comes from: the cache file for a cached entry, otherwise the entry's
// bytes in the archive. An entry missing from the tree can still come from a kept cache.
FStream* FFileArchive::openReadStream(FPath* path, int32 mode, int32*)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!path || !path->isFile() || !stream || !files) return nullptr;
    FFileArchiveNode* node = findNode(path);
    if (!node)
    {
        // A file that only a kept cache holds, from an earlier run.
        if (!(flags & kKeepCache)) return nullptr;
        PathRef cached(cachePath(path, nullptr));
        if (!cached || !files->exists(cached.get())) return nullptr;
        // The node is made only after the file was seen to exist, so a wrong path leaves no entry
        // behind. Marked as cached, it sends later opens to the cache file.
        node = makeNode(path);
        if (!node) return nullptr;
        node->nodeFlags |= FFileArchiveNode::kCached;
        return files->openReadStream(cached.get(), mode | kCacheFileBits);
    }
    if (node->isRemoved() || node->isFolder()) return nullptr;

    // Opening for writing must not touch the archive, so the entry's content is first copied to
    // the cache and the copy is opened. The mark is set only after a complete copy; from then on
    // reads use the copy too.
    if ((mode & kWriteBit) && !node->isCached())
    {
        PathRef cached(cachePath(path, node));
        if (!cached) return nullptr;
        if (copyIntoCache(node, cached.get()))
        {
            node->nodeFlags |= FFileArchiveNode::kCached;
            return files->openReadStream(cached.get(), mode | kCacheFileBits);
        }
    }
    else if (node->isCached())
    {
        PathRef cached(cachePath(path, node));
        if (!cached) return nullptr;
        // Tells the native file system that the path was recorded in the node, not derived from
        // the entry's place below the cache folder.
        const int32 recorded = node->getCacheFile() ? kRecordedCacheBit : 0;
        return files->openReadStream(cached.get(), mode | recorded | kCacheFileBits);
    }
    return openEntryStream(node);
}

// Written content goes to a cache file, and the archive stream stays as it is. If the node has a
// recorded file, cachePath answers that one and the write goes there.
FStream* FFileArchive::openWriteStream(FPath* path, int32 mode, int32* error)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!path || !path->isFile() || !files) return nullptr;
    FFileArchiveNode* node = findNode(path);
    const bool made = node == nullptr;
    if (made) node = makeNode(path);
    if (!node || node->isFolder()) return nullptr;

    PathRef cached(cachePath(path, node));
    FStream* written = cached ? files->openWriteStream(cached.get(), mode | kCacheFileBits, error) : nullptr;
    if (!written)
    {
        // A node made for this write only would name a file that does not exist.
        if (made) removeChild(node->getParent(), node);
        return nullptr;
    }
    // The flags change only once the stream is open, so a failed open leaves an existing entry as
    // it was. Writing brings a removed entry back: flags 1 become 2.
    node->nodeFlags = (node->nodeFlags & ~FFileArchiveNode::kRemoved) | FFileArchiveNode::kCached;
    return written;
}

bool FFileArchive::closeStream(FStream* opened)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (files) return files->closeStream(opened);
    if (!opened) return false;
    opened->release();
    return true;
}

// Leaves either a complete copy or none. On success the caller sets kCached; this method does not
// touch the flags.
bool FFileArchive::copyIntoCache(FFileArchiveNode* node, FNPath* target)
{
    FNFileSystem* files = FNFileSystem::instance();
    FStream* source = openEntryStream(node);
    if (!source) return false;
    FStream* copy = files->openWriteStream(target, kWriteBit | kCacheFileBits);
    if (!copy)
    {
        source->release();
        return false;
    }
    bool complete = true;
    auto block = std::make_unique<uint8[]>(kCopyBlock);
    for (;;)
    {
        // A negative count is a read error and zero is the end, so both leave the loop but only
        // the first spoils the copy.
        const int64 got = source->readRaw(block.get(), kCopyBlock);
        if (got < 0) complete = false;
        if (got <= 0) break;
        // A short write counts as a failure, since the rest of the block would be missing from the
        // copy.
        if (copy->writeRaw(block.get(), int32(got)) != got)
        {
            complete = false;
            break;
        }
    }
    source->release();
    files->closeStream(copy);
    // The file goes after its stream is closed. A partial file left in the folder would be taken
    // for the entry's content by syncCache.
    if (!complete) files->removeFile(target);
    return complete;
}

// Makes an outside file the content of an entry, adding the entry if it is new and bringing it
// back if it was removed. Nothing is copied, and the file is not checked for existence here.
bool FFileArchive::setCachedFile(FPath* path, FNPath* file)
{
    if (!path || !path->isFile() || !file || !getCacheFolder()) return false;
    FFileArchiveNode* node = findNode(path);
    if (!node) node = makeNode(path);
    if (!node || node->isFolder()) return false;
    // The node gets a clone, so later changes to the caller's path object do not reach it.
    FNPath* copy = file->clone();
    node->setCacheFile(copy);
    copy->release();
    node->nodeFlags = (node->nodeFlags & ~FFileArchiveNode::kRemoved) | FFileArchiveNode::kCached;
    return true;
}

// Only marks the node as removed; it stays in the tree, and its bytes stay in the archive.
bool FFileArchive::removeFile(FPath* path)
{
    FFileArchiveNode* node = findNode(path);
    if (!node) return false;
    if (node->isCached())
    {
        // A file recorded from elsewhere is the caller's; only our own cache copy goes.
        PathRef cached(cachePath(path, node));
        if (cached && isInsideCacheFolder(cached.get())) FNFileSystem::instance()->removeFile(cached.get());
    }
    // The record may be cleared only now, because cachePath above needs it to tell which file
    // holds the content. Flags 2 become 1, so a later lookup finds the entry removed and not
    // cached.
    node->setCacheFile(nullptr);
    node->nodeFlags = (node->nodeFlags & ~FFileArchiveNode::kCached) | FFileArchiveNode::kRemoved;
    return true;
}

bool FFileArchive::exists(FPath* path)
{
    FFileArchiveNode* node = findNode(path);
    return node && !node->isRemoved();
}

bool FFileArchive::rename(FPath* path, const char16* newName)
{
    FFileArchiveNode* node = findNode(path);
    if (!node || node->isRemoved() || node == root || !newName) return false;
    if (!FFileArchiveNode::isAcceptableName(String(newName))) return false;
    // The cached content is found by the old path: record it before the name changes.
    if (node->isCached() && !node->getCacheFile())
    {
        PathRef cached(cachePath(path, node));
        // After "a.txt" becomes "b.txt", cachePath answers this recorded path, still ending in
        // "a.txt", instead of building one that ends in "b.txt".
        node->setCacheFile(cached.get());
    }
    node->setName(newName);
    return true;
}

bool FFileArchive::getDates(FPath* path, CmTime& modified, CmTime& created)
{
    FFileArchiveNode* node = findNode(path);
    FNFileSystem* files = FNFileSystem::instance();
    if (!node || !files) return false;
    if (node->isCached())
    {
        PathRef cached(cachePath(path, node));
        return cached && files->getDates(cached.get(), modified, created);
    }
    // An entry that is not cached answers with the dates of the archive file itself. Without an
    // archive path the base class decides.
    return archivePath ? files->getDates(archivePath, modified, created)
                       : FFileSystem::getDates(path, modified, created);
}

// A cached entry has the size of its cache file, since the stored range no longer describes its
// content. Zero stands for an empty file as well as for a missing, removed or folder entry.
int64 FFileArchive::getSize(FPath* path)
{
    FFileArchiveNode* node = findNode(path);
    if (!node || node->isRemoved() || node->isFolder()) return 0;
    if (node->isCached())
    {
        PathRef cached(cachePath(path, node));
        return cached ? FNFileSystem::instance()->getSize(cached.get()) : 0;
    }
    return node->storedSize();
}

int64 FFileArchive::getStreamSize(FStream* opened)
{
    // A window covers only a part of its source, so it has to give its own size; other streams are
    // measured by the native file system.
    if (auto* window = dynamic_cast<FStreamProxy*>(opened)) return window->getSize();
    FNFileSystem* files = FNFileSystem::instance();
    return files ? files->getStreamSize(opened) : 0;
}

FFileIterator* FFileArchive::createIterator(FPath* folder, bool, bool)
{
    FFileArchiveNode* node = findNode(folder);
    // A path that names no live folder gives null rather than an iterator without entries. Both
    // flags are ignored, so the listing covers direct children only.
    if (!node || !node->isFolder() || node->isRemoved()) return nullptr;
    return new FFileArchiveIterator(this, folder);
}

} // namespace Quelmarsh
