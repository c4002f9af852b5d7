/*
 * Starts programs or finds running ones by path, then signals them and reports whether they still
 * run. A path is resolved to an executable, which is spawned with its own descriptors, while a
 * search compares the executable links under /proc. Own children must be reaped with waitpid,
 * other processes are only probed, and the ownChild flag keeps the two apart. A child not yet
 * reaped when its object goes passes to a shared list, which later spawns and releases sweep.
 */
#include "framework/filesystem/platform/linuxsystemprocess.h"

#include "base/codepage.h"
#include "core/string.h"
#include "framework/filesystem/paths/fnpath.h"
#include "system/xml/propertylist.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Quelmarsh::Platform
{

namespace
{

// The steady clock does not jump when the system time is set, so deadlines built on it hold.
int64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A text that cannot be converted becomes an empty argument, which keeps the later arguments in
// their places.
std::string utf8Of(const String& text)
{
    String copy(text);
    if (!copy.toMultiByte(kCP_Utf8)) return {};
    const char8* bytes = copy.text8();
    return bytes ? bytes : "";
}

std::u16string lowered(const std::string& utf8)
{
    String text;
    text.fromUTF8(utf8.c_str());
    std::u16string units;
    const char16* raw = text.text16();
    for (int32 i = 0; raw && i < text.length(); ++i)
        units.push_back(ConstString::toLower16(raw[i]));
    return units;
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool isFolderOnDisk(const std::string& text)
{
    struct stat status = {};
    return ::stat(text.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Own children whose objects went before they were reaped: a keep-running child, or
// one just sent SIGHUP. Every later spawn or release reaps those that have ended, so
// they do not stay zombies for the life of this process.
class LeftChildren
{
public:
    void add(int32 processId)
    {
        std::lock_guard guard(lock);
        pending.push_back(processId);
        reapEnded();
    }

    void sweep()
    {
        std::lock_guard guard(lock);
        reapEnded();
    }

private:
    // The caller must hold the lock; taking it here again would deadlock, as std::mutex is not
    // recursive. WNOHANG keeps a living child from blocking the sweep, and ECHILD drops an id that
    // is no longer our child to reap.
    void reapEnded()
    {
        std::erase_if(pending,
                      [](int32 processId)
                      {
                          int status = 0;
                          const pid_t answer = ::waitpid(processId, &status, WNOHANG);
                          return answer == processId || (answer < 0 && errno == ECHILD);
                      });
    }

    std::mutex lock;
    std::vector<int32> pending;
};

LeftChildren& leftChildren()
{
    // Never destroyed: a child may be handed over while the process exits.
    static LeftChildren* const children = new LeftChildren;
    return *children;
}

// The state letter of /proc/<pid>/stat: the first letter after the name's ')'.
char processState(int32 processId)
{
    std::ifstream file("/proc/" + std::to_string(processId) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name may itself contain ')', so the last one counts: in "12 (a) b) S 1" the state is S.
    // A file that cannot be read gives '?'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return '?';
    return line[close + 2];
}

std::string executableOfProcess(int32 processId)
{
    char buffer[4096];
    const std::string link = "/proc/" + std::to_string(processId) + "/exe";
    // readlink writes no terminator, so the text is built from the returned length. An unreadable
    // link gives an empty text, which matches no path.
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof(buffer) - 1);
    if (length <= 0) return {};
    return std::string(buffer, size_t(length));
}

std::vector<int32> allProcessIds()
{
    std::vector<int32> ids;
    DIR* folder = ::opendir("/proc");
    if (!folder) return ids;
    while (const dirent* entry = ::readdir(folder))
    {
        char* end = nullptr;
        const long id = std::strtol(entry->d_name, &end, 10);
        // Only names that are numbers throughout are processes; entries such as self are passed
        // over.
        if (end != entry->d_name && *end == '\0' && id > 0) ids.push_back(int32(id));
    }
    ::closedir(folder);
    return ids;
}

// File actions and attributes of a spawn, freed with the scope.
class SpawnSetup
{
public:
    SpawnSetup()
    {
        valid = ::posix_spawn_file_actions_init(&actions) == 0;
        valid = valid && ::posix_spawnattr_init(&attributes) == 0;
        // The child's standard descriptors on /dev/null, then nothing else of ours.
        valid = valid && ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0;
        valid = valid && ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0;
        valid = valid && ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
        // Added last because the actions run in order: 0 to 2 are open on /dev/null by then, and
        // everything from 3 up is closed.
        valid = valid && ::posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool valid = false;
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
};

} // namespace

// Neither stops nor waits for the process. Only a child that isRunning has not reaped is handed
// over; a found process is not ours to reap.
LinuxSystemProcess::~LinuxSystemProcess()
{
    if (ownChild && processId > 0) leftChildren().add(processId);
}

// The caller owns the result; null means that no executable was found or the spawn failed.
LinuxSystemProcess* LinuxSystemProcess::create(const FNPath& path, const std::vector<String>* arguments,
                                               int32 architecture)
{
    auto* process = new LinuxSystemProcess;
    if (process->spawn(path, arguments, architecture)) return process;
    delete process;
    return nullptr;
}

// A negative id searches all processes, any other checks just that one. The caller owns the
// result, null when nothing matches.
LinuxSystemProcess* LinuxSystemProcess::createFound(const FNPath& path, int64 processId)
{
    auto* process = new LinuxSystemProcess;
    if (process->findByPath(path, processId)) return process;
    delete process;
    return nullptr;
}

// SIGHUP can be handled or ignored, so the process may still run afterwards; isRunning tells.
void LinuxSystemProcess::terminate()
{
    if (processId != -1) ::kill(processId, SIGHUP);
}

bool LinuxSystemProcess::bringToFront()
{
    return false;
}

bool LinuxSystemProcess::isRunning()
{
    // Until the deadline set by spawn, the answer is true without a look at the process, even if
    // it has ended already.
    if (startDeadline != 0 && steadyNanoseconds() < startDeadline) return true;
    if (processId <= 0) return false;
    if (ownChild)
    {
        int status = 0;
        const pid_t answer = ::waitpid(processId, &status, WNOHANG);
        if (answer == 0) return true;
        if (answer == processId)
        {
            ownChild = false;
            // With -1 here, terminate cannot signal a stranger that was given the same id.
            processId = -1; // the id is free for the system to give again
            return false;
        }
        ownChild = false; // reaped elsewhere: ask the system as for any process
    }
    // Signal 0 only tests for existence. EPERM means the process is there but may not be signalled
    // by us.
    if (::kill(processId, 0) != 0 && errno != EPERM) return false;
    // A zombie still answers signal 0 although it has ended.
    return processState(processId) != 'Z';
}

// A plain file is its own executable. For a folder the property list names it: /opt/Foo with the
// value foo gives /opt/Foo/Contents/Linux/foo. An empty text means there is none.
std::string LinuxSystemProcess::executableOf(const FNPath& path)
{
    FNPath copy(path);
    copy.determineFileType(false);
    const std::string text = copy.nativeText();
    if (!copy.isFolder() && !isFolderOnDisk(text)) return text;
    Core::String executable;
    if (!Xml::readPropertyListString(text + "/Contents/Info.plist", "CFBundleExecutable", executable) ||
        executable.empty())
        return {};
    return text + "/Contents/Linux/" + executable;
}

bool LinuxSystemProcess::spawn(const FNPath& path, const std::vector<String>* arguments, int32)
{
    const std::string executable = executableOf(path);
    if (executable.empty()) return false;

    std::vector<std::string> texts;
    // By custom the first argument is the program's name: /opt/app/run gives run. Without a '/',
    // npos + 1 is 0 and the whole text is taken.
    texts.push_back(executable.substr(executable.rfind('/') + 1));
    if (arguments)
        for (const String& argument : *arguments)
            texts.push_back(utf8Of(argument));
    // Pointers are taken only once texts is complete, since a growing vector moves its strings and
    // would leave them dangling.
    std::vector<char*> vector;
    for (std::string& text : texts)
        vector.push_back(text.data());
    vector.push_back(nullptr);

    leftChildren().sweep();
    SpawnSetup setup;
    if (!setup.valid) return false;
    pid_t child = -1;
    if (::posix_spawn(&child, executable.c_str(), &setup.actions, &setup.attributes, vector.data(),
                      environ) != 0)
        return false;
    processId = child;
    ownChild = true;
    startDeadline = steadyNanoseconds() + kStartGraceNanoseconds;
    return true;
}

// Compares without case and only at whole path parts: /opt/app matches /opt/App/bin/x but not
// /opt/apple/x. This lets a package folder find the program running inside it.
bool LinuxSystemProcess::executableMatches(const std::string& executable, const std::string& path)
{
    if (path.empty()) return false;
    const std::u16string whole = lowered(executable);
    const std::u16string start = lowered(path);
    if (whole.size() < start.size() || whole.compare(0, start.size(), start) != 0) return false;
    return whole.size() == start.size() || whole[start.size()] == u'/' || start.back() == u'/';
}

bool LinuxSystemProcess::findByPath(const FNPath& path, int64 wantedId)
{
    const std::string text = path.nativeText();
    // Checked before the narrowing cast, which could otherwise turn a large id into that of
    // another process.
    if (wantedId > std::numeric_limits<int32>::max()) return false;
    const std::vector<int32> candidates =
        wantedId < 0 ? allProcessIds() : std::vector<int32>{int32(wantedId)};
    for (const int32 candidate : candidates)
    {
        if (!executableMatches(executableOfProcess(candidate), text)) continue;
        // ownChild is not set here, so isRunning probes with a signal instead of waitpid, which
        // works only on children.
        processId = candidate;
        return true;
    }
    return false;
}

} // namespace Quelmarsh::Platform
