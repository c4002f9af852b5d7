#pragma once

#include "base/tests/finisheswithin.h"
#include "media/service/factorysetupcounters.h"
#include "media/service/ivarnholdsetup.h"
#include "media/service/scanning/filesystemcache.h"
#include "media/service/scanning/scanrequestparts.h"
#include "media/service/scanning/tests/scanningtestsupport.h"
#include "media/service/tests/facadetestfixture.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdstate.h"
#include "system/info/applicationpaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

// The facade's file-system cache in an active service (the factory set-up, before its
// content set-up is done), with the folder scan's requests recorded.
class ScanningTest : public FacadeTest
{
protected:
    // What the folder scan was asked to do, and on which thread.
    struct FolderScan
    {
        std::string operation;
        std::string thread;
        bool factoryLookup = false;
        bool notifyScanState = false;
        bool fullReceiver = false;
    };

    void SetUp() override
    {
        // The set of databases opens its local file in the case's own home.
        System::setupApplicationPaths("Quelmarsh Scanning Test");
        FactorySetupCounters::instance().resetForTesting();
        ASSERT_NE(VarnholdInstance::instance(), nullptr);
        VarnholdInstance::getSetup()->initialize(&recorder);
        machine().onSetupDone();
        machine().onBackendSetupDone();
        cache = VarnholdInstance::getPrivate()->getFileSystemCache();
        ASSERT_NE(cache, nullptr);
        cache->setFolderScanHook([this](const char8* operation, const ScanRequest& request, IPath*)
                                 { record(operation, request); });
    }

    void TearDown() override
    {
        releaseScans = true;
        cache->setFolderScanHook(nullptr);
        cache->terminate();
        // The service's other threads end before the process's singletons go.
        VarnholdInstance::instance()->terminate(false);
        FacadeTest::TearDown();
    }

    static IVarnholdState& machine() { return VarnholdState::instance(); }

    static void enterUserRuntime()
    {
        machine().onContentSetupDone();
        machine().tryNext();
    }

    // Runs during every folder scan, on the scanning thread, before it is recorded.
    void onFolderScan(std::function<void(const ScanRequest&)> action)
    {
        folderScanAction = std::move(action);
    }

    std::vector<FolderScan> folderScans()
    {
        std::lock_guard guard(scansLock);
        return scans;
    }

    bool folderScansReach(size_t count)
    {
        return Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(20),
                                                     [&] { return folderScans().size() >= count; });
    }

    // The lines logged so far.
    std::vector<std::string> lines()
    {
        std::vector<std::string> texts;
        for (const auto& line : recorder.takeLines())
            texts.push_back(line.text);
        std::lock_guard guard(scansLock);
        seen.insert(seen.end(), texts.begin(), texts.end());
        return seen;
    }

    size_t countLines(const std::string& part)
    {
        const auto all = lines();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(),
                                                 [&](const std::string& line)
                                                 { return line.find(part) != std::string::npos; }));
    }

    bool lineAppears(const std::string& part)
    {
        return Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(20),
                                                     [&] { return countLines(part) > 0; });
    }

    // The addWork line of an item of the class on the thread.
    static std::string addWorkLine(ScanWorkerThread* thread, const char* itemName)
    {
        char text[128];
        snprintf(text, sizeof text, "ScanWorkerThread[0x%llx]::addWork [%s]", logAddress(thread), itemName);
        return text;
    }

    std::string threadName()
    {
        const std::pair<SharedWorker<ScanWorkerThread>::Pin, const char*> threads[] = {
            {cache->scannerThread(), "VH Scanner"},
            {cache->factoryScannerThread(), "VH Factory Scanner"},
            {cache->urgentScannerThread(), "VH Urgent Scanner"}};
        for (const auto& [thread, name] : threads)
            if (thread && thread->isCurrentThread()) return name;
        return "other";
    }

    IsolatedWorld world;
    FileSystemCache* cache = nullptr;
    // For folder scans that hold their thread: set when the case ends, so none outlives it.
    std::atomic<bool> releaseScans{false};

private:
    void record(const char8* operation, const ScanRequest& request)
    {
        if (folderScanAction) folderScanAction(request);
        IPtr<IMediaReceiver> receiver = owned(queryInterfaceOf<IMediaReceiver>(request.receiver));
        std::lock_guard guard(scansLock);
        scans.push_back({operation, threadName(), request.isQueuedAsFactoryScan(), notifiesScanState(request),
                         receiver && receiver->isFull()});
    }

    std::function<void(const ScanRequest&)> folderScanAction;
    std::mutex scansLock;
    std::vector<FolderScan> scans;
    std::vector<std::string> seen;
};

} // namespace Quelmarsh::QmMedia::MediaService::Testing
