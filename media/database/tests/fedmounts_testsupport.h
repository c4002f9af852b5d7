#pragma once

#include "base/platform/runloop.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/native/mountobserver.h"
#include "framework/filesystem/native/platform/volumes.h"
#include "framework/services/fmessenger.h"
#include "system/platform/mounts_linux.h"
#include "system/tests/fs_testsupport.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

// The framework's mount table for one scope, fed from a file of the test: each given
// folder is a mounted ext4 volume without a block device or label. The system's table
// comes back at the end.
class FedMounts
{
public:
    FedMounts()
    {
        previousTable = FS::Platform::replaceMountInfoFile(folder / "mountinfo");
        previousLabels = NativeVolumes::replaceLabelFolder(folder / "labels");
        mount({});
    }
    ~FedMounts()
    {
        FS::Platform::replaceMountInfoFile(previousTable);
        NativeVolumes::replaceLabelFolder(previousLabels);
    }
    FedMounts(const FedMounts&) = delete;
    FedMounts& operator=(const FedMounts&) = delete;

    void mount(const std::vector<std::string>& points) const
    {
        std::string table;
        int id = 30;
        for (const std::string& point : points)
            table += std::to_string(id++) + " 1 8:1 / " + point + " rw,relatime - ext4 /dev/sda1 rw\n";
        std::ofstream(folder / "mountinfo") << table;
    }

    // A new folder of the test, by its canonical path.
    std::string newFolder(const std::string& name) const
    {
        std::filesystem::create_directories(folder / name);
        return std::filesystem::canonical(folder / name).string();
    }

private:
    FS::Testing::TemporaryFolder folder;
    std::string previousTable;
    std::string previousLabels;
};

// Runs what waits on the main run loop, then what the messenger holds, on this thread.
inline void deliverNotices()
{
    Platform::RunLoop& loop = Platform::RunLoop::main();
    bool reached = false;
    loop.post(
        [&]
        {
            reached = true;
            loop.stop();
        });
    while (!reached)
        if (!loop.run()) return;
    gMessenger->flushPosted();
}

} // namespace Quelmarsh::QmMedia::MediaService::Testing
