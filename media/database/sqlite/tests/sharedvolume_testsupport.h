#pragma once

#include "media/database/sqlite/directorylock.h"
#include "system/platform/mounts_linux.h"
#include "system/tests/fs_testsupport.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Quelmarsh::Sqlite::Testing
{

// The mount table for one scope: each given folder is a mounted network share (nfs4).
// The system's table comes back at the end.
class NetworkMounts
{
public:
    explicit NetworkMounts(const std::vector<std::string>& points)
    {
        std::string table;
        int id = 60;
        for (const std::string& point : points)
            table += std::to_string(id++) + " 1 0:60 / " + point + " rw,relatime - nfs4 server:/share rw\n";
        std::ofstream(tableFolder / "mountinfo") << table;
        previous = FS::Platform::replaceMountInfoFile(tableFolder / "mountinfo");
    }
    ~NetworkMounts() { FS::Platform::replaceMountInfoFile(previous); }
    NetworkMounts(const NetworkMounts&) = delete;
    NetworkMounts& operator=(const NetworkMounts&) = delete;

private:
    FS::Testing::TemporaryFolder tableFolder;
    std::string previous;
};

// The lock files of a database file, as its holders see them.
inline std::vector<std::string> lockFilesOf(const std::string& database, const char8* suffix)
{
    return DirectoryLock::listFiles(database + suffix);
}

inline std::string bytesOfFile(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace Quelmarsh::Sqlite::Testing
