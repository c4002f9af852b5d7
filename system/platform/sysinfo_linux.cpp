/*
 * Reads facts about the user, the kernel and the process from environment variables, the passwd
 * database, uname and /proc. configHome() and dataHome() prefer their own variable and otherwise
 * build on homeFolder(), which itself falls back to the passwd entry. Failed lookups give an empty
 * text or false, so test a result before building a path on it.
 */
#include "system/platform/sysinfo_linux.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::System::Platform
{

namespace
{

// A variable that is set to an absolute path; XDG says to ignore relative ones.
std::string absolutePathVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// The passwd entry of the real user, its texts kept in buffer; null when unknown.
const passwd* currentAccount(passwd& entry, std::vector<char>& buffer)
{
    // sysconf answers -1 when there is no fixed limit, hence the fallback size. The texts of entry
    // point into buffer, so both must outlive the use of the result.
    const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    buffer.resize(size > 0 ? std::size_t(size) : 16384);
    passwd* found = nullptr;
    // An unknown user is no error for getpwuid_r: it returns 0 and leaves found null.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0) return nullptr;
    return found;
}

// 0 as well for a number too large for the field.
int32 leadingNumber(std::string_view part)
{
    int32 value = 0;
    for (char c : part)
    {
        if (c < '0' || c > '9') break;
        // Checked before multiplying, so the field cannot overflow: value is at most 214748363
        // here, and with a final 9 that gives 2147483639, still below INT32_MAX.
        if (value > (INT32_MAX - 9) / 10) return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::string homeFolder()
{
    if (std::string home = absolutePathVariable("HOME"); !home.empty()) return home;
    passwd entry{};
    std::vector<char> buffer;
    const passwd* account = currentAccount(entry, buffer);
    return account && account->pw_dir && account->pw_dir[0] == '/' ? std::string(account->pw_dir)
                                                                   : std::string();
}

std::string fullNameOfAccount(std::string_view gecos, std::string_view login)
{
    // Without a comma find answers npos and substr keeps the whole text. "Full Name,Room 5" gives
    // "Full Name".
    std::string_view first = gecos.substr(0, gecos.find(','));
    return std::string(first.empty() ? login : first);
}

std::string currentUserFullName()
{
    passwd entry{};
    std::vector<char> buffer;
    const passwd* account = currentAccount(entry, buffer);
    if (!account) return {};
    return fullNameOfAccount(account->pw_gecos ? account->pw_gecos : "",
                             account->pw_name ? account->pw_name : "");
}

std::string hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte is held back and stays zero, so the name is terminated even when it fills the
    // rest.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

bool kernel(Kernel& result)
{
    utsname names{};
    if (uname(&names) != 0) return false;
    result = {names.sysname, names.machine, names.release};
    return true;
}

Version versionOfRelease(std::string_view release)
{
    int32 parts[3] = {};
    for (int32& part : parts)
    {
        // "6.1.0-18-amd64" gives 6, 1 and 0. Only a dot leads on to the next part, so "6.1-rc2"
        // stops at the dash and leaves the third part 0.
        const std::size_t end = release.find_first_of(".-");
        part = leadingNumber(release.substr(0, end));
        if (end == std::string_view::npos || release[end] != '.') break;
        release.remove_prefix(end + 1);
    }
    return {parts[0], parts[1], parts[2]};
}

std::vector<std::string> splitCommandLine(std::string_view bytes)
{
    std::vector<std::string> arguments;
    while (!bytes.empty())
    {
        const std::size_t end = bytes.find('\0');
        arguments.emplace_back(bytes.substr(0, end));
        // A last argument without its NUL is still kept, while a closing NUL adds no empty one:
        // the bytes a, NUL, NUL, b, NUL give "a", "" and "b".
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return arguments;
}

std::vector<std::string> processArguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return splitCommandLine(bytes);
}

std::string executablePath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminator and cuts a long path silently. A result that fills the buffer
    // may have been cut, so it counts as unknown.
    if (length <= 0 || std::size_t(length) >= sizeof path) return {};
    return std::string(path, std::size_t(length));
}

std::string configHome()
{
    if (std::string config = absolutePathVariable("XDG_CONFIG_HOME"); !config.empty()) return config;
    const std::string home = homeFolder();
    // An empty home must stay empty here, or the result would be "/.config" at the root.
    return home.empty() ? std::string() : home + "/.config";
}

std::string dataHome()
{
    if (std::string data = absolutePathVariable("XDG_DATA_HOME"); !data.empty()) return data;
    const std::string home = homeFolder();
    return home.empty() ? std::string() : home + "/.local/share";
}

std::string systemDataHome()
{
    std::string folder = absolutePathVariable("QUELMARSH_SYSTEM_DATA");
    return folder.empty() ? std::string("/var/lib") : folder;
}

bool makeFolders(const std::string& path, unsigned mode)
{
    if (path.empty()) return false;
    // The search starts at 1 to skip the leading slash: "/a/b" creates "/a", then "/a/b". Parents
    // must come first, because mkdir makes a single level.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1))
    {
        const std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), mode_t(mode)) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace Quelmarsh::System::Platform
