#pragma once

#include "system/fs/filesystembase.h"
#include "system/fs/volumeinfo.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Quelmarsh::FS::Testing
{

// A folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qmfs-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnvironment
{
public:
    ScopedEnvironment(std::string name, const std::string& value) : name(std::move(name))
    {
        if (const char* old = std::getenv(this->name.c_str())) previous = old;
        ::setenv(this->name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (previous)
            ::setenv(name.c_str(), previous->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

// Points HOME, the XDG folders and the system data folder of the process, and of the
// programs it starts meanwhile, into one folder for the life of the object.
class ScopedUserFolders
{
public:
    explicit ScopedUserFolders(const TemporaryFolder& home) : ScopedUserFolders(home.path) {}
    explicit ScopedUserFolders(const std::string& home)
        : homeVariable("HOME", home), data("XDG_DATA_HOME", home + "/data"), config("XDG_CONFIG_HOME", home + "/config"),
          cache("XDG_CACHE_HOME", home + "/cache"), state("XDG_STATE_HOME", home + "/state"),
          systemData("QUELMARSH_SYSTEM_DATA", home + "/system")
    {
    }

private:
    ScopedEnvironment homeVariable;
    ScopedEnvironment data;
    ScopedEnvironment config;
    ScopedEnvironment cache;
    ScopedEnvironment state;
    ScopedEnvironment systemData;
};

// The umask of the process for one scope; programs started meanwhile inherit it.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous;
};

// The permission bits of the item (links followed); 0 when it is missing.
inline mode_t modeOf(const std::string& path)
{
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// For the life of the object the calling thread obeys the mode bits of files and
// folders as any user does: a process of root loses, from its effective set only, the
// capabilities that let it read, write and change what its modes refuse (the others
// have none to lose). Tests of unwritable folders and read-only files so run as root.
class ScopedModeBitsObeyed
{
public:
    ScopedModeBitsObeyed()
    {
        if (::syscall(SYS_capget, &header, saved) != 0) return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[0].effective &= ~(1u << capability);
        changed = ::syscall(SYS_capset, &header, reduced) == 0;
    }
    ~ScopedModeBitsObeyed()
    {
        if (changed) ::syscall(SYS_capset, &header, saved);
    }
    ScopedModeBitsObeyed(const ScopedModeBitsObeyed&) = delete;
    ScopedModeBitsObeyed& operator=(const ScopedModeBitsObeyed&) = delete;

private:
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2] = {};
    bool changed = false;
};

// A file system of objects held in memory, for the operations that FilesystemBase
// builds itself. Listing is one level, in the order of the paths' text; every
// operation that is not needed answers an error. Records the paths of two-path calls.
class MemoryFilesystem : public FilesystemBase
{
public:
    struct Object
    {
        FileType type = kRegular;
        uint64 size = 0;
    };

    void add(const std::string& path, FileType type, uint64 size = 0) { objects[path] = {type, size}; }

    Core::Path current;
    std::map<std::string, Object> objects;
    mutable std::vector<std::pair<Core::String, Core::String>> twoPathCalls;

    Core::URI toURI(const Core::Path& path) const override
    {
        Core::URI uri;
        uri.scheme() = "mem";
        uri.setPath(path.text());
        return uri;
    }
    uint64 flags() const override { return 0; }
    Core::Path currentDirectory() const override { return current; }
    Core::Path temporaryDirectory() const override { return Core::Path("/tmp"); }
    const Core::String& forbiddenNameCharacters() const override
    {
        static const Core::String none;
        return none;
    }
    bool isValidName(const Core::String&) const override { return true; }
    Core::String makeValidName(const Core::String& name, char) const override { return name; }
    Result<Core::Path> canonical(const Core::Path& path) const override { return path; }
    Result<FileType> type(const Core::Path& path, bool) const override
    {
        const Object* object = find(path);
        if (!object) return missing();
        return object->type;
    }
    Result<uint64> size(const Core::Path& path) const override
    {
        const Object* object = find(path);
        if (!object) return missing();
        return object->size;
    }
    Result<TimePoint> lastModified(const Core::Path&) const override { return unused(); }
    Result<bool> exists(const Core::Path& path) const override { return find(path) != nullptr; }
    Result<bool> isInTrash(const Core::Path&) const override { return unused(); }
    Result<Core::Path> readSymlink(const Core::Path&) const override { return unused(); }
    Result<> iterate(const Core::Path& folder, IterationOption,
                     const IterationCallback& callback) const override
    {
        const Object* listed = find(folder);
        if (!listed || listed->type != kDirectory) return missing();
        const std::string prefix = folder.text() + "/";
        for (const auto& [path, object] : objects)
        {
            if (!path.starts_with(prefix) || path.find('/', prefix.size()) != std::string::npos) continue;
            if (!callback(*this, DirectoryEntry{Core::Path(path), object.type})) break;
        }
        return {};
    }
    Result<std::vector<Core::Path>> volumes() const override { return unused(); }
    Result<Core::Path> volumeOf(const Core::Path&) const override { return unused(); }
    Result<VolumeInfo> volumeInfo(const Core::Path&) const override { return unused(); }
    Result<> setCurrentDirectory(const Core::Path&) const override { return unused(); }
    Result<> createFile(const Core::Path&) const override { return unused(); }
    Result<std::shared_ptr<IStream>> open(const Core::Path&, int32, bool) const override { return unused(); }
    Result<> createDirectory(const Core::Path&) const override { return unused(); }
    Result<> createDirectories(const Core::Path&) const override { return unused(); }
    Result<> createHardLink(const Core::Path& existing, const Core::Path& link) const override
    {
        return recordTwoPaths(existing, link);
    }
    Result<Core::Path> createSymlink(const Core::Path& target, const Core::Path& link) const override
    {
        recordTwoPaths(target, link);
        return link;
    }
    Result<> copy(const Core::Path& from, const Core::Path& to) const override
    {
        return recordTwoPaths(from, to);
    }
    Result<> copyRecursive(const Core::Path& from, const Core::Path& to) const override
    {
        return recordTwoPaths(from, to);
    }
    Result<> move(const Core::Path& from, const Core::Path& to) const override
    {
        return recordTwoPaths(from, to);
    }
    Result<> remove(const Core::Path&) const override { return unused(); }
    Result<> removeRecursive(const Core::Path&) const override { return unused(); }
    Result<> setLastModified(const Core::Path&, TimePoint) const override { return unused(); }
    Result<> moveToTrash(const Core::Path&) const override { return unused(); }

    static Error missing() { return Error::system(ENOENT, "No such file or directory"); }
    static Error unused() { return Error::generic("not in the memory file system"); }

private:
    const Object* find(const Core::Path& path) const
    {
        const auto found = objects.find(path.text());
        return found == objects.end() ? nullptr : &found->second;
    }
    Result<> recordTwoPaths(const Core::Path& first, const Core::Path& second) const
    {
        twoPathCalls.emplace_back(first.text(), second.text());
        return {};
    }
};

} // namespace Quelmarsh::FS::Testing
