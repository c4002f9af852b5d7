#pragma once

#include "media/content/manager/contentfilter.h"
#include "media/content/manager/tests/manager_testsupport.h"
#include "system/platform/dir_reader.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::Testing
{

// Folders that exist but cannot be listed, for as long as the scope lasts: the
// listing fails with EACCES, everything else goes to the reader installed before.
// (Tests may run as root, for whom no permission bits make a folder unreadable.)
class UnlistableFolders : public FS::Platform::IDirectoryReader
{
public:
    explicit UnlistableFolders(std::set<std::string> folders)
        : folders(std::move(folders)), inner(&FS::Platform::directoryReader()),
          previous(FS::Platform::replaceDirectoryReader(this))
    {
    }
    ~UnlistableFolders() override { FS::Platform::replaceDirectoryReader(previous); }
    UnlistableFolders(const UnlistableFolders&) = delete;
    UnlistableFolders& operator=(const UnlistableFolders&) = delete;

    std::unique_ptr<FS::Platform::IFolderListing> open(const Core::String& path, int& error) override
    {
        std::string text(path);
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        if (folders.count(text))
        {
            error = EACCES;
            return nullptr;
        }
        return inner->open(path, error);
    }
    mode_t status(const Core::String& path, bool followLinks, int& error) override
    {
        return inner->status(path, followLinks, error);
    }
    Core::String readLink(const Core::String& path, int& error) override
    {
        return inner->readLink(path, error);
    }

private:
    std::set<std::string> folders;
    FS::Platform::IDirectoryReader* inner;
    FS::Platform::IDirectoryReader* previous;
};

// A content filter that refuses the identities in its list.
class RefusingFilter : public IContentFilter
{
public:
    bool accept(Content* content) override { return !refused.count(idDigits(content->getUID())); }
    bool relocationPath(Content*, FNPath*&) override { return false; }
    int32 contentType(Content*, String&) override { return -1; }

    std::set<std::string> refused;
};

// A machine of its own for the whole start-up: the user's support folder
// "<home>/data", the machine's "<home>/machine", packs written where the test says,
// and the process-wide manager released afterwards.
class StartupTest : public ManagerTest
{
protected:
    StartupTest() : machine("QUELMARSH_SYSTEM_DATA", preferences.folder / "machine")
    {
        std::filesystem::create_directories(machineSupport());
    }
    ~StartupTest() override
    {
        ContentManager::releaseInstance(false);
        gContentFilter = nullptr;
    }

    std::string userSupport() const { return preferences.folder / "data"; }
    std::string machineSupport() const { return preferences.folder / "machine"; }

    // A pack at the path (made with its folders) with the identity and version.
    void writePack(const std::string& path, const FUID& id, const char8* version,
                   const DescriptionFields& fields = {})
    {
        Ref<ArchiveInfo> info(new ArchiveInfo);
        info->setUID(id);
        info->set(ArchiveInfo::kArchiveInfoVersion, String("6"));
        info->set(ArchiveInfo::kVersion, String(version));
        info->set(ArchiveInfo::kShortName, String("Lib"));
        info->set(ArchiveInfo::kLongName, String("Library"));
        for (const auto& [field, text] : fields)
            info->set(field, String(text.c_str(), kCP_Utf8, int32(text.size()), false));
        Ref<FMemoryStream> stream(new FMemoryStream);
        ASSERT_TRUE(info->writeOwnXml(stream.get()));
        const std::string built = "built-" + std::to_string(++packCount) + ".qyxsound";
        buildPack(built,
                  std::string(reinterpret_cast<const char*>(stream->getData()), size_t(stream->getSize())));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::rename(folder / built, path);
    }

    // A restored library of the pack file as the saved state gives it back: its
    // description and file time, no open pack.
    Content* restoreLibraryOf(ContentManager& manager, const std::string& path)
    {
        auto file = nativePath(path);
        Content* content = Content::create(file.get());
        EXPECT_NE(content, nullptr) << path;
        if (!content) return nullptr;
        content->closePack();
        EXPECT_TRUE(manager.getRestoredLibraries().insert(content));
        return content;
    }

    FS::Testing::ScopedEnvironment machine;
    int packCount = 0;
};

// The identity texts of a map, in its order.
inline std::vector<std::string> idsOf(const ContentMap& map)
{
    std::vector<std::string> ids;
    for (const auto& [id, content] : map)
        ids.push_back(idDigits(id));
    return ids;
}

// The UTF-8 texts of a list of paths, in order.
inline std::vector<std::string> textsOf(const CmContainer& paths)
{
    std::vector<std::string> texts;
    for (int32 i = 0; i < paths.getCount(); ++i)
        texts.push_back(static_cast<FPath*>(paths.at(i))->toUtf8String());
    return texts;
}

} // namespace Quelmarsh::QmMedia::Testing
