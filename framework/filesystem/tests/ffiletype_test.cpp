/*
 * Tests the file type, a value that joins a Mac type code, DOS and Unix extensions, a MIME type,
 * an identifier and a display name. It checks which of these make two types equal and what each
 * stored form carries: the fixed-size record, the binary archive and the attribute list each leave
 * out some fields. The forms also differ in what happens to left-out fields on reading, as the
 * record empties them while the other two keep them. The registry tests cover the process-wide
 * lists of types and detectors, which have to be cleared between tests.
 */
#include "framework/filesystem/paths/ffiletype.h"
#include "framework/filesystem/tests/pathtext_testsupport.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/tests/bytevectorstream.h"
#include "framework/streams/tests/testarchive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

using Testing::ByteVectorStream;
using Testing::TestArchive;
using Testing::textOf;

TEST(FFileType, KeepsNamesLowerCasedAndTheDisplayNameAsGiven)
{
    FFileType type(u"My TXT", macTypeCode("TEXT"), u"TXT", u"Txt", u"Text/Plain", u"Public.Plain-Text");
    EXPECT_EQ(textOf(type.getDosType()), u"txt");
    EXPECT_EQ(textOf(type.getUnixType()), u"txt");
    EXPECT_EQ(textOf(type.getMimeType()), u"text/plain");
    EXPECT_EQ(textOf(type.getUti()), u"public.plain-text");
    EXPECT_EQ(textOf(type.getName()), u"My TXT");
    // The first character takes the highest byte: T, E, X, T are 54, 45, 58, 54.
    EXPECT_EQ(type.getMacType(), 0x54455854);

    type.setDosType(u"WAV");
    EXPECT_EQ(textOf(type.getDosType()), u"wav");
    type.clear();
    EXPECT_FALSE(type.isDefined());
    EXPECT_EQ(textOf(type.getName()), u"");
    // A display name alone does not define a type, whereas a Mac type alone does.
    EXPECT_FALSE(FFileType(u"Only a name", 0, nullptr, nullptr).isDefined());
    EXPECT_TRUE(FFileType(nullptr, macTypeCode("DATA"), nullptr, nullptr).isDefined());
}

TEST(FFileType, TypesAreEqualWhenTheyShareAnyName)
{
    struct Case
    {
        FFileType a;
        FFileType b;
        bool equal;
    };
    const FFileType& text = FFileType::textFile();
    // The second row shares only the display name with textFile, which does not count, and neither
    // do fields that are empty on both sides: both types lack an identifier there and still
    // differ. One shared name is enough otherwise, as in the first row, where just the Unix
    // extension matches.
    const Case cases[] = {
        {text, FFileType(nullptr, 0, nullptr, u"txt"), true},
        {text, FFileType(u"Text File", 0, nullptr, nullptr), false},
        {FFileType(u"A", 0, nullptr, nullptr, nullptr, u"com.x.a"),
         FFileType(u"B", 0, nullptr, nullptr, nullptr, u"com.x.a"), true},
        {FFileType(u"A", 0, nullptr, nullptr, u"audio/wav"),
         FFileType(u"B", 0, nullptr, nullptr, u"audio/wav"), true},
        // Different identifiers do not stop equal DOS extensions from matching.
        {FFileType(nullptr, 0, u"wav", nullptr, nullptr, u"com.x.a"),
         FFileType(nullptr, 0, u"wav", nullptr, nullptr, u"com.x.b"), true},
        {FFileType(nullptr, macTypeCode("WAVE"), nullptr, nullptr),
         FFileType(nullptr, macTypeCode("WAVE"), nullptr, nullptr), true},
        {FFileType(u"Same", 0, nullptr, nullptr), FFileType(u"Same", 0, nullptr, nullptr), false},
        {FFileType(nullptr, 0, u"wav", u"wav"), FFileType(nullptr, 0, u"aif", u"aif"), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].a.equals(cases[i].b), cases[i].equal);
        // Asked in both directions, since equality must not depend on which side is asked.
        EXPECT_EQ(cases[i].b.equals(cases[i].a), cases[i].equal);
        EXPECT_EQ(cases[i].a.isEqual(&cases[i].b), cases[i].equal);
    }
    // An object of another class is simply unequal.
    CmObject plain;
    EXPECT_FALSE(text.isEqual(&plain));
}

TEST(FFileType, TextFileIsFixedAndNotRegistered)
{
    const FFileType& text = FFileType::textFile();
    EXPECT_EQ(&text, &FFileType::textFile());
    EXPECT_EQ(textOf(text.getName()), u"Text File");
    EXPECT_EQ(text.getMacType(), macTypeCode("TEXT"));
    EXPECT_EQ(textOf(text.getMimeType()), u"text/plain");
    EXPECT_EQ(textOf(text.getUti()), u"");
    // Empties the list first, so a type left there by other code cannot answer. The null below
    // then shows that textFile does not register itself.
    FFileType::clearTypes();
    EXPECT_EQ(FFileType::findByExtension(u"txt"), nullptr);
}

TEST(FFileTypeRecord, CutsTextsToTheirFieldsInTheSystemCodePage)
{
    FFileType type(u"Caf\u00e9 Sample", macTypeCode("WAVE"), u"abcdefghijkl", nullptr);
    FileTypeInfo info;
    // Fills the record with a nonzero byte, so that a zero found later must have been written by
    // toInfo.
    std::memset(&info, 0x7F, sizeof info);
    type.toInfo(info);
    EXPECT_EQ(info.macType, macTypeCode("WAVE"));
    // The field has 8 bytes: of the 12 characters 7 are kept, and the last byte is the terminator.
    EXPECT_EQ(std::string(info.extension, 8), std::string("abcdefg\0", 8));
    EXPECT_STREQ(info.name, "Caf\x8E Sample"); // Mac Roman

    FFileType longName(std::u16string(70, u'n').c_str(), 0, nullptr, nullptr);
    longName.toInfo(info);
    // 70 characters are cut to 63, followed by the terminator.
    EXPECT_EQ(std::string(info.name), std::string(63, 'n'));
}

TEST(FFileTypeRecord, ReadsOnlyMacTypeExtensionAndName)
{
    FileTypeInfo info{macTypeCode("AIFF"), {'A', 'I', 'F', 'F', 'X', 'Y', 'Z', 'W'}, "Audio \x8E"};
    // Starts with values in fields the record does not carry. They must come out empty, or the
    // result would mix two types.
    FFileType type(nullptr, 0, nullptr, u"old", u"old/mime", u"old.uti");
    type.fromInfo(info);
    EXPECT_EQ(type.getMacType(), macTypeCode("AIFF"));
    EXPECT_EQ(textOf(type.getDosType()), u"aiffxyzw"); // the full field, no terminator needed
    EXPECT_EQ(textOf(type.getName()), u"Audio \u00e9");
    EXPECT_EQ(textOf(type.getUnixType()), u"");
    EXPECT_EQ(textOf(type.getMimeType()), u"");
    EXPECT_EQ(textOf(type.getUti()), u"");
    // The Mac type is 0 on both sides, which is no match; the extension x has nothing to match
    // either.
    EXPECT_TRUE(FFileType(nullptr, 0, nullptr, nullptr).equalsInfo(FileTypeInfo{0, "x", ""}) == false);
    // The Mac types differ here, and the extension alone makes them equal.
    EXPECT_TRUE(FFileType(nullptr, 0, u"aiffxyzw", nullptr).equalsInfo(info));
}

class FFileTypeRegistry : public testing::Test
{
protected:
    // The lists keep the pointers they are given, and the registered types are mostly locals of a
    // test body. Clearing both lists here keeps a later test from reaching a type that no longer
    // exists.
    ~FFileTypeRegistry() override
    {
        FFileType::clearTypes();
        FFileType::clearDetectors();
    }
};

TEST_F(FFileTypeRegistry, FindsTheFirstRegisteredMatchByExtensionOrMime)
{
    FFileType wave(u"Wave", 0, u"wav", u"wav", u"audio/x-wav");
    FFileType xml(u"Quelmarsh XML File", macTypeCode("TEXT"), u"xml", u"xml");
    FFileType serverXml(u"Quelmarsh XML File", 0, u"xml", u"xml");
    FFileType::registerType(&wave);
    FFileType::registerType(&xml);
    FFileType::registerType(&serverXml);
    FFileType::registerType(&xml); // duplicates stay

    EXPECT_EQ(FFileType::findByExtension(u"WAV"), &wave);
    // The same lookup also accepts a MIME type.
    EXPECT_EQ(FFileType::findByExtension(u"audio/x-wav"), &wave);
    // Two registered types share this extension, and the one registered first wins.
    EXPECT_EQ(FFileType::findByExtension(u"xml"), &xml);
    EXPECT_EQ(FFileType::findByExtension(u"aif"), nullptr);
    EXPECT_EQ(FFileType::findByExtension(nullptr), nullptr);

    FFileType::clearTypes();
    EXPECT_EQ(FFileType::findByExtension(u"wav"), nullptr);
}

// What each detector saw, for the detectors below.
struct Seen
{
    int calls = 0;
    int count = 0;
    std::vector<uint8> bytes;
};
// Detectors are plain functions without a context argument, so what they saw goes into globals.
// Each test resets the ones it checks before it registers a detector.
Seen seenFirst;
Seen seenSecond;
FFileType detectedType(u"Detected", 0, u"det", nullptr);

// Answers null, which means not recognised, so the search moves on to the next detector. The bytes
// are copied so that they can be checked after detect has returned.
FFileType* recordingDetector(Seen& seen, unsigned char* bytes, int count)
{
    ++seen.calls;
    seen.count = count;
    seen.bytes.assign(bytes, bytes + count);
    return nullptr;
}
FFileType* firstDetector(unsigned char* bytes, int count)
{
    return recordingDetector(seenFirst, bytes, count);
}
// Records like the first one but answers a type, which ends the search.
FFileType* secondDetector(unsigned char* bytes, int count)
{
    recordingDetector(seenSecond, bytes, count);
    return &detectedType;
}
FFileType* neverReached(unsigned char*, int)
{
    ADD_FAILURE() << "a detector after the first answer was asked";
    return nullptr;
}

TEST_F(FFileTypeRegistry, DetectorsSeeTheFirstBytesAndTheStreamStaysWhereItWas)
{
    seenFirst = {};
    seenSecond = {};
    FFileType::registerDetector(&firstDetector);
    FFileType::registerDetector(&secondDetector);
    FFileType::registerDetector(&neverReached);

    std::vector<uint8> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8>(i * 7);
    auto* stream = new ByteVectorStream(bytes);
    // Away from the start, so that the first bytes can be told from those at the position: byte 0
    // holds 0, while byte 500 holds 3500 mod 256 = 172.
    stream->seek(500, FStream::kSeekSet);

    EXPECT_EQ(FFileType::detect(*stream), &detectedType);
    EXPECT_EQ(stream->tell(), 500);
    // A detector gets at most 1024 of the 3000 bytes; the short stream below is passed with its
    // real length of 3.
    EXPECT_EQ(seenFirst.count, 1024);
    EXPECT_EQ(seenFirst.bytes, std::vector<uint8>(bytes.begin(), bytes.begin() + 1024));
    EXPECT_EQ(seenSecond.calls, 1);
    stream->release();

    auto* shortStream = new ByteVectorStream({'K', 'V', 'Q'});
    shortStream->seek(2, FStream::kSeekSet);
    EXPECT_EQ(FFileType::detect(*shortStream), &detectedType);
    EXPECT_EQ(seenFirst.count, 3);
    EXPECT_EQ(shortStream->tell(), 2);
    shortStream->release();
}

TEST_F(FFileTypeRegistry, AnEmptyStreamNeverReachesADetector)
{
    seenFirst = {};
    FFileType::registerDetector(&firstDetector);
    auto* stream = new ByteVectorStream();
    // With no bytes to look at, detect answers null by itself instead of passing a count of 0.
    EXPECT_EQ(FFileType::detect(*stream), nullptr);
    EXPECT_EQ(seenFirst.calls, 0);
    stream->release();

    FFileType::clearDetectors();
    // The reverse case: there are bytes, but no detector is left to ask.
    auto* full = new ByteVectorStream({1, 2, 3});
    EXPECT_EQ(FFileType::detect(*full), nullptr);
    EXPECT_EQ(seenFirst.calls, 0);
    full->release();
}

// The binary form: Mac type, DOS extension, Unix extension and name.
TEST(FFileTypeArchive, WritesMacTypeAndThreeTexts)
{
    auto* stream = new ByteVectorStream();
    {
        TestArchive archive(stream, 1, nullptr);
        FFileType text(FFileType::textFile());
        EXPECT_TRUE(text.store(&archive));
        EXPECT_EQ(archive.getStatus(), 0);
    }
    // The Mac type is written lowest byte first, so 54 45 58 54 turns into 54 58 45 54. Each text
    // begins with a length of four bytes that counts the characters, a zero and the UTF-8 mark EF
    // BB BF: txt gives 3 + 1 + 3 = 7, and Text File gives 9 + 1 + 3 = 13, or 0D.
    const std::vector<uint8> expected = {
        0x54, 0x58, 0x45, 0x54,                                       // 'TEXT'
        0x07, 0,    0,    0,    't', 'x', 't', 0,   0xEF, 0xBB, 0xBF, // DOS extension
        0x07, 0,    0,    0,    't', 'x', 't', 0,   0xEF, 0xBB, 0xBF, // Unix extension
        0x0D, 0,    0,    0,    'T', 'e', 'x', 't', ' ',  'F',  'i',  'l', 'e', 0, 0xEF, 0xBB, 0xBF, // name
    };
    EXPECT_EQ(stream->bytes, expected);

    stream->rewind();
    {
        TestArchive archive(stream, 0, nullptr);
        // MIME type and identifier are not part of the binary form, so restore must leave these
        // two as they are, while the old DOS extension is replaced.
        FFileType restored(nullptr, 0, u"old", nullptr, u"audio/wav", u"com.x.wave");
        EXPECT_TRUE(restored.restore(&archive));
        EXPECT_EQ(archive.getStatus(), 0);
        EXPECT_EQ(restored.getMacType(), macTypeCode("TEXT"));
        EXPECT_EQ(textOf(restored.getDosType()), u"txt");
        EXPECT_EQ(textOf(restored.getUnixType()), u"txt");
        EXPECT_EQ(textOf(restored.getName()), u"Text File");
        EXPECT_EQ(textOf(restored.getMimeType()), u"audio/wav");
        EXPECT_EQ(textOf(restored.getUti()), u"com.x.wave");
    }
    stream->release();
}

TEST(FFileTypeArchive, TravelsAsAnObjectAndReportsAShortStream)
{
    auto* stream = new ByteVectorStream();
    FFileType wave(u"Wave \u00e9", macTypeCode("WAVE"), u"wav", u"wave");
    {
        TestArchive archive(stream, 1, nullptr);
        EXPECT_TRUE(archive.writeObject(&wave));
    }
    stream->rewind();
    {
        TestArchive archive(stream, 0, nullptr);
        // Makes a new object from the class name in the stream; the caller releases it.
        CmObject* read = archive.readObject("FFileType");
        ASSERT_NE(read, nullptr);
        auto* type = static_cast<FFileType*>(read);
        EXPECT_TRUE(type->equals(wave));
        EXPECT_EQ(textOf(type->getName()), u"Wave \u00e9");
        EXPECT_EQ(textOf(type->getUnixType()), u"wave");
        read->release();
    }
    // A cut form still answers true, but the archive knows the read fell short.
    stream->bytes.resize(stream->bytes.size() - 6);
    stream->rewind();
    {
        TestArchive archive(stream, 0, nullptr);
        FFileType cut;
        // The object form has the class name in front of the fields. As restore is called directly
        // here, the name must be read past first, and the text that readStr8 answers has to be
        // freed.
        char8* className = stream->readStr8();
        EXPECT_STREQ(className, "FFileType");
        std::free(className);
        EXPECT_TRUE(cut.restore(&archive));
        EXPECT_EQ(archive.getStatus(), FArchive::kStreamFailed);
    }
    stream->release();

    auto* full = new ByteVectorStream();
    // Too little for the form: the Mac type takes 4 bytes and the first text 4 + 7 = 11. As with
    // reading, store answers true and only the status tells of the failure.
    full->limit = 10;
    {
        TestArchive archive(full, 1, nullptr);
        EXPECT_TRUE(wave.store(&archive));
        EXPECT_EQ(archive.getStatus(), FArchive::kStreamFailed);
    }
    full->release();
}

TEST(FFileTypeStream, AStreamCarriesItsFileTypeIntoItsClones)
{
    auto* stream = new ByteVectorStream();
    EXPECT_FALSE(stream->getFileType().isDefined());
    stream->setFileType(FFileType::textFile());
    FStream* copy = stream->clone();
    EXPECT_TRUE(copy->getFileType().equals(FFileType::textFile()));
    // Checked separately, because equals does not look at the display name.
    EXPECT_EQ(textOf(copy->getFileType().getName()), u"Text File");
    copy->release();
    stream->release();
}

TEST(FFileTypeAttributes, WritesTheKeysThatHoldSomethingAndKeepsFieldsWhoseKeysAreMissing)
{
    FFileType type(u"Wave File", macTypeCode("WAVE"), u"WAV", u"wave", u"audio/wav");
    FAttributes list;
    ASSERT_TRUE(type.storeAttributes(&list));
    // Five fields are set but four keys are written: the MIME type is not stored, and so it is
    // empty after the restore below.
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.getIntValue("MacType"), macTypeCode("WAVE"));
    EXPECT_EQ(std::u16string(list.getUnicode("DosType")), u"wav");

    FFileType restored;
    ASSERT_TRUE(restored.restoreAttributes(&list));
    EXPECT_EQ(textOf(restored.getName()), u"Wave File");
    EXPECT_EQ(textOf(restored.getUnixType()), u"wave");
    EXPECT_TRUE(restored.getMimeType().isEmpty());

    FFileType bare;
    FAttributes empty;
    ASSERT_TRUE(bare.storeAttributes(&empty));
    // A type with nothing in it writes no keys at all, not even empty ones.
    EXPECT_EQ(empty.count(), 0);
    FAttributes partial;
    partial.setUnicode("Name", u"Renamed");
    // The list holds nothing but a name, so the extension and the Mac type from the earlier
    // restore must survive.
    ASSERT_TRUE(restored.restoreAttributes(&partial));
    EXPECT_EQ(textOf(restored.getName()), u"Renamed");
    EXPECT_EQ(textOf(restored.getDosType()), u"wav");
    EXPECT_EQ(restored.getMacType(), macTypeCode("WAVE"));
}

} // namespace
} // namespace Quelmarsh
