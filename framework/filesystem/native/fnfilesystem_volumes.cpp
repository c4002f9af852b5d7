// The operations of the native file system on mounted volumes, and their notices.
#include "cm/cmcontainer.h"
#include "cm/cmlinkedlist.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/mountobserver.h"
#include "framework/filesystem/native/nativeargument.h"
#include "framework/filesystem/native/platform/volumes.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/attributeslot.h"
#include "framework/services/fmessage.h"
#include "framework/services/fmessenger.h"
#include "framework/services/translatedstring.h"

#include <cstring>
#include <vector>

namespace Quelmarsh
{

namespace
{

// Reported as free space when the volume query fails, so a caller reading only that number sees
// 2147483647 and not a full disk.
constexpr uint64 kUnknownFreeSpace = 0x7FFFFFFF;

const TranslatedString kHarddiskName{u"Harddisk"};
const TranslatedString kRemovableName{u"Removable Drive"};
const TranslatedString kCompactDiscName{u"Compact Disc"};
const TranslatedString kNetworkName{u"Network Drive"};

// Kinds are tested as bits, so one mask can ask for several. The hidden-only mask is compared as a
// whole and matches no other kind.
bool inMask(int32 kind, uint32 mask)
{
    if (mask == FNFileSystem::kHiddenVolumesOnly) return kind == NativeVolumes::kHidden;
    return (static_cast<uint32>(kind) & mask) != 0;
}

// Text that is not valid UTF-8 is read in the default code page instead, so a volume with such a
// name still gets one.
String wideOf(const std::string& text)
{
    String result;
    if (!result.fromUTF8(text.c_str())) result = String(text.c_str(), kCP_Default, -1, true);
    result.toWideString();
    return result;
}

// Gives no value for a path without native text. The root and name queries pass true for
// parentWhenMissing; the kind, format and disk id queries pass false.
std::optional<NativeVolumes::Volume> volumeOf(FPath* path, bool parentWhenMissing)
{
    NativeArgument native(path);
    const std::string text = native.text();
    if (text.empty()) return std::nullopt;
    return NativeVolumes::volumeHolding(text, parentWhenMissing);
}

} // namespace

bool FNFileSystem::addVolumeListener(CmObject* listener)
{
    if (!listener) return false;
    std::lock_guard guard(volumeLock);
    // The observer is made with the first listener, under the lock so that two threads cannot make
    // two. Removing listeners does not take it down.
    if (!observer) observer = MountObserver::create();
    return volumeListeners->addLast(listener);
}

bool FNFileSystem::removeVolumeListener(CmObject* listener)
{
    if (!listener) return false;
    std::lock_guard guard(volumeLock);
    return volumeListeners->unlink(listener);
}

MountObserver* FNFileSystem::mountObserver() const
{
    // addVolumeListener may be setting the pointer on another thread, so reading it needs the lock
    // too.
    std::lock_guard guard(volumeLock);
    return observer;
}

void FNFileSystem::collectVolumes(CmContainer* list, uint32 mask)
{
    if (!list) return;
    // The hidden-only value must be ruled out before the archive bit is tested, as it is not a
    // combination of kinds. Archive roots come ahead of mounted volumes in the list.
    if (mask != kHiddenVolumesOnly && (mask & NativeVolumes::kArchive))
        FArchiveManager::instance()->listRoots(list);
    for (const NativeVolumes::Volume& volume : NativeVolumes::mountedVolumes())
        if (inMask(volume.kind, mask)) list->add(FNPath::newFolderFromUtf8(volume.mountPoint));
}

int32 FNFileSystem::getVolumeKind(FPath* path)
{
    if (FArchiveManager::isArchivePath(path)) return NativeVolumes::kArchive;
    const auto volume = volumeOf(path, false);
    // A path whose volume is not found counts as hidden.
    return volume ? volume->kind : NativeVolumes::kHidden;
}

// The text belongs to the static translated strings, so the caller must not free it. Kinds without
// a name here, archives among them, give null.
const char16* FNFileSystem::getVolumeKindName(int32 kind)
{
    switch (kind)
    {
    case NativeVolumes::kHarddisk:
        return kHarddiskName.get();
    case NativeVolumes::kRemovable:
        return kRemovableName.get();
    case NativeVolumes::kCompactDisc:
        return kCompactDiscName.get();
    case NativeVolumes::kNetwork:
        return kNetworkName.get();
    default:
        return nullptr;
    }
}

FNPath* FNFileSystem::getVolumeRoot(FPath* path)
{
    const auto volume = volumeOf(path, true);
    return volume ? FNPath::newFolderFromUtf8(volume->mountPoint) : nullptr;
}

// Either pointer may be null. Archives report 0 free and 0 total with success. A path that is not
// native gives false and leaves freeBytes untouched, while a failed query gives false with the
// placeholder in freeBytes; the total is 0 in both cases.
bool FNFileSystem::getVolumeSpace(FPath* path, uint64* freeBytes, uint64* totalBytes)
{
    if (totalBytes) *totalBytes = 0;
    if (FArchiveManager::isArchivePath(path))
    {
        if (freeBytes) *freeBytes = 0;
        return true;
    }
    NativeArgument native(path);
    if (!native) return false;
    uint64 free = 0;
    uint64 total = 0;
    if (!NativeVolumes::volumeSpace(native.text(), free, total))
    {
        if (freeBytes) *freeBytes = kUnknownFreeSpace;
        return false;
    }
    if (freeBytes) *freeBytes = free;
    if (totalBytes) *totalBytes = total;
    return true;
}

// For an archive the name comes from its root. When no volume is found, name keeps its old text.
bool FNFileSystem::getVolumeName(FPath* path, String& name)
{
    if (FArchiveManager::isArchivePath(path)) return FArchiveManager::archiveRoot(path, name);
    const auto volume = volumeOf(path, true);
    if (!volume) return false;
    name = wideOf(volume->name);
    return true;
}

uint32 FNFileSystem::getVolumeFormat(FPath* path)
{
    const auto volume = volumeOf(path, false);
    return volume ? volume->format : 0;
}

tresult FNFileSystem::getVolumeFormatFor(FUnknown* path, uint32* format)
{
    // Only a native path object is accepted. A volume that is not found is no error here: the
    // format is then 0 and the result kResultOk.
    FNPath* native = castToObject<FNPath>(path);
    if (!native || !format) return kInvalidArgument;
    *format = getVolumeFormat(native);
    return kResultOk;
}

bool FNFileSystem::hasFileSizeLimit(FPath* path)
{
    NativeArgument native(path);
    const std::string text = native.text();
    return !text.empty() && NativeVolumes::hasFileSizeLimit(text);
}

bool FNFileSystem::getDiskId(FPath* path, String& id)
{
    const auto volume = volumeOf(path, false);
    if (!volume || volume->device.empty()) return false;
    id = wideOf(volume->device);
    return true;
}

// Reads the volume's disk field where getDiskId reads device. Either can be empty, which gives
// false and leaves id unchanged.
bool FNFileSystem::getWholeDiskId(FPath* path, String& id)
{
    const auto volume = volumeOf(path, false);
    if (!volume || volume->disk.empty()) return false;
    id = wideOf(volume->disk);
    return true;
}

// Takes over the caller's reference to rootPath whatever the outcome: an unknown name releases it
// here, otherwise the message adopts it.
bool FNFileSystem::notifyVolumeChange(const char8* name, FPath* rootPath)
{
    const bool known = name && (std::strcmp(name, "VolMount") == 0 || std::strcmp(name, "VolUnmount") == 0);
    if (!known)
    {
        if (rootPath) rootPath->release();
        return false;
    }
    auto* message = new FMessage(name);
    if (rootPath) message->setObject("kRootPath", rootPath, AttributeSlot::kAdopt);
    std::vector<CmObject*> listeners;
    {
        // The list is copied under the lock and the posting done after it is freed, so adding or
        // removing listeners does not wait for the messenger.
        std::lock_guard guard(volumeLock);
        for (const CmLinkedList::Node* node = volumeListeners->getHead(); node; node = node->next)
            listeners.push_back(node->element);
    }
    for (CmObject* listener : listeners)
    {
        // Each listener gets its own clone, and the original is released after the loop. Without a
        // messenger nothing is posted, yet the answer is still true.
        if (gMessenger) gMessenger->post(static_cast<FUnknown*>(listener), message->clone(), false, 0);
    }
    message->release();
    return true;
}

} // namespace Quelmarsh
