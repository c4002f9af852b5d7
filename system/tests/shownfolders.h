#pragma once

// Where tests make the trees that the library must show below their top: never in the
// temporary folder ($TMPDIR, else /tmp), which the library hides, nor on a file system
// held in memory (tmpfs, ramfs), whose volumes it hides too.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <linux/magic.h>
#include <pwd.h>
#include <string>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::FS::Testing
{

// Why the library would not show a tree in the folder; empty when it would.
inline std::string whyHidden(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path real = fs::canonical(folder, error);
    if (error) return folder + ": " + error.message();
    const char* variable = std::getenv("TMPDIR");
    const fs::path temporary = fs::weakly_canonical(variable && *variable ? variable : "/tmp", error);
    if (!error && std::mismatch(temporary.begin(), temporary.end(), real.begin(), real.end()).first == temporary.end())
        return folder + " lies in the temporary folder " + temporary.string();
    struct statfs system = {};
    if (::statfs(real.c_str(), &system) == 0 && (system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC))
        return folder + " lies on a file system in memory";
    return {};
}

// The folders tried in turn: the given one (the build folder), /var/tmp, the user's home
// folder (from the user database, as tests point HOME elsewhere).
inline std::vector<std::string> placesForShownTrees(const std::string& first)
{
    std::vector<std::string> places = {first, "/var/tmp"};
    if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir && *user->pw_dir)
        places.emplace_back(user->pw_dir);
    return places;
}

// A new folder in the first of the places where the library shows it and this user may
// make one; empty, with every place's reason in why, when there is none.
inline std::string makeShownFolder(const std::vector<std::string>& places, std::string& why)
{
    for (const std::string& place : places)
    {
        std::string refused = whyHidden(place);
        if (refused.empty())
        {
            std::string pattern = place + "/qm-tree-XXXXXX";
            if (::mkdtemp(pattern.data())) return pattern;
            refused = place + ": " + std::strerror(errno);
        }
        why += (why.empty() ? "" : "; ") + refused;
    }
    return {};
}

} // namespace Quelmarsh::FS::Testing
