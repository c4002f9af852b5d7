#pragma once

#include "media/service/scanning/tests/folderscanworld.h"

#include <string>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

// The media service of the run with 100 000 empty ".wav" files below its tree, made
// once when first used and removed with the world at the end of the run.
class ScanBenchWorld
{
public:
    static constexpr int kFolders = 100;
    static constexpr int kFilesPerFolder = 1000;
    static constexpr time_t kFileTime = 1700000000;

    static ScanBenchWorld& instance()
    {
        static ScanBenchWorld world;
        return world;
    }

    bool ready() const { return started; }
    const std::string& failure() const { return reason; }

    // A synchronous include of the tree, then until the writer is idle.
    bool include(bool forceRescan)
    {
        auto path = folderPath(tree);
        service.states->include(path.get(), forceRescan, false, true, false, false, false);
        return writerBecomesIdle(service.base, std::chrono::seconds(600));
    }

    // "<tree>/Kit <folder>/Loop <file>.wav"
    std::string filePath(int folder, int file) const
    {
        return tree + "/Kit " + std::to_string(folder) + "/Loop " + std::to_string(file) + ".wav";
    }
    const std::string& treePath() const { return tree; }

    bool scannedOnce = false;

private:
    ScanBenchWorld() : tree(world.root.path + "/tree/Library")
    {
        makeWavTree(tree, kFolders, kFilesPerFolder, kFileTime);
        started = startService(nullptr, &registry, service, reason);
    }

    IsolatedWorld world;
    FedMounts noVolumes;
    FaultyFileAccess files;
    WavRegistry registry;
    RunningService service;
    const std::string tree;
    bool started = false;
    std::string reason;
};

} // namespace Quelmarsh::QmMedia::MediaService::Testing
