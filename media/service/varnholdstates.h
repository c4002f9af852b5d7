#pragma once

#include "media/service/state.h"

#include <atomic>

namespace Quelmarsh::QmMedia
{

// The phases of the media service. Only the machine holds them; callers talk to the
// machine alone. Every phase before Terminating counts bulk imports, because an import
// queued early may end while the factory set-up waits for it: counting only inside
// FactorySetup would leave more imports done than triggered, and the set-up would
// never finish.
class ImportCountingState : public State
{
public:
    void onBulkImportTriggered() override;
    void onBulkImportDone() override;
};

// From the machine's creation until the facade is made.
class StateNull final : public ImportCountingState
{
public:
    void onCreateDone() override;
    void onMediaCmdInit() override;
    const char8* getName() override { return "StateNull"; }
};

// A stand-alone command's service: attributes may be read and described, no more.
class MediaCmdCreated final : public ImportCountingState
{
public:
    bool isAlive() override { return true; }
    bool canReadAttributes() override { return true; }
    bool canLookupAttributeRecord() override { return true; }
    bool canGetGroupName() override { return true; }
    bool canGetAttributeGroup() override { return true; }
    bool canDefineGroup() override { return true; }
    bool canGroupTag() override { return true; }
    bool canMakeUserAttribute() override { return true; }
    bool canAddUserAttributeToList() override { return true; }
    const char8* getName() override { return "MediaCmdCreated"; }
};

// The facade exists; the host hands configuration, host classes and media registry.
class StateInitialized final : public ImportCountingState
{
public:
    void onSetupDone() override;
    bool isAlive() override { return true; }
    const char8* getName() override { return "StateInitialized"; }
};

// What the three running phases share: attributes and host services are open, and
// termination may start.
class PostInitializeBase : public ImportCountingState
{
public:
    void onTerminationStarted() override;
    bool isAlive() override { return true; }
    bool canReadAttributes() override { return true; }
    bool canWriteAttributes() override { return true; }
    bool canLookupAttributeRecord() override { return true; }
    bool canGetGroupName() override { return true; }
    bool canGetAttributeGroup() override { return true; }
    bool canDefineGroup() override { return true; }
    bool canGroupTag() override { return true; }
    bool canMakeUserAttribute() override { return true; }
    bool canAddUserAttributeToList() override { return true; }
    bool isPostInitialized() override { return true; }
    bool canUseHostServices() override { return true; }
    bool canNotifyGroupChanges() override { return true; }
    const char8* getName() override { return "PostInitializeBase"; }
};

// The media base, scan states and file-system cache are being made; each is
// available once its own event came.
class BackendSetup final : public PostInitializeBase
{
public:
    void onMediaBaseInitialized() override { mediaBase.store(true, std::memory_order_relaxed); }
    void onScanStatesInitialized() override { scanStates.store(true, std::memory_order_relaxed); }
    void onFileSystemCacheInitialized() override { fileSystemCache.store(true, std::memory_order_relaxed); }
    bool isMediaBaseAvailable() override { return mediaBase.load(std::memory_order_relaxed); }
    bool isScanStatesAvailable() override { return scanStates.load(std::memory_order_relaxed); }
    bool isFileSystemCacheAvailable() override { return fileSystemCache.load(std::memory_order_relaxed); }
    void onBackendSetupDone() override;
    const char8* getName() override { return "BackendSetup"; }

private:
    std::atomic<bool> mediaBase{false};
    std::atomic<bool> scanStates{false};
    std::atomic<bool> fileSystemCache{false};
};

// The two phases in which the whole service runs.
class ActiveState : public PostInitializeBase
{
public:
    bool canGetUserAttribute() override { return true; }
    bool canParseUserAttributeId() override { return true; }
    bool canAddUserAttributeToDatabase() override { return true; }
    bool isMediaBaseAvailable() override { return true; }
    bool isScanStatesAvailable() override { return true; }
    bool isFileSystemCacheAvailable() override { return true; }
    bool isActive() override { return true; }
};

// Factory content is set up, imported, scanned and patched; tryNext moves on once all
// that was started has finished.
class FactorySetup final : public ActiveState
{
public:
    void tryNext() override;
    void onContentSetupDone() override;
    void onClientProceedTriggered() override;
    void onClientProceedDone() override;
    void onClientContentInitStart() override;
    void onClientContentInitEnd() override;
    void onFactoryScanTriggered() override;
    void onFactoryScanDone() override;
    void onPatcherTriggered() override;
    void onPatcherDone() override;
    void onPostPatcherTasksTriggered() override;
    void onPostPatcherTasksDone() override;
    bool isBulkImportDone() override;
    bool isClientContentInitDone() override;
    bool isReadyForPatchers() override;
    bool isReadyForPostPatcherTasks() override;
    const char8* getName() override { return "FactorySetup"; }
};

// Normal running; a later content set-up goes back through FactorySetup.
class UserRuntime final : public ActiveState
{
public:
    void onRuntimeSetup() override;
    void onClientContentInitStart() override;
    bool isFactorySetupCompleted() override;
    bool isFactorySetupDone() override { return true; }
    const char8* getName() override { return "UserRuntime"; }
};

// The end: no event has an effect and there is no way out.
class Terminating final : public State
{
public:
    bool isFactorySetupCompleted() override;
    bool isTerminating() override { return true; }
    const char8* getName() override { return "Terminating"; }
};

} // namespace Quelmarsh::QmMedia
