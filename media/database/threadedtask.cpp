#include "media/database/threadedtask.h"

#include "base/frwlock.h"
#include "cm/cmlinkedlist.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/platform/volumes.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/hostservices.h"
#include "media/database/databaseprogresshook.h"
#include "media/database/mediabase.h"
#include "media/model/imedium.h"
#include "media/service/hostservice.h"
#include "media/service/varnholdaccess.h"
#include "media/service/volume.h"

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr int32 kTaskPriority = 0;
constexpr int32 kWindowStyle = 2;
constexpr int32 kWindowMode = 4;

// The hidden folder of a volume root and its "databases" folder inside.
struct PartitionFolders
{
    explicit PartitionFolders(FPath& root)
        : hidden(owned(FNPath::newFolderFromUtf8(root.toUtf8String()))),
          databases(owned(FNPath::newFolderFromUtf8(root.toUtf8String())))
    {
        hidden->appendName(u".quelmarsh", kPathFolder);
        databases->appendName(u".quelmarsh", kPathFolder);
        databases->appendName(u"databases", kPathFolder);
    }

    IPtr<FNPath> hidden;
    IPtr<FNPath> databases;
};

// Creates the folder when it is missing; made tells whether this call made it. On a
// local volume the folders hold the user's own catalogue and are made for the user
// alone; on a network volume other users reach the shared database through them.
bool ensureFolder(FNFileSystem& files, FNPath* folder, bool shared, bool& made)
{
    made = false;
    if (files.folderExists(folder)) return true;
    made = shared ? files.createFolder(folder) : files.createPrivateFolder(folder);
    return made;
}

// A transfer copies the rows below the root; the root's own row (its scan state among
// them) would otherwise be dropped with the source's rows.
void queueRootRow(MediaDataBase& from, MediaDataBase& to, FPath* root)
{
    if (IPtr<IMedium> own = owned(from.lookupMedium(root))) to.insertMedium(own.get(), false);
}

void removeIfEmpty(FNFileSystem& files, FNPath* folder)
{
    if (files.folderExists(folder) && files.isEmptyFolder(folder)) files.removeFolder(folder, false);
}

} // namespace

ThreadedTask::ThreadedTask(MediaBase& base, FPath* root, int32 mode, bool transfer)
    : FThread("FThread"), base(base), root(root ? owned(root->clone()) : nullptr), mode(mode),
      transfer(transfer), progress(owned(new DataBaseProgressHook))
{
}

ThreadedTask::~ThreadedTask() = default;

template <class Count>
bool ThreadedTask::waitUntilIdle(Count count)
{
    while (count() > 0)
    {
        if (progress->isCancelled()) return false;
        Base::Thread::sleepMs(kPollMs);
    }
    return true;
}

int32 ThreadedTask::runWithProgress()
{
    if (!root) return kFailed;
    if (mode == kCreate && MediaBase::volumeDatabaseExists(root) && !base.confirmVolumeDatabase(root))
        return kFailed;
    openWindow();
    setPriority(kTaskPriority);
    // Without a thread the body runs here, only without display.
    if (start() != 0) run();
    while (!done.load())
    {
        progress->updateWindow();
        Base::Thread::sleepMs(kPollMs);
    }
    join();
    closeWindow();
    return result.load();
}

void ThreadedTask::openWindow()
{
    IPtr<IHostProgressDialog> window;
    {
        VarnholdAccess access;
        window = hostService<IHostProgressDialog>(access.getHostClasses());
    }
    if (!window) return;
    String title = DataBaseProgressHook::stageText(DataBaseProgressHook::kPreparing);
    if (window->start(kWindowStyle, title.text16(), progress->windowCancelFlag()) != kResultOk) return;
    window->setMode(kWindowMode);
    window->show();
    progress->setWindow(window);
}

void ThreadedTask::closeWindow()
{
    if (IHostProgressDialog* window = progress->getWindow()) window->end();
    progress->setWindow(nullptr);
}

int32 ThreadedTask::run()
{
    // Work already queued on the affected databases must not run during the copy. A
    // user who gives up waiting for it may leave from here too.
    int32 answer = kCancelled;
    if (waitUntilIdle([this] { return base.writerQueueCount(); }))
    {
        answer = mode == kCreate ? createPartition(root)
                                 : detachPartition(root, transfer, mode == kRemoveAndDeleteFiles);
    }
    result.store(answer);
    done.store(true);
    return answer;
}

int32 ThreadedTask::createPartition(FPath* volumeRoot)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!volumeRoot || !files || base.isPartitionMounted(volumeRoot)) return kFailed;
    IPtr<MediaDataBase> local;
    {
        Base::Thread::FReadGuard guard(base.getLock());
        local = base.getLocalDatabase();
    }
    if (!local) return kFailed;
    if (!waitUntilIdle([&local] { return local->writerQueueCount(true); })) return kCancelled;
    if (!files->isWritable(volumeRoot)) return kNotWritable;

    PartitionFolders folders(*volumeRoot);
    bool madeHidden = false;
    bool madeDatabases = false;
    // Only what this attempt made goes again when it fails.
    auto removeMadeFolders = [&]
    {
        if (madeDatabases) files->removeFolder(folders.databases, false);
        if (madeHidden) files->removeFolder(folders.hidden, false);
    };
    const bool shared = files->getVolumeKind(volumeRoot) == NativeVolumes::kNetwork;
    if (!ensureFolder(*files, folders.hidden, shared, madeHidden) ||
        !ensureFolder(*files, folders.databases, shared, madeDatabases))
    {
        removeMadeFolders();
        return kFailed;
    }

    IPtr<FNPath> file = owned(MediaBase::volumeDatabasePath(volumeRoot));
    IPtr<MediaDataBase> partition;
    bool recorded = false;
    bool copied = false;
    {
        Base::Thread::FWriteGuard guard(base.getLock());
        partition = base.addDataBase(file, false, nullptr);
        if (partition) recorded = partition->createVolume(volumeRoot, Volume::kHoldsDatabaseFile) != nullptr;
    }
    if (!partition)
    {
        removeMadeFolders();
        return kFailed;
    }
    if (!recorded) return kFailed;

    {
        Base::Thread::FReadGuard guard(base.getLock());
        queueRootRow(*local, *partition, volumeRoot);
        if (local->copyMediaTo(volumeRoot, partition, progress) == 0)
        {
            local->removeMedia(volumeRoot, false);
            copied = true;
        }
    }
    if (copied)
    {
        // The new file's rows are written on its own writer: whoever reads the partition
        // next (its scan states first) must find them there. A cancel ends the wait only.
        waitUntilIdle([&partition] { return partition->writerQueueCount(true); });
        return kSucceeded;
    }
    partition = nullptr;
    detachPartition(volumeRoot, false, true);
    return kFailed;
}

int32 ThreadedTask::detachPartition(FPath* path, bool transferBack, bool deleteFiles)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!path || !files) return kFailed;
    IPtr<MediaDataBase> partition;
    IPtr<FPath> volumeRoot;
    {
        Base::Thread::FReadGuard guard(base.getLock());
        MediaDataBase* local = base.getLocalDatabase();
        for (const auto& database : base.getAllDatabases())
        {
            if (database.get() == local) continue;
            if (FPath* found = database->getVolumeRoot(path))
            {
                volumeRoot = owned(found->clone());
                break;
            }
        }
        if (!volumeRoot) return kFailed;
        // The local database is never a partition, even where the selection falls
        // back to it (a read-only partition takes no writes and is not chosen).
        MediaDataBase* chosen = base.selectDatabase(path);
        if (!chosen || chosen == local) return kFailed;
        partition = chosen;

        PartitionFolders folders(*volumeRoot);
        if (deleteFiles && !files->isWritable(folders.databases)) return kNotWritable;
        if (!waitUntilIdle([&partition] { return partition->writerQueueCount(true); })) return kCancelled;
        if (transferBack)
        {
            queueRootRow(*partition, *local, volumeRoot);
            if (const int32 copied = partition->copyMediaTo(volumeRoot, local, progress); copied != 0)
                return copied;
        }
    }

    CmLinkedList doomed;
    doomed.setOwnership(CmContainer::kOwned);
    {
        Base::Thread::FWriteGuard guard(base.getLock());
        partition->removeAllObservers();
        base.forgetDatabase(partition);
        if (deleteFiles) partition->getDatabaseFiles(doomed);
    }
    // The last reference closes the file; a lookup still running keeps its own until
    // it is done.
    partition = nullptr;

    if (deleteFiles)
    {
        for (int32 i = 0, count = doomed.getCount(); i < count; ++i)
            if (auto* file = dynamic_cast<FPath*>(doomed.at(i)); file && files->exists(file))
                files->removeFile(file);
        PartitionFolders folders(*volumeRoot);
        removeIfEmpty(*files, folders.databases);
        removeIfEmpty(*files, folders.hidden);
    }
    return kSucceeded;
}

} // namespace Quelmarsh::QmMedia::MediaService
