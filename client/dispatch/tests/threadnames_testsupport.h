#pragma once

#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

namespace Quelmarsh::Testing
{

// The names the kernel keeps for the threads of this process.
inline std::vector<std::string> kernelThreadNames()
{
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return names;
    while (const dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name)) names.push_back(name);
    }
    closedir(tasks);
    return names;
}

} // namespace Quelmarsh::Testing
