/*
 * Carries out the framework's file operations on the native file system through POSIX calls, and
 * passes reads, queries and copies that lead into an archive on to that archive's own file system.
 * A path is first turned into a native one by NativeArgument, and an empty native text counts as
 * failure before any system call is made. Path objects also carry results: folderExists,
 * determineKind, rename and resolveLink write what they learn or change back into the native path.
 * One object, made at program start, serves callers through instance() and the three interface
 * records.
 */
#include "framework/filesystem/native/fnfilesystem.h"

#include "cm/cmdate.h"
#include "cm/cmlinkedlist.h"
#include "cm/cmtime.h"
#include "framework/filesystem/archives/archivetarget.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/native/fileerrors.h"
#include "framework/filesystem/native/mountobserver.h"
#include "framework/filesystem/native/nativeargument.h"
#include "framework/filesystem/native/platform/nativefiles.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/furl.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/streams/ffilestream.h"
#include "system/fs/filesystembase.h"
#include "system/fs/fsaccess.h"
#include "system/info/workspace.h"
#include "system/platform/fs_trash.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quelmarsh
{

namespace
{

// Set by the constructor and cleared by the destructor, so it is null before the process-wide
// object is built and after it is gone.
FNFileSystem* theInstance = nullptr;

// Archives are opened for reading only, whatever was asked.
constexpr int32 kArchiveReadMode = 5;

// Answers null when no file system object exists, so a request outside its lifetime fails instead
// of reaching a dead object.
FUnknown* createInterface()
{
    FNFileSystem* system = FNFileSystem::instance();
    return system ? system->asInterface() : nullptr;
}

// The three records share one creating function, so whichever interface is asked for, the answer
// is the existing object and not a new one.
MetaClass fileSystemRecord("IFileSystem", &createInterface, &IFileSystem::iid);
MetaClass fileSystem2Record("IFileSystem2", &createInterface, &IFileSystem2::iid);
MetaClass fileSystem3Record("IFileSystem3", &createInterface, &IFileSystem3::iid);

// Follows links: for a link the answer describes its target, and a link whose target is missing
// gives false.
bool statusOf(const std::string& text, struct stat& status)
{
    return !text.empty() && ::stat(text.c_str(), &status) == 0;
}

// Describes the link itself, so a link with a missing target still gives true. Use this one where
// the question is whether a name is taken.
bool linkStatusOf(const std::string& text, struct stat& status)
{
    return !text.empty() && ::lstat(text.c_str(), &status) == 0;
}

// std::tm counts months from 0 and years from 1900, hence the corrections: tm_mon 0 with tm_year
// 124 becomes month 1 of 2024. localtime_r fills the local structure, so threads do not share a
// result buffer.
CmTime localTimeOf(std::time_t seconds)
{
    std::tm local = {};
    localtime_r(&seconds, &local);
    return CmTime(CmDate(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900), local.tm_hour, local.tm_min,
                  local.tm_sec);
}

} // namespace

// Needs both signs: a name ending in .bundle or .app in any letter case, and a folder named
// Contents inside. "Tool.APP" with Contents is a package; without it, it stays a plain folder. The
// name is tested first, which spares other folders the status call.
bool FNFileSystem::isPackageFolder(const std::string& text, const FPath& path)
{
    const ConstString name(PathUnits::of(path.getName()));
    if (!name.endsWith(ConstString(u".bundle"), ConstString::kCaseInsensitive) &&
        !name.endsWith(ConstString(u".app"), ConstString::kCaseInsensitive))
        return false;
    struct stat status = {};
    return statusOf(text + "/Contents", status) && S_ISDIR(status.st_mode);
}

namespace
{

// Converts a copy, so the caller's string keeps its form. An empty or unconvertible name gives an
// empty result, which trashedItemPath takes as no path.
std::string utf8Of(const String& text)
{
    String converted(text);
    if (converted.isEmpty() || !converted.toMultiByte(kCP_Utf8)) return {};
    return converted.text8();
}

// Where the trash keeps an item of that name; empty without a trash.
std::string trashedItemPath(const String& name)
{
    const Core::String trash = FS::Platform::homeTrashDirectory();
    const std::string name8 = utf8Of(name);
    if (trash.empty() || name8.empty()) return {};
    return trash + "/files/" + name8;
}

// The name with " H-M-S" of the local time of day before its extension.
String timeStampedName(const String& name)
{
    int hour = 0;
    int minute = 0;
    int second = 0;
    NativeFiles::nativeCalls().localTimeOfDay(hour, minute, second);
    String suffix;
    suffix.printf(" %d-%d-%d", hour, minute, second);
    suffix.toWideString();
    String result(name);
    // The last dot counts: at 9:05:07 "a.tar.gz" becomes "a.tar 9-5-7.gz" and "notes" becomes
    // "notes 9-5-7". The numbers are not padded with zeros.
    const int32 dot = result.findPrev(-1, u'.');
    if (dot < 0)
        result.append(suffix);
    else
        result.insertAt(dot, suffix);
    return result;
}

} // namespace

namespace
{

// Made while the program starts, before anything can ask for it; gone at exit.
FNFileSystem processWideInstance;

} // namespace

FNFileSystem::FNFileSystem() : volumeListeners(new CmLinkedList)
{
    theInstance = this;
}

FNFileSystem::~FNFileSystem()
{
    // The archive manager goes first, while instance() still answers this object. The observer and
    // the listener list follow under volumeLock, which is not held during the manager's release.
    FArchiveManager::releaseInstance();
    // Another object built later has taken the pointer over; destroying this one must not clear
    // that.
    if (theInstance == this) theInstance = nullptr;
    std::lock_guard guard(volumeLock);
    if (observer) observer->release();
    observer = nullptr;
    volumeListeners->removeAll();
    volumeListeners->release();
}

FNFileSystem* FNFileSystem::instance()
{
    return theInstance;
}

// All three ids get the same IFileSystem3 pointer, so that interface has to keep extending the two
// older ones. The cast comes before the store because a void pointer cannot adjust the address
// later.
tresult FNFileSystem::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IFileSystem::iid || interfaceId == IFileSystem2::iid ||
        interfaceId == IFileSystem3::iid)
    {
        *object = static_cast<IFileSystem3*>(&face);
        return kResultOk;
    }
    return FFileSystem::queryInterface(interfaceId, object);
}

// Streams

FStream* FNFileSystem::openStream(FPath* path, int32 mode, int32* error, bool forWriting)
{
    NativeArgument native(path);
    if (!native) return nullptr;
    // Writing creates the missing folders first, and with kOpenOwnerOnly those new folders are
    // private too. Reading refuses a path of folder kind. Neither refusal touches *error, so a
    // caller who reads it should set it beforehand.
    if (forWriting ? !makeFolders(native, (mode & NativeFiles::kOpenOwnerOnly) != 0) : native->isFolder())
        return nullptr;
    const std::string text = native->nativeText();
    if (text.empty())
    {
        if (error) *error = ENAMETOOLONG;
        return nullptr;
    }
    const NativeFiles::OpenedFile opened = forWriting ? NativeFiles::openForWriting(text.c_str(), mode)
                                                      : NativeFiles::openForReading(text.c_str(), mode);
    // An opening succeeds with either a FILE or a bare descriptor; it has failed only when both
    // are absent.
    if (!opened.file && opened.descriptor < 0)
    {
        if (error) *error = opened.error;
        return nullptr;
    }
    const FFileStream::OpenFile handle{opened.file, opened.descriptor, opened.blockSize};
    return new FFileStream(mode, handle, native, native->storedFileType());
}

FStream* FNFileSystem::openWriteStream(FPath* path, int32 mode, int32* error)
{
    return openStream(path, mode, error, true);
}

FStream* FNFileSystem::openReadStream(FPath* path, int32 mode, int32* error)
{
    // Archive members are tried before anything native. They cannot be opened in descriptor mode,
    // and the caller's mode is replaced by the read mode for archives.
    if (ArchiveTarget archive(path); archive.isArchive())
    {
        if ((mode & NativeFiles::kOpenDescriptor) || !archive.isResolved()) return nullptr;
        return archive.fileSystem()->openReadStream(archive.innerPath(), kArchiveReadMode, error);
    }
    // The URL route needs the mode bit and a path that NativeArgument cannot turn into a native
    // one; a URL that does name a native file goes through openStream below.
    if ((mode & NativeFiles::kOpenUrl) && path && !NativeArgument(path) &&
        path->isTypeOf(FUrl::getFClassID(), true))
        return openUrlStream(static_cast<FUrl*>(path));
    return openStream(path, mode, error, false);
}

FStream* FNFileSystem::openUrlStream(FUrl* url)
{
    if (!url || !url->getHandler()) return nullptr;
    FUrlHandler* handler = url->handlerOf();
    FStream* stream = handler->open() ? handler->getStream() : nullptr;
    // The stream is obtained from the handler, so the caller gets a reference of its own, the one
    // closeStream later releases.
    if (stream) stream->addRef();
    return stream;
}

bool FNFileSystem::closeStream(FStream* stream)
{
    if (!stream) return false;
    // The file is closed explicitly before the release, so it is closed even if someone else still
    // holds a reference to the stream. Streams of other classes are only released.
    if (auto* file = dynamic_cast<FFileStream*>(stream)) file->close();
    stream->release();
    return true;
}

int64 FNFileSystem::getStreamSize(FStream* stream)
{
    auto* file = dynamic_cast<FFileStream*>(stream);
    if (!file) return 0;
    // A file stream holds either a FILE or a descriptor; both lead to the same fstat. Streams of
    // other classes, such as those from archives, answer 0.
    const int descriptor = file->getFile() ? ::fileno(file->getFile()) : file->getDescriptor();
    struct stat status = {};
    return descriptor >= 0 && ::fstat(descriptor, &status) == 0 ? status.st_size : 0;
}

// Items

bool FNFileSystem::removeFile(FPath* path)
{
    const std::string text = NativeArgument(path).text();
    return !text.empty() && NativeFiles::nativeCalls().unlink(text.c_str()) == 0;
}

// Inside an archive only an inner path of file kind can exist here; folders there are asked for
// with folderExists. On the native side a folder counts as well, and a link counts only when its
// target is there.
bool FNFileSystem::exists(FPath* path)
{
    if (ArchiveTarget archive(path); archive.isArchive())
        return archive.isResolved() && archive.innerPath()->isFile() &&
               archive.fileSystem()->exists(archive.innerPath());
    // The status, not an opening: a file this process may not read exists all the same.
    struct stat status = {};
    return statusOf(NativeArgument(path).text(), status);
}

bool FNFileSystem::folderExists(FPath* path)
{
    if (ArchiveTarget archive(path); archive.isArchive())
        return archive.isResolved() && archive.innerPath()->isFolder() &&
               archive.fileSystem()->exists(archive.innerPath());
    NativeArgument native(path);
    struct stat status = {};
    if (!native || !statusOf(native->nativeText(), status) || !S_ISDIR(status.st_mode)) return false;
    // A positive answer also changes the kind of the path asked about. copyFile therefore asks
    // with copies of its paths.
    native->setKind(kPathFolder);
    return true;
}

bool FNFileSystem::rename(FPath* path, const char16* newName)
{
    NativeArgument native(path);
    if (!native || !newName) return false;
    const std::string from = native->nativeText();
    // A copy, because setName replaces the name in place. The new name must be set to build the
    // target text, and the old one is put back on failure so that the path still names the item on
    // disk.
    const String oldName(native->getName());
    native->setName(newName);
    const std::string to = native->nativeText();
    if (!from.empty() && !to.empty() && ::rename(from.c_str(), to.c_str()) == 0) return true;
    native->setName(PathUnits::of(oldName));
    return false;
}

bool FNFileSystem::move(FPath* source, FPath* target, bool updateSource)
{
    NativeArgument from(source);
    NativeArgument to(target);
    // The system's rename silently replaces an existing file, so a taken target is refused
    // beforehand.
    if (!from || !to || exists(to) || !exists(from)) return false;
    const std::string fromText = from->nativeText();
    const std::string toText = to->nativeText();
    if (::rename(fromText.c_str(), toText.c_str()) != 0)
    {
        // EXDEV means that the two places lie on different file systems, where rename cannot work;
        // the item is then copied and the source removed. Any other error ends the move.
        if (errno != EXDEV) return false;
        FPath* copied = copyFile(from, to);
        if (!copied) return false;
        // copyFile hands its caller a reference to the result, which is not needed here.
        copied->release();
        removeFile(from);
    }
    if (updateSource) from->setNativeText(toText.c_str());
    return true;
}

// Answers the path written to, with one reference for the caller, or null. The flags parameter is
// unnamed and 0 is passed on in its place.
FPath* FNFileSystem::copyFile(FPath* source, FPath* target, ProgressHook* progress, int32, bool overwrite)
{
    ArchiveTarget sourceArchive(source);
    ArchiveTarget targetArchive(target);
    if (sourceArchive.isArchive() || targetArchive.isArchive())
    {
        if ((sourceArchive.isArchive() && !sourceArchive.isResolved()) ||
            (targetArchive.isArchive() && !targetArchive.isResolved()))
            return nullptr;
        // The side that is not in an archive stays with this file system and keeps its own path,
        // so one call covers copying in, out and between archives.
        FFileSystem* fromSystem = sourceArchive.isArchive() ? sourceArchive.fileSystem() : this;
        FPath* from = sourceArchive.isArchive() ? sourceArchive.innerPath() : source;
        FFileSystem* toSystem = targetArchive.isArchive() ? targetArchive.fileSystem() : this;
        FPath* to = targetArchive.isArchive() ? targetArchive.innerPath() : target;
        if (!copyFileBetween(fromSystem, from, toSystem, to, progress, overwrite, 0)) return nullptr;
        // copyFileBetween adds no reference to its answer, so the caller's is added here. The
        // answer is the full archive path, not the inner one.
        target->addRef();
        return target;
    }
    NativeArgument from(source);
    NativeArgument to(target);
    if (!from || !to || from->isFolder()) return nullptr;
    {
        // The kind stored in the path may not match the disk, so a source that really is a folder
        // is refused here too.
        FNPath probe(*from);
        if (folderExists(&probe)) return nullptr;
    }
    FNPath* destination = nullptr;
    FNPath folderProbe(*to);
    // A target that is an existing folder receives the file under its own name: /a/x.txt copied to
    // /b becomes /b/x.txt. A target of folder kind that does not exist is refused, not created.
    if (folderExists(&folderProbe))
        destination = FNPath::childOf(PathUnits::of(from->getName()), folderProbe, kPathFile);
    else if (to->isFolder())
        return nullptr;
    else
    {
        destination = to;
        // childOf gives a new object with a reference to give up, so the other branch adds one
        // too. From here both cases are alike: release on failure, hand over on success.
        destination->addRef();
    }
    FPath* copied = copyFileBetween(this, from, this, destination, progress, overwrite, 0);
    if (!copied)
    {
        destination->release();
        return nullptr;
    }
    return destination;
}

bool FNFileSystem::moveToTrash(FPath* path)
{
    NativeArgument native(path);
    if (!native) return false;
    FS::FilesystemBase* platform = FS::resolveDefault();
    if (!platform) return false;
    std::string text = native->nativeText();
    if (text.empty()) return false;

    const std::string trashed = trashedItemPath(native->getName());
    struct stat status = {};
    // When the trash already keeps an item of this name, the item is renamed in its own folder
    // first and then trashed under the stamped name. The link status is used so that a dangling
    // link in the trash also counts as a taken name.
    if (!trashed.empty() && linkStatusOf(trashed, status))
    {
        FNPath renamed(*native);
        renamed.setName(PathUnits::of(timeStampedName(native->getName())));
        const std::string newText = renamed.nativeText();
        if (newText.empty() || ::rename(text.c_str(), newText.c_str()) != 0) return false;
        text = newText;
    }
    return platform->moveToTrash(Core::Path(text)).ok();
}

bool FNFileSystem::changeFileType(FPath* path, const FFileType& type)
{
    NativeArgument native(path);
    if (!native) return false;
    // Applying the type changes the extension in the path itself, so the copy keeps the old name
    // as the source of the rename.
    FNPath before(*native);
    native->setFileType(type);
    native->applyTypeExtension(true);
    const std::string from = before.nativeText();
    const std::string to = native->nativeText();
    return !from.empty() && !to.empty() && ::rename(from.c_str(), to.c_str()) == 0;
}

// Folders

bool FNFileSystem::createFolder(FPath* path)
{
    return makeFolders(path, false);
}

bool FNFileSystem::createPrivateFolder(FPath* path)
{
    return makeFolders(path, true);
}

// Works upwards until it meets a folder that exists, then creates downwards. With only /a present,
// /a/b/c finds c and b missing, stops at a, makes b and then c. Folders already there keep their
// permissions.
bool FNFileSystem::makeFolders(FPath* path, bool ownerOnly)
{
    NativeArgument native(path);
    if (!native || native->getFolder().isEmpty()) return false;
    // For a file path the folders meant are those that hold it; the file's own name must not
    // become a folder.
    if (native->isFile())
    {
        FNPath parent(*native);
        parent.removeLastName();
        return makeFolders(&parent, ownerOnly);
    }
    if (folderExists(native)) return true;
    // A root that does not exist cannot be created; this ends the recursion.
    if (native->isRoot()) return false;
    FNPath parent(*native);
    if (!parent.removeLastName() || !makeFolders(&parent, ownerOnly)) return false;
    const std::string text = native->nativeText();
    if (text.empty()) return false;
    // Another process may create the folder between the check and mkdir, so EEXIST is a success if
    // a folder is there now, but not if a file took the name. The process's umask narrows 0777
    // further.
    if (::mkdir(text.c_str(), ownerOnly ? 0700 : 0777) != 0 && !(errno == EEXIST && folderExists(native)))
        return false;
    native->setKind(kPathFolder);
    return true;
}

bool FNFileSystem::setCurrentFolder(FPath* path)
{
    const std::string text = NativeArgument(path).text();
    return !text.empty() && ::chdir(text.c_str()) == 0;
}

// Item information

bool FNFileSystem::getDates(FPath* path, CmTime& modified, CmTime& created)
{
    if (ArchiveTarget archive(path); archive.isArchive())
        return archive.isResolved() && archive.fileSystem()->getDates(archive.innerPath(), modified, created);
    const std::string text = NativeArgument(path).text();
    // statx is used because plain stat has no creation time. Not every file system records one;
    // the mask tells whether it was filled in, and without it the modification time stands for
    // both.
    struct statx status = {};
    if (text.empty() || ::statx(AT_FDCWD, text.c_str(), 0, STATX_MTIME | STATX_BTIME, &status) != 0)
        return false;
    modified = localTimeOf(static_cast<std::time_t>(status.stx_mtime.tv_sec));
    const bool hasBirth = (status.stx_mask & STATX_BTIME) != 0;
    created =
        localTimeOf(static_cast<std::time_t>(hasBirth ? status.stx_btime.tv_sec : status.stx_mtime.tv_sec));
    return true;
}

int64 FNFileSystem::getSize(FPath* path)
{
    if (ArchiveTarget archive(path); archive.isArchive())
        return archive.isResolved() ? archive.fileSystem()->getSize(archive.innerPath()) : 0;
    struct stat status = {};
    return statusOf(NativeArgument(path).text(), status) ? status.st_size : 0;
}

bool FNFileSystem::isWritable(FPath* path)
{
    if (FArchiveManager::isArchivePath(path)) return false;
    struct stat status = {};
    if (!statusOf(NativeArgument(path).text(), status)) return false;
    // One matching class is enough. Mode 0644 is writable for its owner through S_IWUSR; for
    // another user neither the group bit nor the bit for others is set, so the answer is false.
    return (status.st_mode & S_IWOTH) || ((status.st_mode & S_IWGRP) && ::getegid() == status.st_gid) ||
           ((status.st_mode & S_IWUSR) && ::geteuid() == status.st_uid);
}

bool FNFileSystem::setWritable(FPath* path, bool writable)
{
    const std::string text = NativeArgument(path).text();
    struct stat status = {};
    if (!statusOf(text, status)) return false;
    // Keeps the permission and special bits and drops the file type. Only the owner's write bit
    // changes: 0444 becomes 0644 when made writable, and 0644 becomes 0444 when not.
    mode_t mode = status.st_mode & 07777;
    mode = writable ? (mode | S_IWUSR) : (mode & ~S_IWUSR);
    return ::chmod(text.c_str(), mode) == 0;
}

bool FNFileSystem::getItemInfo(FPath* path, CmTime& modified, CmTime& created, bool& writable, int64& size)
{
    if (ArchiveTarget archive(path); archive.isArchive())
    {
        writable = false;
        // With an unresolved archive path only writable is set; size and both dates keep the
        // caller's values, so they should be initialised.
        if (!archive.isResolved()) return true;
        size = archive.fileSystem()->getSize(archive.innerPath());
        return archive.fileSystem()->getDates(archive.innerPath(), modified, created);
    }
    writable = isWritable(path);
    size = getSize(path);
    return getDates(path, modified, created);
}

bool FNFileSystem::isHidden(FPath* path)
{
    // Null, a path marked invisible and a native item that is not there all count as hidden;
    // archive paths that are visible do not. Otherwise a leading dot decides, for a link by the
    // link's own name.
    if (!path || !path->isVisible()) return true;
    if (FArchiveManager::isArchivePath(path)) return false;
    NativeArgument native(path);
    if (!native) return false;
    struct stat status = {};
    if (!linkStatusOf(native->nativeText(), status)) return true;
    return !native->getName().isEmpty() && PathUnits::of(native->getName())[0] == u'.';
}

// Judges by the folder part alone, without looking at the disk: "/home/" is absolute, while
// "docs/", "../docs/" and an empty folder are not. Archive paths count as absolute.
bool FNFileSystem::isAbsolutePath(const FPath* path) const
{
    if (!path) return false;
    if (FArchiveManager::isArchivePath(path)) return true;
    const String& folder = path->getFolder();
    const char16* units = PathUnits::of(folder);
    if (folder.length() >= 3 && units[0] == u'.' && units[1] == u'.') return false;
    return !folder.isEmpty() && units[0] == u'/';
}

bool FNFileSystem::isRootText(const char16* text) const
{
    if (FArchiveManager::isArchiveUrl(text)) return FArchiveManager::isArchiveRootText(String(text));
    return text && text[0] == u'/' && text[1] == 0;
}

bool FNFileSystem::reservedPathQuery(FPath* path)
{
    // The archive manager is asked only for archive paths; other paths answer false without
    // reaching it.
    return FArchiveManager::isArchivePath(path) && FArchiveManager::instance()->answerFor(path);
}

// Links

bool FNFileSystem::isSymbolicLink(FPath* path)
{
    struct stat status = {};
    return linkStatusOf(NativeArgument(path).text(), status) && S_ISLNK(status.st_mode);
}

bool FNFileSystem::readSymbolicLink(FPath* path, std::string& text)
{
    const std::string native = NativeArgument(path).text();
    if (native.empty()) return false;
    char buffer[FNPath::kNativeTextBytes];
    // readlink writes no terminating zero, so the text is taken by the returned length.
    const ssize_t length = ::readlink(native.c_str(), buffer, sizeof buffer - 1);
    if (length < 0) return false;
    text.assign(buffer, static_cast<size_t>(length));
    return true;
}

bool FNFileSystem::createSymbolicLink(FPath* target, FPath* link)
{
    const std::string to = NativeArgument(target).text();
    const std::string at = NativeArgument(link).text();
    return !to.empty() && !at.empty() && ::symlink(to.c_str(), at.c_str()) == 0;
}

// Follows one step of the link and writes the target into the path only if it exists; otherwise
// the path stays as it was. With a link in /a/b, the text "../c" becomes "/a/b/../c".
bool FNFileSystem::resolveLink(FPath* path)
{
    NativeArgument native(path);
    std::string text;
    if (!native || !isSymbolicLink(native) || !readSymbolicLink(native, text)) return false;
    // A relative link text starts in the link's folder.
    if (text.empty() || text[0] != '/')
    {
        FNPath folder(*native);
        folder.removeLastName();
        text = folder.nativeText() + "/" + text;
    }
    FNPath* target = FNPath::newFromUtf8(text);
    const bool found = exists(target);
    if (found)
    {
        determineKind(*target);
        native->assign(*target);
    }
    target->release();
    return found;
}

bool FNFileSystem::determineKind(FNPath& path)
{
    // A kind that is already known is kept without asking the disk, so this does not refresh a
    // stale one.
    if (path.getKind() != FNPath::kUnknownKind) return true;
    const std::string text = path.nativeText();
    struct stat status = {};
    // A link whose target is missing is still a link.
    if (linkStatusOf(text, status) && S_ISLNK(status.st_mode))
    {
        path.setKind(kPathLink);
        return true;
    }
    // Reached when the item is not a link. Devices, pipes and sockets have no kind here, so the
    // path stays unknown and the answer is false.
    if (!statusOf(text, status)) return false;
    if (S_ISDIR(status.st_mode))
        path.setKind(isPackageFolder(text, path) ? kPathPackage : kPathFolder);
    else if (S_ISREG(status.st_mode))
        path.setKind(kPathFile);
    else
        return false;
    return true;
}

// The desktop

bool FNFileSystem::openFile(FPath* path)
{
    const std::string text = NativeArgument(path).text();
    return !text.empty() && System::openFile(text) == System::kWorkspaceOk;
}

bool FNFileSystem::launchApplication(FPath* document, FPath* application)
{
    const std::string program = NativeArgument(application).text();
    if (program.empty()) return false;
    std::vector<std::u16string> arguments;
    // The document is optional: with none, or one whose text is empty, the program starts without
    // arguments.
    if (document)
    {
        String text;
        document->getText(text);
        if (!text.isEmpty()) arguments.emplace_back(PathUnits::of(text));
    }
    return System::launchApplication(program, arguments, 0) == System::kWorkspaceOk;
}

bool FNFileSystem::openUrl(const char16* text)
{
    if (!text) return false;
    String address(text);
    if (!address.toMultiByte(kCP_Utf8)) return false;
    // Text that does not parse as a URI is refused here and never reaches the desktop.
    bool accepted = false;
    const Core::URI uri(address.text8(), &accepted);
    return accepted && System::openURL(uri) == System::kWorkspaceOk;
}

// Errors

int32 FNFileSystem::getErrorCode(int32 error)
{
    return FileErrors::codeFor(error);
}

void FNFileSystem::getErrorText(int32 error, String& text)
{
    FileErrors::appendText(error, text);
}

} // namespace Quelmarsh
