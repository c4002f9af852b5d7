#pragma once

#include "base/codepage.h"
#include "framework/streams/tests/resourcearchive_testsupport.h"
#include "media/content/archives/archivefiletypes.h"
#include "media/content/archives/archiveinfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Quelmarsh::QmMedia::Testing
{

using namespace Quelmarsh::Testing;

// The 16 bytes of the identity that the packs of the tests carry.
inline const FUID kPackId(0x0123ABCD, 0x4567EF01, 0x89ABCDEF, 0x76543210);
inline const char8* const kPackDigits = "0123ABCD4567EF0189ABCDEF76543210";

// The XML of a description; a null format leaves "ArchiveInfoVersion" out.
inline std::string descriptionXml(const char8* format, const char8* name = "Drums", const FUID& id = kPackId)
{
    Ref<ArchiveInfo> info(new ArchiveInfo);
    info->setUID(id);
    if (format) info->set(ArchiveInfo::kArchiveInfoVersion, String(format));
    info->set(ArchiveInfo::kVersion, String("2.1"));
    info->set(ArchiveInfo::kShortName, String(name));
    info->set(ArchiveInfo::kLongName, String(name));
    Ref<FMemoryStream> stream(new FMemoryStream);
    EXPECT_TRUE(info->writeOwnXml(stream.get()));
    if (!format)
    {
        // Storing writes every key; a description of an older writer has no format.
        std::string text(reinterpret_cast<const char*>(stream->getData()), size_t(stream->getSize()));
        const size_t at = text.find("ArchiveInfoVersion");
        EXPECT_NE(at, std::string::npos);
        const size_t from = text.rfind('<', at);
        text.erase(from, text.find('>', at) + 1 - from);
        return text;
    }
    return std::string(reinterpret_cast<const char*>(stream->getData()), size_t(stream->getSize()));
}

// A temporary folder for pack sources and packs, with the content file types
// registered as the server's start-up registers them.
class PackFolderTest : public ResourceFolderTest
{
protected:
    PackFolderTest() { registerArchiveFileTypes(); }

    // Packs the source folder into the archive file, with or without the engine.
    void build(const std::string& source, const std::string& archive, bool useEngine = false)
    {
        if (useEngine) ensureZLibEngine();
        auto from = nativePath(folder / source, kPathFolder);
        const int32 flags = FResourceArchive::kRecurse | (useEngine ? FResourceArchive::kUseEngine : 0);
        ASSERT_TRUE(archiveAt(archive)->buildFromFolder(from.get(), flags, nullptr));
    }

    // A pack with one sample and the description in the given entry.
    void buildPack(const std::string& archive, const std::string& description, bool useEngine = false,
                   const char8* entry = "archive_info.xml")
    {
        const std::string source = archive + ".src";
        makeFile(source + "/Samples/kick.wav", bytePattern(5000));
        makeFile(source + "/.quelmarsh/" + entry, description);
        build(source, archive, useEngine);
    }
};

// The number of descriptors the process holds.
inline int openDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The UTF-8 text of a framework string.
inline std::string text8(const String& text)
{
    String copy(text);
    copy.toMultiByte(kCP_Utf8);
    return copy.isEmpty() ? "" : copy.text8();
}

} // namespace Quelmarsh::QmMedia::Testing
