#include "system/platform/mounts_linux.h"

#include "base/atcodeexit.h"
#include "base/immortal.h"

#include "system/platform/replaceablepath.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <utility>

namespace Quelmarsh::FS::Platform
{
namespace
{

constinit ReplaceablePath mountInfoPath("/proc/self/mountinfo");

bool isOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

// The kernel writes space, tab, newline and backslash of paths as \ooo.
Core::String unescape(Core::StringView field)
{
    Core::String text;
    text.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1]) &&
            isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3]))
        {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
        }
        else
            text += field[i];
    }
    return text;
}

std::vector<Core::StringView> splitFields(Core::StringView line)
{
    std::vector<Core::StringView> fields;
    size_t start = 0;
    while (start < line.size())
    {
        const size_t end = std::min(line.find(' ', start), line.size());
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

bool parseNumber(Core::StringView text, uint32& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool hasOption(Core::StringView options, Core::StringView wanted)
{
    size_t start = 0;
    while (start <= options.size())
    {
        const size_t end = std::min(options.find(',', start), options.size());
        if (options.substr(start, end - start) == wanted) return true;
        start = end + 1;
    }
    return false;
}

// Fields: id, parent id, major:minor, root, mount point, options, optional fields...,
// "-", type, source, super options.
bool parseLine(Core::StringView line, MountRecord& record)
{
    const auto fields = splitFields(line);
    const auto separator = std::find(fields.begin(), fields.end(), Core::StringView("-"));
    if (separator - fields.begin() < 6 || fields.end() - separator < 4) return false;

    const Core::StringView device = fields[2];
    const size_t colon = device.find(':');
    if (colon == Core::StringView::npos || !parseNumber(device.substr(0, colon), record.major) ||
        !parseNumber(device.substr(colon + 1), record.minor))
        return false;

    record.mountPoint = unescape(fields[4]);
    record.fileSystemType = unescape(separator[1]);
    record.source = unescape(separator[2]);
    record.readOnly = hasOption(fields[5], "ro") || hasOption(separator[3], "ro");
    return !record.mountPoint.empty();
}

bool readWholeFile(const Core::String& path, Core::String& text, int& error)
{
    FILE* file = std::fopen(path.c_str(), "re");
    if (!file)
    {
        error = errno;
        return false;
    }
    std::array<char, 4096> buffer;
    size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        text.append(buffer.data(), count);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) error = EIO;
    return !failed;
}

} // namespace

std::vector<MountRecord> parseMountInfo(Core::StringView text)
{
    std::vector<MountRecord> records;
    size_t start = 0;
    while (start < text.size())
    {
        const size_t end = std::min(text.find('\n', start), text.size());
        MountRecord record;
        if (parseLine(text.substr(start, end - start), record)) records.push_back(std::move(record));
        start = end + 1;
    }
    return records;
}

bool isPseudoFileSystem(Core::StringView fileSystemType)
{
    static constexpr std::array<Core::StringView, 27> kPseudo = {
        "autofs", "binfmt_misc", "bpf",      "cgroup",     "cgroup2",         "configfs",   "debugfs",
        "devpts", "devtmpfs",    "efivarfs", "fusectl",    "hugetlbfs",       "mqueue",     "nsfs",
        "proc",   "pstore",      "ramfs",    "rpc_pipefs", "securityfs",      "selinuxfs",  "sysfs",
        "tmpfs",  "tracefs",     "nfsd",     "rootfs",     "fuse.gvfsd-fuse", "fuse.portal"};
    return std::find(kPseudo.begin(), kPseudo.end(), fileSystemType) != kPseudo.end();
}

std::vector<MountRecord> readMountTable(int& error)
{
    Core::String text;
    if (!readWholeFile(mountInfoFile(), text, error)) return {};
    return parseMountInfo(text);
}

namespace
{

// The open mount table whose change marks tell its version. Static storage with nothing
// to destroy: threads may ask while the process runs its exit handlers.
struct WatchedTable
{
    std::mutex lock;
    int watched = -1;
    uint64 version = 0;
    bool closeRegistered = false;
};

WatchedTable& watchedTable()
{
    static Immortal<WatchedTable> table;
    return *table;
}

// The file is closed when the code goes, so an unloaded module keeps no descriptor open
// in its host; a later question opens it again.
void closeWatchedTable()
{
    WatchedTable& table = watchedTable();
    std::lock_guard guard(table.lock);
    if (table.watched >= 0) ::close(std::exchange(table.watched, -1));
}

} // namespace

uint64 mountTableVersion()
{
    WatchedTable& table = watchedTable();
    std::lock_guard guard(table.lock);
    int& watched = table.watched;
    uint64& version = table.version;
    if (mountInfoPath.isReplaced())
    {
        // Watched again from scratch once the system's table is back.
        if (watched >= 0) ::close(std::exchange(watched, -1));
        return ++version;
    }
    if (watched < 0)
    {
        // The kernel marks this open file at every change of the table after it.
        watched = ::open(mountInfoFile().c_str(), O_RDONLY | O_CLOEXEC);
        if (!std::exchange(table.closeRegistered, true)) runAtCodeExit(closeWatchedTable);
        return ++version;
    }
    // The poll itself clears the mark, so each change is seen once.
    pollfd change{watched, POLLPRI, 0};
    if (::poll(&change, 1, 0) != 0) ++version;
    return version;
}

Core::String mountInfoFile()
{
    return mountInfoPath.get();
}

Core::String replaceMountInfoFile(const Core::String& path)
{
    return mountInfoPath.replace(path);
}

} // namespace Quelmarsh::FS::Platform
