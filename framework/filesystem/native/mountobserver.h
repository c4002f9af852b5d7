#pragma once

#include "base/fobject.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace Quelmarsh
{

// Watches the mount table on a thread of its own and tells the native file system,
// on the main run loop, of every shown volume that was mounted ("VolMount") or
// unmounted ("VolUnmount", which Linux can only tell after the fact). The thread
// wakes when the kernel marks the table changed (POLLPRI) or when recheck asks,
// reads the table again and compares it with the table it read before.
class MountObserver : public FObject
{
public:
    QM_DECLARE_CLASS(MountObserver, FObject)

    // Reads the table as it is now, then starts watching; null when the system
    // refuses the thread's wake-up descriptor.
    static MountObserver* create();
    // Stops and joins the thread.
    ~MountObserver() override;
    MountObserver(const MountObserver&) = delete;
    MountObserver& operator=(const MountObserver&) = delete;

    // Compares the table now and returns once the notices of what changed are
    // posted to the main run loop (tests feed a table of their own).
    void recheck();

private:
    MountObserver() = default;
    bool start();
    void watch();
    // Mount point to kind of every shown volume.
    static std::map<std::string, int32> shownVolumes();
    void compareAndPost();

    int wakeFd = -1;
    std::thread thread;
    std::map<std::string, int32> known; // the watching thread's, after start

    std::mutex mutex; // guards what follows
    std::condition_variable compared;
    uint64 requested = 0;
    uint64 done = 0;
    bool stopping = false;
};

} // namespace Quelmarsh
