#pragma once

#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/streams/compression/zlibengine.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/resources/fresourcearchive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

namespace Quelmarsh::Testing
{

// A temporary folder for archives and their sources; the archive caches and
// temporary files of the test stay inside it.
class ResourceFolderTest : public ::testing::Test
{
protected:
    ResourceFolderTest() : runtime("XDG_RUNTIME_DIR", folder / "run"), temporary("TMPDIR", folder / "run")
    {
        std::filesystem::create_directories(folder / "run");
        std::filesystem::permissions(folder / "run", std::filesystem::perms::owner_all);
    }

    void makeFile(const std::string& relative, const std::string& content)
    {
        std::filesystem::create_directories(std::filesystem::path(folder / relative).parent_path());
        writeFile(folder / relative, content);
    }

    Ref<FResourceArchive> archiveAt(const std::string& relative)
    {
        auto path = nativePath(folder / relative);
        return Ref<FResourceArchive>(new FResourceArchive(path.get()));
    }

    // Packs the folder into the archive file and opens it for reading.
    Ref<FResourceArchive> pack(const std::string& source, const std::string& archive, int32 flags)
    {
        auto from = nativePath(folder / source, kPathFolder);
        EXPECT_TRUE(archiveAt(archive)->buildFromFolder(from.get(), flags, nullptr));
        auto opened = archiveAt(archive);
        EXPECT_TRUE(opened->open());
        return opened;
    }

    TemporaryFolder folder;
    ScopedEnvironment runtime;
    ScopedEnvironment temporary;
};

// The compiled-in engine, as the program's start-up registers it.
inline void ensureZLibEngine()
{
    ASSERT_TRUE(ZLib::ZLibEngine::registerEngine());
}

// The entry's bytes through the file system, "(none)" when it does not open and
// "(failed)" when a read fails before the end.
inline std::string readEntry(FFileSystem& system, const char16* path)
{
    Ref<FPath> entry(new FPath(path, kPathFile));
    FStream* stream = system.openReadStream(entry.get(), 5);
    if (!stream) return "(none)";
    std::string content;
    char block[4096];
    int64 n = 0;
    while ((n = stream->readRaw(block, sizeof(block))) > 0)
        content.append(block, size_t(n));
    system.closeStream(stream);
    return n < 0 ? "(failed)" : content;
}

inline std::string le32(uint32 value)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(char(value >> (8 * i)));
    return bytes;
}

inline std::string le64(uint64 value)
{
    return le32(uint32(value)) + le32(uint32(value >> 32));
}

// Bytes that no engine makes smaller.
inline std::string noise(size_t count, uint32 seed = 7)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = char(generator());
    return bytes;
}

// The header every resource archive begins with.
inline const std::string kHeader("Quelmarsh Resource File\r\n", 25);

// One directory record as the archive stores it.
inline std::string record(uint32 flags, uint32 offset, uint32 size, const std::string& name)
{
    return le32(flags) + le32(offset) + le32(size) + name + std::string(1, '\0');
}

// A trailer in its short form, 16 bytes: directory size, record count, 16 and the tag.
inline std::string shortTrailer(uint32 directorySize, uint32 count, const char* tag = "KVQF")
{
    return le32(directorySize) + le32(count) + le32(16) + tag;
}

} // namespace Quelmarsh::Testing
