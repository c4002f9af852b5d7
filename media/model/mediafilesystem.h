#pragma once

#include "core/referenceimpl.h"
#include "media/model/imediafilesystem.h"

namespace Quelmarsh
{
class FFileIterator;
}

namespace Quelmarsh::QmMedia
{

// The media layer's listing over one framework folder iterator, which it holds with
// one reference; without one it lists nothing.
class FFileIteratorAdapter : public Core::ReferenceImpl<IMediaFileSystem::Iterator>
{
public:
    FFileIteratorAdapter() = default;
    // Takes over the caller's reference (null: nothing).
    void take(FFileIterator* iterator);
    FFileIterator* getIterator() const { return iterator; }

    FPath* current() override;
    FPath* next() override;

protected:
    ~FFileIteratorAdapter() override;

private:
    FFileIterator* iterator = nullptr;
};

// The process-wide media file system. Every operation forwards to the local file
// system (through NativeFileAccess), the archive manager or the media service; only
// getVolumeName adds logic, bounding the wait for a volume that may hang.
class MediaFileSystem : public IMediaFileSystem
{
public:
    static IMediaFileSystem& instance();

    // The media service's observer, when one runs in the process. The service sets
    // the hook when it starts and clears it (null) when it ends.
    using FileSysObserverHook = IFileSysMonitor* (*)();
    static void setFileSysObserverHook(FileSysObserverHook hook);

    bool isAvailable() override;
    Iterator* createIterator(FPath* folder, int32 flags) override;
    // Only a native path has a volume to name: any other path answers false. A wait
    // that times out leaves the query to finish alone on its thread and drops its answer.
    bool getVolumeName(FPath* path, String& name, int32 timeoutMs) override;
    CmArray* getVolumes(uint32 kindMask) override;
    // 0 for a path that is not native.
    int32 getVolumeKind(FPath* path) override;
    // False for a kind without a name.
    bool getVolumeKindName(int32 kind, String& name) override;
    bool isHidden(FPath* path) override;
    bool exists(FPath* path) override;
    bool createFolder(FPath* path) override;
    // False for a path that is not native.
    bool folderExists(FPath* path) override;
    IFileSysMonitor* getFileSysObserver() override;
    FStream* openWriteStream(FPath* path, int32 mode) override;
    FStream* openReadStream(FPath* path, int32 mode) override;
    bool closeStream(FStream* stream) override;
    FFileSystem* resolveArchivePath(FPath* path) override;
    void closeRemovableArchives() override;

    // The roots of a kind mask split into local volumes (hard disks, kind 16 and
    // archive roots: 0x52) and the others (removable, compact disc, network and any
    // higher bit); each list owns its roots.
    struct VolumeLists
    {
        static constexpr uint32 kLocalKinds = 0x52;

        explicit VolumeLists(uint32 kindMask);
        ~VolumeLists();
        VolumeLists(const VolumeLists&) = delete;
        VolumeLists& operator=(const VolumeLists&) = delete;

        CmArray* localVolumes;
        CmArray* otherVolumes;
    };

private:
    MediaFileSystem() = default;
};

} // namespace Quelmarsh::QmMedia
