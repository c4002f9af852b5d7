/*
 * Moves media rows between the local database and a separate offline database file, and starts
 * content imports. moveToOfflineDatabase copies a path's rows out and then drops them locally;
 * importContent brings them back first and imports afterwards if that is still wanted. In both
 * directions rows are removed from their source only after the copy reported success.
 */
#include "base/fthread.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/contentimport.h"
#include "media/database/mediabase.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr int32 kQueuePollMs = 10;

// The status half of an import's answer.
enum ImportStatus : int32
{
    kNoLocalDatabase = 1,
    kImportQueued = 2,
    kNothingQueued = 3,
    kRestoredOnly = 4,
    kRestoredBonus = 3, // added to kImportQueued or kNothingQueued when rows were restored
};

int64 packImportResult(int32 code, int32 status)
{
    // The code fills the upper 32 bits, the status the lower: code 5 with status 2 gives
    // 0x0000000500000002. Going through uint32 keeps a negative status from spreading its sign
    // into the code half.
    return static_cast<int64>((static_cast<uint64>(static_cast<uint32>(code)) << 32) |
                              static_cast<uint32>(status));
}

void waitUntilWritten(MediaDataBase& database)
{
    while (database.writerQueueCount(true) > 0)
        Base::Thread::sleepMs(kQueuePollMs);
}

} // namespace

IPtr<MediaDataBase> MediaBase::openOfflineDatabase(bool mustExist)
{
    IPtr<FNPath> file = owned(userFolderFile(kOfflineFileName, false));
    if (!file) return nullptr;
    if (mustExist)
    {
        FNFileSystem* files = FNFileSystem::instance();
        if (!files || !files->exists(file)) return nullptr;
    }
    auto offline = owned(new MediaDataBase);
    offline->setLogWriter(logWriter);
    if (!offline->open(file, false)) return nullptr;
    return offline;
}

// False leaves the offline rows alone: no file, no rows below the root, or a failed copy.
bool MediaBase::restoreFromOffline(MediaDataBase* local, FPath* root)
{
    IPtr<MediaDataBase> offline = openOfflineDatabase(true);
    if (!offline || offline->countMedia(root, 0) < 1) return false;
    if (offline->copyMediaTo(root, local, nullptr) != 0) return false;
    offline->removeMedia(root, false);
    // The offline database is let go on return, so its queued removal has to be written first.
    waitUntilWritten(*offline);
    return true;
}

int64 MediaBase::importContent(FPath* root, uint32 codePage, bool force)
{
    IPtr<MediaDataBase> local = localDatabase;
    if (!local) return packImportResult(0, kNoLocalDatabase);
    // A local database made in this run never saw the content go offline.
    const bool restored = root && !local->isNewDatabase() && restoreFromOffline(local, root);
    // Restored rows make an import unnecessary unless it is forced.
    if (restored && !force) return packImportResult(0, kRestoredOnly);

    const int32 code = local->importContent(root, codePage, force);
    int32 status = code == kSuccessImportMediaListInsert || code == kSuccessImportInsertSQL ? kImportQueued
                                                                                            : kNothingQueued;
    // The bonus turns 2 into 5 and 3 into 6, which keeps both apart from kRestoredOnly, 4.
    if (restored) status += kRestoredBonus;
    return packImportResult(code, status);
}

bool MediaBase::moveToOfflineDatabase(FPath* path)
{
    IPtr<MediaDataBase> local = localDatabase;
    if (!local) return false;
    if (IPtr<MediaDataBase> offline = openOfflineDatabase(false);
        offline && path && local->copyMediaTo(path, offline, nullptr) == 0)
        local->removeMedia(path, false);
    return true;
}

} // namespace Quelmarsh::QmMedia::MediaService
