/*
 * Tests replaceFile() and readFile(), which open a file and pass its stream to a callback, and the
 * saving and loading of ArchiveInfo files. The callback's result decides whether the new contents
 * take the old file's place. Results are read back with the standard library, so the check does
 * not depend on the framework's own streams.
 */
#include "media/content/archives/replacefile.h"

#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/fstream.h"
#include "media/content/archives/archiveinfo.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

std::string contentsOf(const std::string& file)
{
    // Binary mode keeps the bytes as they are. A missing file gives an empty string, the same as
    // an empty one.
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Owns one reference to the path and releases it at the end of the scope. A copy would release it
// a second time, so use the holder in place.
struct PathHolder
{
    explicit PathHolder(const std::string& text) : path(FNPath::newFromUtf8(text)) {}
    ~PathHolder() { path->release(); }
    FNPath* path;
};

bool writeText(FStream* stream, const std::string& text)
{
    // Counts as success only if every byte was written.
    return stream->writeRaw(text.data(), int32(text.size())) == int64(text.size());
}

TEST(ReplaceFile, ReplacesOnlyAfterASuccessfulWrite)
{
    FS::Testing::TemporaryFolder folder;
    const std::string file = folder / "archive_info.xml";
    PathHolder path(file);

    ASSERT_TRUE(replaceFile(path.path, [](FStream* stream) { return writeText(stream, "first"); }));
    EXPECT_EQ("first", contentsOf(file));
    ASSERT_TRUE(replaceFile(path.path, [](FStream* stream) { return writeText(stream, "second"); }));
    EXPECT_EQ("second", contentsOf(file));

    // The bytes are written in full before the callback reports failure, so the old contents must
    // survive even when the new ones were already written out.
    EXPECT_FALSE(replaceFile(path.path, [](FStream* stream) { return writeText(stream, "half") && false; }));
    EXPECT_EQ("second", contentsOf(file));
    EXPECT_FALSE(std::filesystem::exists(file + ".new"));

    std::string read;
    EXPECT_TRUE(readFile(path.path,
                         [&](FStream* stream)
                         {
                             char buffer[16] = {};
                             // The text is cut to the count that was read, 6 of the 16 bytes for
                             // "second".
                             read.assign(buffer, std::size_t(stream->readRaw(buffer, sizeof buffer)));
                             return true;
                         }));
    EXPECT_EQ("second", read);
}

TEST(ReplaceFile, FailsWhereNoFileCanBeMade)
{
    FS::Testing::TemporaryFolder folder;
    std::ofstream(folder / "plain") << "x";
    // "plain" is a file, so nothing can be created below it. The callbacks here return true, so a
    // false result can only come from the file handling.
    PathHolder blocked(folder / "plain/inside.xml");
    EXPECT_FALSE(replaceFile(blocked.path, [](FStream*) { return true; }));
    PathHolder missing(folder / "missing.xml");
    EXPECT_FALSE(readFile(missing.path, [](FStream*) { return true; }));
    EXPECT_FALSE(replaceFile(nullptr, [](FStream*) { return true; }));
}

TEST(ArchiveInfoFile, SavesAndLoads)
{
    FS::Testing::TemporaryFolder folder;
    // The test does not create the .quelmarsh folder itself; saving has to work all the same.
    PathHolder path(folder / ".quelmarsh/archive_info.xml");
    ArchiveInfo* info = ArchiveInfo::createDefault();
    info->set(ArchiveInfo::kShortName, String("S"));
    info->set(ArchiveInfo::kLongName, String("Long"));
    ASSERT_TRUE(info->saveFile(path.path));

    ArchiveInfo loaded;
    ASSERT_TRUE(loaded.loadFile(path.path));
    EXPECT_TRUE(loaded.isValid());
    // The loaded description must equal the one in memory, so info is released only after this.
    EXPECT_EQ(0, loaded.compare(info));
    info->release();

    PathHolder missing(folder / "none.xml");
    EXPECT_FALSE(loaded.loadFile(missing.path));
}

} // namespace
} // namespace Quelmarsh::QmMedia
