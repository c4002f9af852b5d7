/*
 * Checks how a named file in a bundle's Contents/Resources folder is opened as a stream with its
 * size. One test builds a bundle on disk and uses a single resource object for several lookups, so
 * that replacing and keeping its stream can both be seen. The other passes no bundle.
 */
#include "framework/filesystem/native/systemfolders.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/streams/fstream.h"
#include "system/info/bundle.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

// Reads from the current position in pieces of up to 64 bytes until a count of 0.
std::string contentOf(FStream& stream)
{
    std::string bytes;
    char buffer[64];
    while (const int64 count = stream.readRaw(buffer, sizeof(buffer)))
        if (count > 0) bytes.append(buffer, size_t(count));
    return bytes;
}

TEST(BundleResource, OpensAFileOfTheResourcesFolder)
{
    TemporaryFolder folder;
    const std::string bundle = folder / "Sounds.bundle";
    std::filesystem::create_directories(bundle + "/Contents/Resources/Sub folder");
    writeFile(bundle + "/Contents/Resources/kit list.xml", "<kit/>\n");
    writeFile(bundle + "/Contents/Resources/Sub folder/ü.txt", "umlaut");
    const System::Bundle sounds(bundle);

    SystemFolders::BundleResource resource;
    ASSERT_TRUE(SystemFolders::getBundleResource(resource, "kit list.xml", &sounds));
    // Six characters and the line break make 7 bytes.
    EXPECT_EQ(resource.size, 7);
    ASSERT_NE(resource.stream, nullptr);
    EXPECT_EQ(contentOf(*resource.stream), "<kit/>\n");

    // The name is the whole relative path; the stream held before is given up.
    ASSERT_TRUE(SystemFolders::getBundleResource(resource, "Sub folder/ü.txt", &sounds));
    EXPECT_EQ(resource.size, 6);
    EXPECT_EQ(contentOf(*resource.stream), "umlaut");

    // A missing file, a folder, an empty name and a null name all fail and must leave the earlier
    // stream and size in place.
    FStream* kept = resource.stream;
    EXPECT_FALSE(SystemFolders::getBundleResource(resource, "missing.xml", &sounds));
    EXPECT_FALSE(SystemFolders::getBundleResource(resource, "Sub folder", &sounds));
    EXPECT_FALSE(SystemFolders::getBundleResource(resource, "", &sounds));
    EXPECT_FALSE(SystemFolders::getBundleResource(resource, nullptr, &sounds));
    EXPECT_EQ(resource.stream, kept);
    EXPECT_EQ(resource.size, 6);
    // The last stream still belongs to the caller.
    resource.stream->release();
}

TEST(BundleResource, WithoutBundleLooksInTheProgramsOwn)
{
    SystemFolders::BundleResource resource;
    EXPECT_FALSE(SystemFolders::getBundleResource(resource, "no-such-resource.qm"));
    EXPECT_EQ(resource.stream, nullptr);
}

} // namespace
} // namespace Quelmarsh
