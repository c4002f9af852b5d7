/*
 * Builds small ZRB files from generated folders and checks what ZRBArchive and ArchiveInfoParser
 * make of them. info, namedPairs and zrbXml together give the description text, buildZrb packs it
 * with a bank and category files, and open goes through ZRBArchive::openFile, so the renaming and
 * hiding of entries is covered as well. One test takes a good archive, one a table of descriptions
 * that must be refused, and one runs the parser on a memory stream without an archive.
 */
#include "media/content/archives/tests/packs_testsupport.h"

#include "framework/filesystem/paths/fpath.h"
#include "framework/filesystem/virtual/fvfilesystem.h"
#include "framework/streams/fmemorystream.h"
#include "media/content/archives/archiveinfoparser.h"
#include "media/content/archives/content.h"
#include "media/content/archives/zrbarchive.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Quelmarsh
{
namespace
{

using namespace QmMedia::Testing;
using QmMedia::ArchiveInfo;
using QmMedia::Testing::text8;

// Nothing is escaped, so a name or value must not contain quotes, "<" or "&".
std::string info(const char* name, const char* value)
{
    return std::string("<info name=\"") + name + "\" value=\"" + value + "\"/>";
}

// Braces, hyphens and letters in both cases: the accepted form, which the description reports as
// kPackDigits.
const char* const kBracedId = "{0123abcd-4567-EF01-89ab-cdef76543210}";

// A description file with the pairs inside "ArchiveInfo", below a root element.
std::string zrbXml(const std::string& pairs)
{
    return "<?xml version=\"1.0\"?>\n<Archive>\n<ArchiveInfo>\n" + pairs + "\n</ArchiveInfo>\n</Archive>\n";
}

// Several refusal cases replace just the GUID through the parameter and keep the two names good.
std::string namedPairs(const char* guid = kBracedId)
{
    return info("FriendlyName", "Big Drums") + info("ShortName", "BD") + info("GUID", guid);
}

class ZrbArchives : public PackFolderTest
{
protected:
    // A ZRB file with the description, a bank and two category files.
    void buildZrb(const std::string& archive, const std::string& xml)
    {
        // Each archive gets a source folder named after it, such as "case0.zrb.src", so archives
        // built in one test do not share files.
        const std::string source = archive + ".src";
        makeFile(source + "/archive.xml", xml);
        makeFile(source + "/all.fxb", "bank");
        makeFile(source + "/patchcategories.bin", "root categories");
        makeFile(source + "/Sub/patchcategories.bin", "sub categories");
        build(source, archive);
    }

    Ref<ZRBArchive> open(const std::string& archive)
    {
        auto path = nativePath(folder / archive);
        // Ref takes over the reference that openFile hands out. A refused file gives null, which
        // passes through the cast and leaves the Ref empty.
        return Ref<ZRBArchive>(static_cast<ZRBArchive*>(ZRBArchive::openFile(path.get())));
    }
};

std::set<std::string> rootNames(FFileSystem& system)
{
    std::set<std::string> names;
    Ref<FPath> root(new FPath(u"/", kPathFolder));
    Ref<FFileIterator> items(system.createIterator(root.get(), false, true));
    // A failed expectation does not end the function, which is why the loop tests items again.
    EXPECT_TRUE(items);
    while (FPath* item = items ? items->next() : nullptr)
        names.insert(text8(item->getName()));
    return names;
}

TEST_F(ZrbArchives, OpenWithTheirDescriptionAndPresentTheirEntries)
{
    buildZrb("drums.zrb", zrbXml(namedPairs() + info("Manufacturer", "Acme") + info("Comment", "Loud") +
                                 info("Website", "example.org") + info("Unknown", "x")));
    auto archive = open("drums.zrb");
    ASSERT_TRUE(archive);
    const ArchiveInfo& description = archive->getInfo();
    // None of the next five values is in the XML; they are defaults. The "Unknown" pair above does
    // not stop the archive from opening.
    EXPECT_EQ(text8(description.get(ArchiveInfo::kArchiveInfoVersion)), "1");
    EXPECT_EQ(text8(description.get(ArchiveInfo::kVersion)), "1");
    EXPECT_EQ(text8(description.get(ArchiveInfo::kBrowseable)), "1");
    EXPECT_EQ(text8(description.get(ArchiveInfo::kLongFamilyName)), "Movrane 3.x Content");
    EXPECT_EQ(text8(description.get(ArchiveInfo::kShortFamilyName)), "Movrane3 Content");
    EXPECT_EQ(text8(description.get(ArchiveInfo::kLongName)), "Big Drums");
    EXPECT_EQ(text8(description.get(ArchiveInfo::kShortName)), "BD");
    EXPECT_EQ(text8(description.get(ArchiveInfo::kManufacturer)), "Acme");
    EXPECT_EQ(text8(description.get(ArchiveInfo::kComment)), "Loud");
    EXPECT_EQ(text8(description.get(ArchiveInfo::kWebsite)), "example.org");
    EXPECT_EQ(text8(description.get(ArchiveInfo::kGuid)), kPackDigits);
    EXPECT_TRUE(description.getUID() == kPackId);
    EXPECT_STREQ(archive->scheme(), "archive");
    EXPECT_TRUE(archive->isTypeOf("ContentPack"));
    EXPECT_TRUE(archive->isTypeOf("FResourceArchive"));

    // The bank under the archive's name; the root category file gone, the one in
    // a sub-folder kept.
    EXPECT_EQ(rootNames(*archive), (std::set<std::string>{"Big Drums.fxb", "Sub", "archive.xml"}));
    // The entry has a new name but still the bytes packed as "all.fxb".
    EXPECT_EQ(readEntry(*archive, u"/Big Drums.fxb"), "bank");
    Ref<FPath> rootCategories(new FPath(u"/patchcategories.bin", kPathFile));
    Ref<FPath> subCategories(new FPath(u"/Sub/patchcategories.bin", kPathFile));
    EXPECT_FALSE(archive->exists(rootCategories.get()));
    EXPECT_TRUE(archive->exists(subCategories.get()));

    // A record of the file opens it through the registered handler.
    auto path = nativePath(folder / "drums.zrb");
    Ref<QmMedia::Content> record(QmMedia::Content::create(path.get()));
    ASSERT_TRUE(record);
    EXPECT_EQ(text8(record->scheme()), "archive");
    String url;
    record->url(url);
    EXPECT_EQ(text8(url), std::string("archive://") + kPackDigits);
}

TEST_F(ZrbArchives, DescriptionsThatDoNotOpen)
{
    std::string deep;
    // The elements are balanced and the pairs complete, so that the depth is the fault under test.
    for (int i = 0; i < ArchiveInfoParser::kMaxDepth + 8; ++i)
        deep += "<a>";
    deep += "<ArchiveInfo>" + namedPairs() + "</ArchiveInfo>";
    for (int i = 0; i < ArchiveInfoParser::kMaxDepth + 8; ++i)
        deep += "</a>";
    const struct
    {
        const char* fault;
        std::string xml;
    } cases[] = {
        {"pairs outside ArchiveInfo", "<Archive>" + namedPairs() + "<ArchiveInfo/></Archive>"},
        {"a name in other case",
         zrbXml(info("friendlyname", "Big Drums") + info("ShortName", "BD") + info("GUID", kBracedId))},
        {"32 plain digits", zrbXml(namedPairs("0123ABCD4567EF0189ABCDEF76543210"))},
        {"a non-hex digit", zrbXml(namedPairs("{0123abcd-4567-EF01-89ab-cdef7654321G}"))},
        {"other separators", zrbXml(namedPairs("{0123abcd-4567-EF01-89ab_cdef76543210}"))},
        {"no braces", zrbXml(namedPairs("(0123abcd-4567-EF01-89ab-cdef76543210)"))},
        {"an empty value",
         zrbXml(info("FriendlyName", "") + info("ShortName", "BD") + info("GUID", kBracedId))},
        {"broken XML", zrbXml(namedPairs() + "<info name=Comment/>")},
        {"nesting too deep", deep},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string name = "case" + std::to_string(n++) + ".zrb";
        buildZrb(name, c.xml);
        EXPECT_FALSE(open(name)) << c.fault;
    }

    // Without a description file at all.
    makeFile("bare.src/all.fxb", "bank");
    // Packed directly, since buildZrb writes an "archive.xml" every time.
    build("bare.src", "bare.zrb");
    EXPECT_FALSE(open("bare.zrb"));
    auto path = nativePath(folder / "bare.zrb");
    EXPECT_EQ(QmMedia::Content::create(path.get()), nullptr);
}

// The parser alone: the defaults go in first, the last GUID counts, and a badly
// formed one after a good one leaves the identity zero.
TEST(ArchiveInfoParser, FillsTheDescriptionItIsGiven)
{
    const std::string xml = zrbXml(info("GUID", kBracedId) + info("ShortName", "BD") +
                                   info("GUID", "{not-an-id}") + "<info name=\"Comment\"/>");
    Ref<FMemoryStream> stream(new FMemoryStream(const_cast<char*>(xml.data()), int64(xml.size())));
    Ref<ArchiveInfo> description(new ArchiveInfo);
    // Set before parsing, so that the "Comment" element without a value can be seen to leave it
    // alone.
    description->set(ArchiveInfo::kComment, String("kept"));
    {
        ArchiveInfoParser parser(stream.get(), description.get());
        // True in spite of the bad GUID: a good answer from parse does not mean a valid
        // description, which is why readArchiveInfo also asks isValid.
        EXPECT_TRUE(parser.parse());
        EXPECT_EQ(parser.getArchiveInfo(), description.get());
    }
    // The parser went at the end of the block above and must have given back any reference it
    // took; only the one held by description remains.
    EXPECT_EQ(description->getRefCount(), 1);
    EXPECT_EQ(text8(description->get(ArchiveInfo::kShortName)), "BD");
    EXPECT_EQ(text8(description->get(ArchiveInfo::kComment)), "kept");
    EXPECT_EQ(text8(description->get(ArchiveInfo::kVersion)), "1");
    // The good GUID came first and the bad one last, so the bad one has wiped the identity.
    EXPECT_FALSE(description->getUID().isValid());
    EXPECT_EQ(text8(description->get(ArchiveInfo::kGuid)), "00000000000000000000000000000000");
}

} // namespace
} // namespace Quelmarsh
