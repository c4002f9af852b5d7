/*
 * Tests which files a resource archive agrees to open, mostly with bytes put together by hand. A
 * file is a header line, entry data, directory records and a trailer giving the directory's size,
 * its record count and a format tag. The helpers record and shortTrailer build the last two, and
 * openBytes writes the result to disk and tries it. Other tests cover a missing engine, registered
 * formats and naming the file late.
 */
#include "cm/cmlinkedlist.h"
#include "framework/services/tests/translationtestsupport.h"
#include "framework/streams/tests/resourcearchive_testsupport.h"

#include "framework/streams/resources/resourcefileformat.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

using Testing::kHeader;
using Testing::record;
using Testing::shortTrailer;

class ResourceArchiveOpening : public ResourceFolderTest
{
protected:
    // The success goes out through opened, so that a test can also try to read from an archive
    // that failed to open.
    Ref<FResourceArchive> openBytes(const std::string& bytes, bool& opened)
    {
        writeFile(folder / "hand.kvq", bytes);
        auto archive = archiveAt("hand.kvq");
        opened = archive->open();
        return archive;
    }
};

// Data starts right after a header line ended by LF alone; a name without the UTF-8
// mark is in the system code page (0x8E is é in Mac Roman).
TEST_F(ResourceArchiveOpening, ALineFeedHeaderAndACodePageName)
{
    bool opened = false;
    // Without the CR the header has 24 bytes, so the data is at 24. The directory size is 12 bytes
    // of fields plus "caf", the one byte 0x8E and the NUL, 17 in all.
    auto archive = openBytes(std::string("Quelmarsh Resource File\n") + "xy" + record(0x2, 24, 2, "caf\x8E") +
                                 shortTrailer(17, 1),
                             opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(readEntry(*archive, u"/caf\u00E9"), "xy");
}

TEST_F(ResourceArchiveOpening, DamagedFilesFailToOpen)
{
    // Each folder record holds the next one, so 300 of them make a path 300 levels deep in a
    // directory of 4200 bytes.
    std::string nested;
    for (int i = 0; i < 300; ++i)
        nested += record(0x9, 0, 0, "d");
    const struct
    {
        const char* fault;
        std::string bytes;
    } cases[] = {
        {"sound file", kHeader + "xy" + record(0xA, 25, 2, "f") + shortTrailer(14, 1)},
        {"header",
         std::string("Quelmarsh Resource Filx\r\n") + "xy" + record(0xA, 25, 2, "f") + shortTrailer(14, 1)},
        {"unknown tag", kHeader + "xy" + record(0xA, 25, 2, "f") + shortTrailer(14, 1, "KVQX")},
        {"data past the data area", kHeader + "xy" + record(0xA, 25, 3, "f") + shortTrailer(14, 1)},
        {"data inside the header", kHeader + "xy" + record(0xA, 3, 2, "f") + shortTrailer(14, 1)},
        {"directory larger than the file", kHeader + "xy" + record(0xA, 25, 2, "f") + shortTrailer(1000, 1)},
        {"negative directory size", kHeader + "xy" + record(0xA, 25, 2, "f") + shortTrailer(uint32(-5), 1)},
        {"more records than the directory holds",
         kHeader + "xy" + record(0xA, 25, 2, "f") + shortTrailer(14, 2)},
        {"folders nested too deep", kHeader + nested + shortTrailer(uint32(nested.size()), 300)},
        {"cut trailer", kHeader + "xy" + record(0xA, 25, 2, "f") + shortTrailer(14, 1).substr(4)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fault);
        bool opened = false;
        auto archive = openBytes(c.bytes, opened);
        // The first case is the sound file the others damage.
        EXPECT_EQ(opened, std::string(c.fault) == "sound file");
        if (!opened)
        {
            EXPECT_EQ(readEntry(*archive, u"/f"), "(none)");
        }
    }
}

TEST_F(ResourceArchiveOpening, AnEngineThatIsNotInstalledFailsWithOneAlert)
{
    // Made before the opening so that it receives the alert.
    RecordingDialog dialog;
    bool opened = true;
    // The directory is empty and the record count 0, so the unknown engine name is the only
    // obstacle to opening.
    openBytes(kHeader + "0123456789ABCDEF0123456789ABCDEF" + le32(0) + le32(0) + le32(48) + "KVQ2", opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(dialog.messages,
              std::vector<std::u16string>{u"Resource File Error: Compression not supported!"});
}

// Registers formats for one test and takes them out again, so that other tests see
// the built-in tags only.
class ScopedFormats
{
public:
    // The array type admits only tags of four characters with their NUL.
    void add(const char8 (&tag)[5], int16 version, bool isDefault)
    {
        FResourceArchive::registerFormat(ResourceFile::tagOf(tag), version, isDefault);
        ++added;
    }
    ~ScopedFormats()
    {
        for (; added > 0; --added)
            ArchiveFormatDesc::list().removeLast()->release();
    }

private:
    int32 added = 0;
};

TEST_F(ResourceArchiveOpening, RegisteredFormatsReadAndWriteTheirTag)
{
    ScopedFormats formats;
    // As the default format, this tag is the one written to new archives.
    formats.add("ZRB1", 1, true);
    formats.add("ZRB0", 0, false);
    makeFile("src/f", "xy");
    auto archive = pack("src", "own.kvq", 0);
    const std::string bytes = readFile(folder / "own.kvq");
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "ZRB1");
    EXPECT_EQ(readEntry(*archive, u"/f"), "xy");

    bool opened = true;
    // The same bytes open under the usual tag, and ZRB0 is registered, so it is the format's
    // version 0 that stops the opening.
    openBytes(kHeader + "xy" + record(0xA, 25, 2, "f") + shortTrailer(14, 1, "ZRB0"), opened);
    EXPECT_FALSE(opened);
}

// An archive made without a file, as the class factory makes one, is named its file
// afterwards; an open archive keeps the file it has.
TEST_F(ResourceArchiveOpening, AnArchiveMadeWithoutAFileIsNamedOneBeforeOpening)
{
    struct Named : FResourceArchive
    {
        // The cast picks the constructor taking a path, since a bare nullptr would fit the one for
        // a stream too.
        Named() : FResourceArchive(static_cast<FPath*>(nullptr)) {}
        using FFileArchive::setArchivePath;
    };
    writeFile(folder / "a.kvq", kHeader + "xy" + record(0x2, 25, 2, "x") + shortTrailer(14, 1));
    writeFile(folder / "b.kvq", "not an archive");
    Ref<Named> archive(new Named);
    EXPECT_FALSE(archive->open());
    auto first = nativePath(folder / "a.kvq");
    ASSERT_TRUE(archive->setArchivePath(first.get()));
    // The test gives up its reference before opening, so the archive must not depend on the caller
    // keeping the path alive.
    first.reset();
    ASSERT_TRUE(archive->open());
    auto second = nativePath(folder / "b.kvq");
    EXPECT_FALSE(archive->setArchivePath(second.get()));
    // Still reads from a.kvq, as the refused call changed nothing.
    EXPECT_EQ(readEntry(*archive, u"/x"), "xy");
}

} // namespace
} // namespace Quelmarsh
