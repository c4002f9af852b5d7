/*
 * Forwards file operations to another file system after translating their paths. A constructor
 * picks the target: the shared native file system for a folder, the product of a registered
 * handler for an archive file, or one passed in. Most operations then build a TargetPath, stop if
 * it is empty, and call the target with it; those that change something check the write bit first.
 * Paths found by iteration return through toVirtualPath, and an opened file stream holds an extra
 * reference to its path until closeStream.
 */
#include "framework/filesystem/virtual/fvfilesystem.h"

#include "cm/cmlinkedlist.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/filesystem/virtual/fvfileiterator.h"
#include "framework/streams/ffilestream.h"

#include <vector>

namespace Quelmarsh
{

// Converts in the constructor and releases in the destructor. It is empty for a null path, a
// missing target or a refused path, so once it tests true the methods below may use target without
// a check of their own.
class FVFileSystem::TargetPath
{
public:
    TargetPath(FVFileSystem& system, FPath* path)
        : path(path && system.target ? system.toTargetPath(path) : nullptr)
    {
    }
    ~TargetPath()
    {
        if (path) path->release();
    }
    // A copy would release the same path a second time.
    TargetPath(const TargetPath&) = delete;
    TargetPath& operator=(const TargetPath&) = delete;

    FPath* get() const { return path; }
    explicit operator bool() const { return path != nullptr; }

private:
    FPath* path;
};

namespace
{

// The names of a path text between its '/' separators, empty ones left out.
std::vector<String> splitNames(const String& text)
{
    std::vector<String> names;
    const char16* units = PathUnits::of(text);
    const int32 length = text.length();
    int32 start = 0;
    // Runs one step past the last unit so that the final name is closed as well; the length test
    // comes first, so that step reads no unit. "/a//b" gives "a" and "b", as the empty stretch
    // between the slashes fails i > start.
    for (int32 i = 0; i <= length; ++i)
    {
        if (i < length && units[i] != u'/') continue;
        if (i > start) names.emplace_back(units + start, i - start, false);
        start = i + 1;
    }
    return names;
}

// Matches just "." and ".."; names such as "..." or ".a" are ordinary.
bool isStepName(const String& name)
{
    const char16* units = PathUnits::of(name);
    return (name.length() == 1 && units[0] == u'.') ||
           (name.length() == 2 && units[0] == u'.' && units[1] == u'.');
}

// The kind a converted path's last name takes: folders (packages too) stay folders,
// files and links keep theirs, and an undefined kind stays undefined. The native file
// system opens no stream on a folder path and makes a folder of a path whose kind is
// undefined, so a file must arrive as a file.
uint16 carriedKind(const FPath& path)
{
    if (path.isFolder()) return kPathFolder;
    if (path.isFile()) return kPathFile;
    if (path.isLink()) return kPathLink;
    return FNPath::kUnknownKind;
}

// A file stream keeps its path while the caller holds the stream; the extra
// reference taken here is given back by closeStream.
void holdStreamPath(FStream* stream)
{
    // The cast gives null for a failed open and for other stream types, such as one from an
    // archive, and these are left as they are.
    if (auto* file = dynamic_cast<FFileStream*>(stream); file && file->getPath()) file->getPath()->addRef();
}

} // namespace

FVFileSystem::FVFileSystem(FPath* root, bool readOnly) : access(readOnly ? kRead : kRead | kWrite)
{
    if (!root) return;
    // Kept even if no target is found below; the destructor releases it either way.
    rootPath = root->clone();
    auto* native = dynamic_cast<FNPath*>(root);
    if (!native) return;
    if (native->isFolder())
    {
        // The process-wide instance is borrowed, and targetShared keeps the destructor from
        // releasing it.
        target = FNFileSystem::instance();
        targetShared = true;
        rootFolder = native->clone();
        return;
    }
    const FFileType& type = native->getFileType();
    CmIterator* handlers = FVfsHandler::list().newIterator();
    while (!handlers->atEnd())
    {
        auto* handler = static_cast<FVfsHandler*>(handlers->next());
        if (!handler->getFileType() || !handler->getFileType()->equals(type)) continue;
        // The first handler with an equal type decides. If it has no factory or the factory gives
        // null, the search still ends and the object stays without a target.
        target = handler->getFactory() ? handler->getFactory()(native) : nullptr;
        break;
    }
    delete handlers;
}

// rootFolder stays null here, so paths pass to and from this target as plain clones.
FVFileSystem::FVFileSystem(FFileSystem* fileSystem, bool readOnly)
    : target(fileSystem), targetShared(fileSystem && fileSystem == FNFileSystem::instance()),
      access(readOnly ? kRead : kRead | kWrite)
{
}

FVFileSystem::~FVFileSystem()
{
    if (rootPath) rootPath->release();
    if (target && !targetShared) target->release();
    if (rootFolder) rootFolder->release();
}

bool FVFileSystem::registerHandler(FFileType* fileType, FVfsHandler::Factory factory)
{
    return FVfsHandler::list().addLast(new FVfsHandler(fileType, factory));
}

void FVFileSystem::setWritable(bool writable)
{
    access = writable ? (access | kWrite) : (access & ~kWrite);
}

FPath* FVFileSystem::toTargetPath(FPath* path)
{
    if (!path) return nullptr;
    if (!rootFolder) return path->clone();
    if (path->isRoot())
    {
        // Hands out the root folder object itself with one more reference, so the caller releases
        // it like any other result.
        rootFolder->addRef();
        return rootFolder;
    }
    String text;
    path->getText(text);
    const std::vector<String> names = splitNames(text);
    // One step name anywhere refuses the whole path, even "/a/../b", which would end up inside the
    // folder; nothing is resolved here.
    for (const String& name : names)
        if (isStepName(name)) return nullptr;

    const uint16 lastKind = carriedKind(*path);
    FNPath* result = rootFolder->clone();
    // Names before the last must be folders, and the last takes the caller's kind. With root
    // "/data", the file path "/a/b" appends "a" as a folder and "b" as a file.
    for (size_t i = 0; i < names.size(); ++i)
        result->appendName(PathUnits::of(names[i]), i + 1 < names.size() ? uint16(kPathFolder) : lastKind);
    return result;
}

FPath* FVFileSystem::toVirtualPath(FPath* path)
{
    if (!path) return nullptr;
    if (!rootFolder) return path->clone();
    String rootText;
    rootFolder->getText(rootText);
    String folder(path->getFolder());
    const int32 at = folder.findNext(0, rootText);
    // Cuts the root's text out of the item's folder: with root "/data/kit", the folder
    // "/data/kit/a" becomes "/a". An empty root text has nothing to cut.
    if (at >= 0 && !rootText.isEmpty()) folder.remove(at, rootText.length());
    return new FPath(PathUnits::of(path->getName()), PathUnits::of(folder), carriedKind(*path));
}

FStream* FVFileSystem::openWriteStream(FPath* path, int32 mode, int32* error)
{
    // Tested before the path is converted; this refusal and the next one leave error untouched.
    if (!canWrite()) return nullptr;
    TargetPath converted(*this, path);
    if (!converted) return nullptr;
    FStream* stream = target->openWriteStream(converted.get(), mode, error);
    holdStreamPath(stream);
    return stream;
}

FStream* FVFileSystem::openReadStream(FPath* path, int32 mode, int32* error)
{
    TargetPath converted(*this, path);
    if (!converted) return nullptr;
    FStream* stream = target->openReadStream(converted.get(), mode, error);
    holdStreamPath(stream);
    return stream;
}

bool FVFileSystem::closeStream(FStream* stream)
{
    if (!target) return false;
    auto* file = dynamic_cast<FFileStream*>(stream);
    // Fetched before the close, since the stream may be gone afterwards. The extra reference from
    // opening keeps the path alive until the release below.
    FPath* held = file ? file->getPath() : nullptr;
    const bool closed = target->closeStream(stream);
    if (held) held->release();
    return closed;
}

bool FVFileSystem::removeFile(FPath* path)
{
    if (!canWrite()) return false;
    TargetPath converted(*this, path);
    return converted && target->removeFile(converted.get());
}

bool FVFileSystem::exists(FPath* path)
{
    TargetPath converted(*this, path);
    return converted && target->exists(converted.get());
}

bool FVFileSystem::rename(FPath* path, const char16* newName)
{
    if (!canWrite()) return false;
    TargetPath converted(*this, path);
    return converted && target->rename(converted.get(), newName);
}

bool FVFileSystem::move(FPath* source, FPath* targetPath, bool updateSource)
{
    if (!canWrite()) return false;
    TargetPath from(*this, source);
    // Both ends are converted, so a refused path on either side stops the move before the target
    // sees it.
    TargetPath to(*this, targetPath);
    return from && to && target->move(from.get(), to.get(), updateSource);
}

FPath* FVFileSystem::copy(FPath* source, FPath* targetPath, ProgressHook* progress, int32 flags)
{
    TargetPath from(*this, source);
    TargetPath to(*this, targetPath);
    if (!from || !to) return nullptr;
    // The target's result serves only as a yes or no; the caller gets back its own path object,
    // without an added reference.
    return target->copy(from.get(), to.get(), progress, flags) ? targetPath : nullptr;
}

bool FVFileSystem::createFolder(FPath* path)
{
    if (!canWrite()) return false;
    TargetPath converted(*this, path);
    return converted && target->createFolder(converted.get());
}

bool FVFileSystem::setCurrentFolder(FPath* path)
{
    TargetPath converted(*this, path);
    return converted && target->setCurrentFolder(converted.get());
}

bool FVFileSystem::getVolumeName(FPath* path, String& name)
{
    if (!target)
    {
        // Without a target the caller's string is cleared, so no old name remains in it.
        name.assign(u"");
        return false;
    }
    TargetPath converted(*this, path);
    return converted && target->getVolumeName(converted.get(), name);
}

bool FVFileSystem::removeFolder(FPath* path, bool recursive)
{
    if (!canWrite()) return false;
    TargetPath converted(*this, path);
    return converted && target->removeFolder(converted.get(), recursive);
}

bool FVFileSystem::getDates(FPath* path, CmTime& modified, CmTime& created)
{
    TargetPath converted(*this, path);
    return converted && target->getDates(converted.get(), modified, created);
}

int64 FVFileSystem::getSize(FPath* path)
{
    TargetPath converted(*this, path);
    // 0 also stands for a path that could not be converted, so it does not prove that an empty
    // file exists.
    return converted ? target->getSize(converted.get()) : 0;
}

int64 FVFileSystem::getStreamSize(FStream* stream)
{
    return target ? target->getStreamSize(stream) : 0;
}

bool FVFileSystem::makeLegalName(String& name, char16 replacement, bool trim)
{
    return target && target->makeLegalName(name, replacement, trim);
}

FFileIterator* FVFileSystem::createIterator(FPath* folder, bool resolveAliases, bool)
{
    if (!target || !exists(folder)) return nullptr;
    TargetPath converted(*this, folder);
    if (!converted) return nullptr;
    // The caller's third argument is ignored and the target gets false.
    FFileIterator* inner = target->createIterator(converted.get(), resolveAliases, false);
    // The new iterator takes over inner and keeps its own reference to the converted folder, so
    // converted may release its reference when the scope ends.
    return inner ? new FVFileIterator(*this, inner, converted.get()) : nullptr;
}

} // namespace Quelmarsh
