// The child program of the process tests.
//   childhelper exit              ends at once
//   childhelper sleep MS          ends after MS milliseconds (-1: waits for a signal)
//   childhelper report FILE ARGS  writes its argument vector and open descriptors to
//                                 FILE (through FILE.part, renamed when complete)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

std::string descriptorReport()
{
    std::string text;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return "unreadable\n";
    const int own = ::dirfd(folder);
    std::vector<int> found;
    while (const dirent* entry = ::readdir(folder))
    {
        if (entry->d_name[0] == '.') continue;
        const int descriptor = std::atoi(entry->d_name);
        if (descriptor != own) found.push_back(descriptor);
    }
    for (const int descriptor : found)
    {
        char target[512] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
        const ssize_t length = ::readlink(link.c_str(), target, sizeof(target) - 1);
        text += "fd " + std::to_string(descriptor) + " " + (length > 0 ? std::string(target, length) : "?") +
                "\n";
    }
    ::closedir(folder);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "exit") == 0) return 0;
    if (argc >= 3 && std::strcmp(argv[1], "sleep") == 0)
    {
        const long ms = std::strtol(argv[2], nullptr, 10);
        if (ms < 0)
            for (;;)
                ::pause();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "report") == 0)
    {
        // Descriptors first: opening the report adds one.
        std::string text = descriptorReport();
        for (int i = 0; i < argc; ++i)
            text += "arg " + std::string(argv[i]) + "\n";
        const std::string part = std::string(argv[2]) + ".part";
        FILE* file = std::fopen(part.c_str(), "w");
        if (!file) return 2;
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        return std::rename(part.c_str(), argv[2]) == 0 ? 0 : 3;
    }
    return 1;
}
