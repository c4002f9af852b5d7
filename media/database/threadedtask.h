#pragma once

#include "base/fthread.h"
#include "base/iptr.h"

#include <atomic>

namespace Quelmarsh
{
class FPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{
class DataBaseProgressHook;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::QmMedia::MediaService
{

class MediaBase;

// Creates or removes the database partition of a volume: the file
// "<root>/.quelmarsh/databases/varnhold3.db" that holds the media of that volume in
// place of the local database. The work runs on a thread of its own while the calling
// thread shows its progress in the host's progress window, when the host has one.
//
// Lives on the caller's stack for one runWithProgress; the thread is joined before
// that returns.
class ThreadedTask final : public Base::Thread::FThread
{
public:
    enum Mode : int32
    {
        kRemoveAndDeleteFiles = 0,
        kRemoveAndKeepFiles = 1,
        kCreate = 2,
    };

    // Result codes; any other non-zero code is that of a failed transfer.
    static constexpr int32 kSucceeded = 0;
    static constexpr int32 kFailed = 1;
    static constexpr int32 kCancelled = 100;
    static constexpr int32 kNotWritable = 101;

    // How often the waits look again, and the window is brought up to date.
    static constexpr int32 kPollMs = 10;

    // The transfer flag moves a removed partition's media back into the local
    // database first; creating always moves them.
    ThreadedTask(MediaBase& base, FPath* root, int32 mode, bool transfer);
    ~ThreadedTask() override;

    // Opens the window, runs the task on its thread, keeps the window current until
    // the task is done, and answers the task's result code.
    int32 runWithProgress();
    // The task's body, on its thread.
    int32 run() override;

    // Moves the local database's media below the root into a new partition there.
    int32 createPartition(FPath* root);
    // Unmounts the partition that holds the root, with its media copied back into the
    // local database first on transfer, and its files deleted on deleteFiles.
    int32 detachPartition(FPath* root, bool transfer, bool deleteFiles);

private:
    void openWindow();
    void closeWindow();
    // Waits in kPollMs steps until the count is 0 or less; false when the user
    // cancelled in the window first.
    template <class Count>
    bool waitUntilIdle(Count count);

    MediaBase& base;
    IPtr<FPath> root;
    int32 mode;
    bool transfer;
    std::atomic<bool> done{false};
    std::atomic<int32> result{kFailed};
    IPtr<DataBaseProgressHook> progress;
};

} // namespace Quelmarsh::QmMedia::MediaService
