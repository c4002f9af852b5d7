#pragma once

#include "cm/cmorderedarray.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/fmemorystream.h"
#include "media/model/pathstate.h"
#include "media/model/scanrequest.h"
#include "media/service/scanstates.h"
#include "media/service/tests/facadetestfixture.h"
#include "media/service/varnholdstate.h"
#include "system/info/applicationpaths.h"
#include "system/tests/fs_testsupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

using Entries = std::map<std::string, int32>;

inline std::string textOf(IPath* path)
{
    char16 text[IPath::kPathBufferUnits] = {};
    if (path) path->getFullText(text);
    auto native = owned(FNPath::fromNativePath(text, kPathFolder));
    return native->toUtf8String();
}

// Keeps every notice: the paths and state words of each call, and the paths in the
// order the call listed them.
class RecordingScanStateObserver final : public Core::ReferenceImpl<IScanStateObserver>
{
public:
    void onSetScanState(ITConstList<IPathState>* changed) override
    {
        Entries call;
        std::vector<std::string> order;
        for (int32 i = 0; i < changed->size(); ++i)
        {
            auto* raw = queryInterfaceOf<IPathStateRaw>(changed->at(i));
            order.push_back(textOf(changed->at(i)->getPath()));
            call[order.back()] = raw->getRawState();
            raw->release();
        }
        std::lock_guard guard(mutex);
        calls.push_back(call);
        orders.push_back(order);
    }
    std::vector<Entries> takeCalls()
    {
        std::lock_guard guard(mutex);
        orders.clear();
        return std::exchange(calls, {});
    }
    std::vector<std::vector<std::string>> takeOrders()
    {
        std::lock_guard guard(mutex);
        calls.clear();
        return std::exchange(orders, {});
    }

private:
    std::mutex mutex;
    std::vector<Entries> calls;
    std::vector<std::vector<std::string>> orders;
};

// Keeps the option bytes and paths of every scan request, and every stop.
class RecordingScanTrigger final : public IScanTrigger
{
public:
    struct Request
    {
        ScanRequest options;
        std::vector<std::string> paths;
    };

    void triggerScanning(const ScanRequest& request) override
    {
        Request kept{request, {}};
        kept.options.pathList = nullptr;
        auto* list = static_cast<ITList<IPath>*>(request.pathList);
        for (int32 i = 0; list && i < list->size(); ++i)
            kept.paths.push_back(textOf(list->at(i)));
        std::lock_guard guard(mutex);
        requests.push_back(kept);
    }
    void stopScanning(IPath* path) override
    {
        std::lock_guard guard(mutex);
        stops.push_back(textOf(path));
    }
    // The cases that use this trigger keep no database rows to write into.
    void writeScanStates(IPath*) override {}
    std::vector<Request> takeRequests()
    {
        std::lock_guard guard(mutex);
        return std::exchange(requests, {});
    }

    std::mutex mutex;
    std::vector<Request> requests;
    std::vector<std::string> stops;
};

// A temporary world: HOME, XDG_CONFIG_HOME (where the scan-state files go) and TMPDIR
// in a fresh folder, and a tree of real folders under "<root>/tree". TMPDIR points
// inside the world because the media library never shows the temporary folder, which
// would otherwise hold the tree. Each case runs in a process of its own, so the
// environment is set before any folder is first looked up.
class ScanStatesTest : public FacadeTest
{
protected:
    ScanStatesTest()
    {
        std::filesystem::create_directories(world / "tmp");
        std::filesystem::create_directories(world / "tree");
        System::setupApplicationPaths("Quelmarsh Scan States Test");
        std::filesystem::create_directories(System::applicationPaths().preferencesPath.c_str());
    }

    // Makes the facade and moves the machine to the active phase.
    static void activateService()
    {
        ASSERT_NE(VarnholdInstance::instance(), nullptr);
        IVarnholdState& machine = VarnholdState::instance();
        machine.onSetupDone();
        machine.onBackendSetupDone();
        ASSERT_TRUE(machine.isActive());
    }

    // Folders below the tree, made on disk; the full texts back.
    std::string makeFolder(const std::string& relative)
    {
        std::filesystem::create_directories(tree() + "/" + relative);
        return tree() + "/" + relative;
    }
    std::string tree() const { return world / "tree"; }

    static IPtr<FNPath> folder(const std::string& text) { return owned(FNPath::newFolderFromUtf8(text)); }
    static IPath* asPath(const IPtr<FNPath>& path) { return path->asInterface(); }

    // The entries as the scan-state list carries them: path text → state word.
    static Entries entriesOf(ScanStates& states)
    {
        auto stream = owned(states.getScanStateList());
        stream->rewind();
        auto loaded = owned(PathState::loadCollection(stream));
        Entries result;
        for (int32 i = 0; i < loaded->getCount(); ++i)
        {
            auto* entry = static_cast<PathState*>(loaded->at(i));
            result[entry->getNativePath()->toUtf8String()] = entry->getRawState();
        }
        return result;
    }
    static std::vector<uint8> listBytes(ScanStates& states)
    {
        auto stream = owned(states.getScanStateList());
        return {stream->getData(), stream->getData() + stream->getSize()};
    }

    // The object-archive file of that name in the preferences folder, when it exists.
    std::filesystem::path stateFile(const std::string& name) const
    {
        for (const auto& item : std::filesystem::recursive_directory_iterator(world / "config"))
            if (item.path().filename() == name + ".bin") return item.path();
        return {};
    }
    static std::vector<uint8> fileBytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Polls a condition with a generous deadline.
    template <class Condition>
    static bool eventually(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    FS::Testing::TemporaryFolder root;
    std::filesystem::path world{root.path};
    FS::Testing::ScopedEnvironment home{"HOME", root / "home"};
    FS::Testing::ScopedEnvironment config{"XDG_CONFIG_HOME", root / "config"};
    FS::Testing::ScopedEnvironment temporary{"TMPDIR", root / "tmp"};
};

} // namespace Quelmarsh::QmMedia::MediaService::Testing
