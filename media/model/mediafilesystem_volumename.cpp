#include "base/fthread.h"
#include "cm/cmstring.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/mediafilesystem.h"
#include "media/model/nativefileaccess.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace Quelmarsh::QmMedia
{

namespace
{

// Asks for the name of a path's volume into a shared text holder. Holds its own copy
// of the path, a reference to the holder and the access it was made with, so that it
// can finish after its caller stopped waiting.
class VolumeNameQuery
{
public:
    VolumeNameQuery(const FNPath& path, CmString& holder, NativeFileAccess& access)
        : path(path.clone()), holder(&holder), access(access)
    {
        holder.addRef();
    }
    ~VolumeNameQuery()
    {
        path->release();
        holder->release();
    }
    VolumeNameQuery(const VolumeNameQuery&) = delete;
    VolumeNameQuery& operator=(const VolumeNameQuery&) = delete;

    bool operator()() { return access.getVolumeName(path, *holder); }

private:
    FNPath* path;
    CmString* holder;
    NativeFileAccess& access;
};

// Shared by the caller and the worker; whichever releases last frees it. The worker
// writes the answer before it sets done, and the caller reads the answer only after
// it saw done and joined the worker.
class VolumeNameTask : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    VolumeNameTask(const FNPath& path, CmString& holder, NativeFileAccess& access)
        : query(path, holder, access)
    {
    }

    void start()
    {
        addRef(); // the worker's
        worker = std::thread(
            [this]
            {
                answer = query();
                done.store(true);
                release();
            });
    }

    // False when the time ran out first: the worker is then left to finish alone.
    bool wait(int32 timeoutMs)
    {
        const auto started = std::chrono::steady_clock::now();
        while (true)
        {
            if (done.load())
            {
                worker.join();
                return answer;
            }
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            if (elapsed.count() >= timeoutMs)
            {
                worker.detach();
                return false;
            }
            Base::Thread::sleepMs(10);
        }
    }

private:
    ~VolumeNameTask() override = default;

    VolumeNameQuery query;
    bool answer = false;
    std::atomic<bool> done{false};
    std::thread worker;
};

} // namespace

bool MediaFileSystem::getVolumeName(FPath* path, String& name, int32 timeoutMs)
{
    FNPath* native = nullptr;
    FNPath::cloneIfNative(native, path);
    if (!native) return false;
    auto* holder = new CmString(u"");
    NativeFileAccess& access = NativeFileAccess::current();

    bool answer = false;
    if (timeoutMs < 0)
    {
        VolumeNameQuery query(*native, *holder, access);
        answer = query();
    }
    else
    {
        auto* task = new VolumeNameTask(*native, *holder, access);
        task->start();
        answer = task->wait(timeoutMs);
        task->release();
    }
    if (answer) name = *holder;
    holder->release();
    native->release();
    return answer;
}

} // namespace Quelmarsh::QmMedia
