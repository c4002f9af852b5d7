/*
 * Surrounds a scanner thread with parts that a test or benchmark can steer and inspect. Receivers
 * count calls made on them, a gate item blocks the worker until its gate opens, and small builders
 * turn texts into paths, lists, requests and folder trees. The usual order is to queue a gate
 * item, wait for started, queue the real items behind it and open the gate before ending the
 * thread.
 */
#pragma once

#include "base/fthread.h"
#include "base/funknownimpl.h"
#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/imediareceiver.h"
#include "media/model/listadapter.h"
#include "media/model/scanrequest.h"
#include "media/service/scanning/ijobsync.h"
#include "media/service/scanning/scanworks.h"
#include "system/tests/fs_testsupport.h"

#include <atomic>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

// A receiver that counts what the scanner threads tell it.
class CountingReceiver : public FUnknownImpl::ImplementsImpl<IMediaReceiver>
{
public:
    explicit CountingReceiver(uint64 owner = 0) : owner(owner) {}

    void onResult(ITList<IMedium>* results) override
    {
        // The list arrives with a reference that the receiver has to give back. A null list still
        // counts as a block.
        if (results) results->release();
        ++resultBlocks;
    }
    void cancel() override
    {
        canceled = true;
        ++cancels;
    }
    // Clears only the flag; cancels keeps its count, so an earlier cancel can still be seen
    // afterwards.
    void resume() override { canceled = false; }
    void addPendingWork() override { ++pendingWork; }
    void removePendingWork() override { --pendingWork; }
    bool isCanceled() override { return canceled; }
    bool isFull() override { return false; }
    bool hasPendingWork() override { return pendingWork > 0; }
    int32 getMaxBlockSize() override { return 100; }
    int32 getCreationTime() override { return 0; }
    uint64 getOwnerId() override { return owner; }
    void setDone() override { ++doneCount; }

    const uint64 owner;
    // Atomic because scanner threads change these while the test's own thread reads them.
    std::atomic<bool> canceled{false};
    std::atomic<int32> cancels{0};
    std::atomic<int32> pendingWork{0};
    std::atomic<int32> resultBlocks{0};
    std::atomic<int32> doneCount{0};
};

// A counting receiver that is also the job sync of a self-test request.
class SyncReceiver : public FUnknownImpl::ImplementsImpl<IMediaReceiver, IJobSync>
{
public:
    void onResult(ITList<IMedium>* results) override
    {
        if (results) results->release();
    }
    void cancel() override {}
    void resume() override {}
    void addPendingWork() override {}
    void removePendingWork() override {}
    bool isCanceled() override { return false; }
    bool isFull() override { return false; }
    bool hasPendingWork() override { return false; }
    int32 getMaxBlockSize() override { return 100; }
    int32 getCreationTime() override { return 0; }
    uint64 getOwnerId() override { return 0; }
    void signal() override { ++signals; }
    // Returns at once instead of blocking, so no signal has to come first.
    void wait() override { ++waits; }

    std::atomic<int32> signals{0};
    std::atomic<int32> waits{0};
};

// The user's folders of a case in a fresh temporary folder, with a folder "tree" for
// the case's own files.
struct IsolatedWorld
{
    IsolatedWorld() { std::filesystem::create_directories(root / "tree"); }
    // Must stay the first member: the variables below build their values from it, and members are
    // initialised in order of declaration and destroyed in reverse.
    FS::Testing::TemporaryFolder root;
    FS::Testing::ScopedEnvironment home{"HOME", root / "home"};
    FS::Testing::ScopedEnvironment config{"XDG_CONFIG_HOME", root / "config"};
    FS::Testing::ScopedEnvironment data{"XDG_DATA_HOME", root / "data"};
    FS::Testing::ScopedEnvironment cache{"XDG_CACHE_HOME", root / "cache"};
};

struct Gate
{
    // Set by the worker once the item runs, whereas open is set from outside to let the item go.
    std::atomic<bool> started{false};
    std::atomic<bool> open{false};
};

// An item that holds its thread until the gate opens; the items behind it wait.
class GateItem : public ScanWorkBase
{
public:
    GateItem(const ScanRequest& request, std::shared_ptr<Gate> gate)
        : ScanWorkBase(request), gate(std::move(gate))
    {
    }
    void performThreadWork(void*) override
    {
        // Tells whoever holds the gate that the worker is now busy here, so that items added from
        // then on stay behind this one.
        gate->started = true;
        while (!gate->open)
            Base::Thread::sleepMs(1);
    }

private:
    std::shared_ptr<Gate> gate;
};

inline IPtr<IPath> folderPath(const std::string& text)
{
    FNPath* path = FNPath::newFolderFromUtf8(text);
    // The smart pointer takes its own reference before the creator's is released; in the other
    // order the path could already be gone.
    IPtr<IPath> face(path->asInterface());
    path->release();
    return face;
}

inline IPtr<ITList<IPath>> pathList(const std::vector<std::string>& texts)
{
    auto list = owned(new ListAdapter<IPath>);
    // The temporary path pointer goes at the end of this statement, so the list has to hold a
    // reference of its own.
    for (const std::string& text : texts)
        list->addItem(folderPath(text).get());
    return IPtr<ITList<IPath>>(list.get());
}

// A request over the paths with the receiver; the caller's objects stay its own.
inline ScanRequest requestFor(ITList<IPath>* paths, FUnknown* receiver)
{
    ScanRequest request;
    request.pathList = paths;
    request.receiver = receiver;
    return request;
}

// "<tree>/Kit <folder>/Loop <file>.wav": `folders` folders of `filesPerFolder` empty
// files, each given the modification time `fileTime` unless it is 0.
inline void makeWavTree(const std::string& tree, int folders, int filesPerFolder, time_t fileTime = 0)
{
    // utimensat expects the access time first and the modification time second; both get the same
    // value.
    const timespec times[2] = {{fileTime, 0}, {fileTime, 0}};
    for (int folder = 0; folder < folders; ++folder)
    {
        const std::string path = tree + "/Kit " + std::to_string(folder);
        std::filesystem::create_directories(path);
        for (int file = 0; file < filesPerFolder; ++file)
        {
            const std::string name = path + "/Loop " + std::to_string(file) + ".wav";
            // Without O_TRUNC a file that already exists keeps its content.
            const int descriptor = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
            if (descriptor >= 0) ::close(descriptor);
            if (fileTime != 0) ::utimensat(AT_FDCWD, name.c_str(), times, 0);
        }
    }
}

} // namespace Quelmarsh::QmMedia::MediaService::Testing
