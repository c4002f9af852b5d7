#pragma once

#include "core/ireference.h"

namespace Quelmarsh
{
class CmArray;
class FFileSystem;
class FPath;
class FStream;
class String;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

class IFileSysMonitor;

// The file-system services the media layer needs, behind one process-wide object.
// Not reference counted: the one implementation lives as long as the process.
class IMediaFileSystem
{
public:
    // A folder listing, as the framework's folder iterator: next answers the current
    // item and steps on, null at the end. Items belong to the listing.
    class Iterator : public Core::IVirtualReference
    {
    public:
        virtual FPath* current() = 0;
        virtual FPath* next() = 0;
    };

    // Flags of createIterator.
    enum IteratorFlags : int32
    {
        kResolveAliases = 0x1,
        kShowInvisible = 0x100,
    };

    virtual bool isAvailable() = 0;
    // One reference for the caller.
    virtual Iterator* createIterator(FPath* folder, int32 flags) = 0;
    // Waits at most timeoutMs for the volume's name (a negative time: as long as it
    // takes, on the calling thread). On false the name is left as it was.
    virtual bool getVolumeName(FPath* path, String& name, int32 timeoutMs) = 0;
    // The roots of the volumes of the kinds, one reference each, taken by the list.
    virtual CmArray* getVolumes(uint32 kindMask) = 0;
    virtual int32 getVolumeKind(FPath* path) = 0;
    virtual bool getVolumeKindName(int32 kind, String& name) = 0;
    virtual bool isHidden(FPath* path) = 0;
    virtual bool exists(FPath* path) = 0;
    virtual bool createFolder(FPath* path) = 0;
    virtual bool folderExists(FPath* path) = 0;
    // The media service's observer; null while no media service runs in the process.
    virtual IFileSysMonitor* getFileSysObserver() = 0;
    virtual FStream* openWriteStream(FPath* path, int32 mode) = 0;
    virtual FStream* openReadStream(FPath* path, int32 mode) = 0;
    virtual bool closeStream(FStream* stream) = 0;
    // The file system of the archive that holds the path, opened when needed, with a
    // reference for the caller; null outside archives.
    virtual FFileSystem* resolveArchivePath(FPath* path) = 0;
    virtual void closeRemovableArchives() = 0;

protected:
    ~IMediaFileSystem() = default;
};

} // namespace Quelmarsh::QmMedia
