// The media-list readers on a client's bytes: the saved fuzz corpora replay, and their
// seeds are what the writers write today.
#include "cm/cmrational.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/io/imediumwriteaccessor.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/io/packedrows.h"
#include "media/model/medialist.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"
#include "media/model/tests/hostilemedialist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace Quelmarsh::MediaIO
{
namespace
{

using namespace Testing;
using QmMedia::PAttributes;

// Both folders come from macros that the build has to define, so the tests read the corpora from
// wherever the build points them.
const std::filesystem::path kBinaryCorpus = QM_MEDIALIST_BINARY_CORPUS_DIR;
const std::filesystem::path kXmlCorpus = QM_MEDIALIST_XML_CORPUS_DIR;

// A file that cannot be opened gives an empty result and no error, because an iterator over a
// failed stream is at its end at once. Callers notice a missing file only by comparing or
// counting.
Bytes fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One row as the database packs it: a text, an integer and a real.
class SeedRow : public MediumSerializer::IMediumWriteAccessor
{
public:
    bool atEnd() override { return index >= 3; }
    // Steps first and then gives the same answer as atEnd: from index 2 it moves to 3 and returns
    // true, so a walk visits columns 0, 1 and 2.
    bool next() override { return ++index >= 3; }
    int64 columnIndex() override { return index; }
    const char8* attributeId() override { return ""; }
    // The type of a column has to agree with the value method that has something to say for it:
    // column 0 is 0 (text), column 1 is 1 (integer), column 2 is 3 (real).
    int32 attributeType() override { return index == 0 ? 0 : index == 1 ? 1 : 3; }
    int64 flags() override { return 0; }
    const char8* textValue(int32& byteCount) override
    {
        // The count leaves out the terminating null: "Jazz!" is 5 bytes.
        byteCount = 5;
        return "Jazz!";
    }
    int64 integerValue() override { return 4; }
    bool boolValue() override { return true; }
    double realValue() override { return 98.5; }

private:
    int64 index = 0;
};

// Media of every value kind a client sends, and a packed row.
IPtr<QmMedia::ListAdapter<QmMedia::IMedium>> seedMedia()
{
    auto values = owned(new PAttributes);
    values->set("Title", FVariant("Blue in Green"), 0);
    // Wide text with a letter outside ASCII, and a flag value other than 0, so the seed covers
    // both beside the plain narrow text above.
    values->set("Artist", FVariant(u"Caf\u00e9 Trio"), 0x8);
    values->set("Rating", FVariant(int64(5)), 0);
    values->set("Tempo", FVariant(120.5), 0);
    auto* rational = new CmRational;
    rational->set(3, 4);
    // The true makes the variant the owner. Nothing here releases rational, or path below, so the
    // reference each was created with goes along with its variant.
    values->set("Signature", FVariant(static_cast<IRational*>(rational), true), 0);
    // The ampersand and the spaces are there for the XML form, where a bare ampersand in a value
    // would not be well-formed.
    FNPath* path = FNPath::fromNativePath(u"/Music/a & b.wav", kPathFile);
    values->set("FilePath", FVariant(static_cast<FUnknown*>(path->asInterface()), true), 0);

    auto row = owned(new PAttributes);
    // The names stand in the order of the cursor's columns: Genre is the text, Rating the integer
    // 4, Tempo the real 98.5. Changing SeedRow means changing this list too.
    row->set("RawColumns", FVariant("Genre, Rating, Tempo"), 0);
    row->set("RawFilePath", FVariant("/Music/c.wav"), 0);
    SeedRow cursor;
    row->set("RawData", FVariant(static_cast<QmMedia::IStreamable*>(packRawRow(cursor)), true), 0);

    auto media = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
    for (PAttributes* set : {values.get(), row.get()})
    {
        // The proxy takes over one reference, while the IPtr above still gives up its own at the
        // end of the function. Without this extra one the set would be released once too often.
        set->addRef();
        QmMedia::ProxyMedium* proxy = QmMedia::ProxyMedium::createFromAttributes(set);
        media->addItem(proxy);
        // The list took its own reference in addItem, so the creating one is dropped here and the
        // list alone keeps the proxy.
        proxy->release();
    }
    return media;
}

// The stream writes into the byte list it was created over, so bytes is declared first and
// outlives it.
Bytes binarySeed()
{
    IPtr<MediaListSerializer> serializer = owned(new MediaListSerializer);
    Structures::Int8List bytes;
    IPtr<IBStream> stream = owned(BinaryStorageStream::create(bytes));
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one. If the writer fails, the function goes on with whatever bytes there are.
    EXPECT_EQ(serializer->writeBinary(seedMedia().get(), stream.get()), kResultOk);
    return Bytes(bytes.begin(), bytes.end());
}

Bytes xmlSeed()
{
    IPtr<MediaListSerializer> serializer = owned(new MediaListSerializer);
    IPtr<StringObject> text = owned(new StringObject);
    EXPECT_EQ(serializer->toXml(seedMedia().get(), static_cast<IString*>(text.get())), kResultOk);
    const std::string xml = text->getText8();
    return Bytes(xml.begin(), xml.end());
}

// The XML form names its sets by their addresses: compared without them.
std::string withoutIdentifiers(const Bytes& bytes)
{
    // Both ID="4021" and ID="77" become ID="", so two runs with different addresses compare equal.
    // The pattern is static because compiling a regex is slow and it stays the same for each call.
    static const std::regex identifier("ID=\"[0-9]+\"");
    return std::regex_replace(std::string(bytes.begin(), bytes.end()), identifier, "ID=\"\"");
}

// With QM_WRITE_CORPUS set the seeds are written into the corpus folders.
TEST(HostileMediaList, SeedsAreWhatTheWritersWrite)
{
    // Only the presence of the variable counts: an empty value or "0" also turns writing on.
    const bool write = std::getenv("QM_WRITE_CORPUS") != nullptr;
    struct Seed
    {
        std::filesystem::path file;
        Bytes bytes;
        MediaListForm form;
    };
    const Seed seeds[] = {{kBinaryCorpus / "seed-media.bin", binarySeed(), MediaListForm::kBinary},
                          {kXmlCorpus / "seed-media.xml", xmlSeed(), MediaListForm::kXml}};
    for (const Seed& seed : seeds)
    {
        // This stands before the write so that a writer that produced nothing ends the test here
        // and cannot replace a good seed file with an empty one.
        ASSERT_FALSE(seed.bytes.empty()) << seed.file;
        if (write)
        {
            // The stream is closed at the end of this block, which flushes it before the
            // comparison below opens the same file again.
            std::ofstream out(seed.file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
        }
        // In a normal run this compares the stored seed with today's output, so a change of format
        // shows up until the seeds are written anew. A missing file reads as empty and fails,
        // since the seed is known not to be empty.
        EXPECT_EQ(withoutIdentifiers(fileBytes(seed.file)), withoutIdentifiers(seed.bytes)) << seed.file;
        readHostileMediaList(seed.bytes.data(), seed.bytes.size(), seed.form);
    }
}

// Feeds each saved input to the reader of its form. No result is compared, so what counts here is
// that the reader gets through the bytes. A missing folder makes directory_iterator throw, which
// fails the test.
TEST(HostileMediaList, SavedCorporaReplay)
{
    for (const auto& [folder, form] :
         {std::pair{kBinaryCorpus, MediaListForm::kBinary}, std::pair{kXmlCorpus, MediaListForm::kXml}})
    {
        std::size_t files = 0;
        for (const auto& file : std::filesystem::directory_iterator(folder))
        {
            const Bytes input = fileBytes(file.path());
            readHostileMediaList(input.data(), input.size(), form);
            ++files;
        }
        // Without a lower bound an empty folder would pass with nothing replayed. Two means that
        // the written seed alone is not enough.
        EXPECT_GE(files, 2u) << folder;
    }
}

} // namespace
} // namespace Quelmarsh::MediaIO
