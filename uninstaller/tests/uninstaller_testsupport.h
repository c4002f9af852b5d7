#pragma once

#include "system/platform/dir_reader.h"
#include "system/tests/fs_testsupport.h"
#include "uninstaller/appdelegate.h"
#include "uninstaller/removalrun.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace Quelmarsh::Wendrake::Testing
{

using FS::Testing::readFile;
using FS::Testing::TemporaryFolder;
using FS::Testing::writeFile;

// A product's resource folder and the shared dependencies folder in a temporary
// folder, with a delegate that writes its messages into a string.
class UninstallerWorld
{
public:
    explicit UninstallerWorld(const std::string& resourceName = "Resources",
                              const std::string& dependenciesName = "dependencies")
        : resources(folder / resourceName), dependencies(folder / dependenciesName + "/"),
          home(folder / "home"), delegate(Locations{resources, dependencies, home}, log)
    {
        std::filesystem::create_directories(resources);
        std::filesystem::create_directories(dependencies);
        std::filesystem::create_directories(home);
    }

    void resource(const std::string& name, const std::string& text) const
    {
        writeFile(resources + "/" + name, text);
    }
    void dependencyFile(const std::string& name, const std::string& text) const
    {
        writeFile(dependencies + name, text);
    }
    // A file of the home folder, replaced as a whole the way a careful writer does, so
    // that a reader never sees it half written.
    void writeHome(std::string_view name, const std::string& text) const
    {
        const std::string path = home + "/" + std::string(name);
        writeFile(path + ".new", text);
        std::filesystem::rename(path + ".new", path);
    }
    // A resource script that the shell runs.
    void script(const std::string& body) const { resource("uninstall_actions.sh", body); }

    // Everything written so far, and forgets it.
    std::string output()
    {
        std::string text = stream.str();
        stream.str({});
        return text;
    }

    TemporaryFolder folder;
    std::string resources;
    std::string dependencies;
    std::string home;
    std::ostringstream stream;
    LineLog log{stream};
    AppDelegate delegate;
};

// A stand-in for pkexec: records its arguments (each ended by a NUL byte) in a file,
// writes a text and exits with a chosen status.
class RecordingHelper
{
public:
    explicit RecordingHelper(int status, const std::string& output = {})
    {
        writeFile(path, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + record + "'\nprintf '%s' '" + output +
                            "'\nexit " + std::to_string(status) + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    bool ran() const { return std::filesystem::exists(record); }
    std::vector<std::string> arguments() const
    {
        std::vector<std::string> result;
        const std::string bytes = readFile(record);
        for (std::size_t start = 0; start < bytes.size();)
        {
            const std::size_t end = bytes.find('\0', start);
            result.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
        return result;
    }

    TemporaryFolder folder;
    std::string path = folder / "pkexec";
    std::string record = folder / "arguments";
};

// The real shell with the given helper and progress interval.
inline RemovalSettings removalSettings(const std::string& helper,
                                       std::chrono::milliseconds interval = std::chrono::seconds(1))
{
    RemovalSettings settings;
    settings.helper = helper;
    settings.progressInterval = interval;
    return settings;
}

// Lists folders through the system's reader in name order, so that expected output
// does not depend on the file system's order. Installed for one scope.
class SortedFolderListing
{
public:
    SortedFolderListing()
    {
        reader.system = &FS::Platform::directoryReader();
        previous = FS::Platform::replaceDirectoryReader(&reader);
    }
    ~SortedFolderListing() { FS::Platform::replaceDirectoryReader(previous); }
    SortedFolderListing(const SortedFolderListing&) = delete;
    SortedFolderListing& operator=(const SortedFolderListing&) = delete;

private:
    class Listing : public FS::Platform::IFolderListing
    {
    public:
        Listing(FS::Platform::FolderIdentity identity, std::vector<FS::Platform::FolderRecord> records)
            : folder(identity), records(std::move(records))
        {
        }
        FS::Platform::FolderIdentity identity() const override { return folder; }
        bool next(FS::Platform::FolderRecord& record, int&) override
        {
            if (index == records.size()) return false;
            record = records[index++];
            return true;
        }

    private:
        FS::Platform::FolderIdentity folder;
        std::vector<FS::Platform::FolderRecord> records;
        std::size_t index = 0;
    };

    class Reader : public FS::Platform::IDirectoryReader
    {
    public:
        FS::Platform::IDirectoryReader* system = nullptr;

        std::unique_ptr<FS::Platform::IFolderListing> open(const Core::String& path, int& error) override
        {
            std::unique_ptr<FS::Platform::IFolderListing> listing = system->open(path, error);
            if (!listing) return nullptr;
            std::vector<FS::Platform::FolderRecord> records;
            FS::Platform::FolderRecord record;
            while (listing->next(record, error))
                records.push_back(record);
            std::sort(records.begin(), records.end(),
                      [](const auto& a, const auto& b) { return a.name < b.name; });
            return std::make_unique<Listing>(listing->identity(), std::move(records));
        }
        mode_t status(const Core::String& path, bool followLinks, int& error) override
        {
            return system->status(path, followLinks, error);
        }
        Core::String readLink(const Core::String& path, int& error) override
        {
            return system->readLink(path, error);
        }
    };

    Reader reader;
    FS::Platform::IDirectoryReader* previous = nullptr;
};

// How often part occurs in text, overlapping occurrences counted.
inline std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace Quelmarsh::Wendrake::Testing
