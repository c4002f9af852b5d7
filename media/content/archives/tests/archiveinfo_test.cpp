/*
 * Checks the description of a content archive: its defaults, its XML form, its passage through an
 * object archive, its identities and its comparisons. Helpers turn a description into XML text and
 * back through memory streams and read single fields as UTF-8, so that the tests can compare plain
 * strings. Tests that need fixed bytes start from one prepared description, because the default
 * one has a new identity every time. The creator test sets the process-wide application
 * information, which the other tests leave alone.
 */
#include "media/content/archives/archiveinfo.h"

#include "cm/cmlinkedlist.h"
#include "framework/services/applicationinfo.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/fnewarchive.h"
#include "media/content/archives/archivecatalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

using Field = ArchiveInfo::Field;

// Uses EXPECT because googletest allows its ASSERT macros only in functions that return void.
// After a failed write the text returned is whatever reached the stream.
std::string xmlOf(ArchiveInfo& info)
{
    FMemoryStream stream;
    EXPECT_TRUE(info.writeXml(&stream));
    return std::string(reinterpret_cast<const char*>(stream.getData()), std::size_t(stream.getSize()));
}

bool readXmlText(ArchiveInfo& info, const std::string& text)
{
    // The stream reads directly from the text, which has to outlive it; the cast only satisfies
    // the parameter type.
    FMemoryStream stream(const_cast<char*>(text.data()), int64(text.size()));
    return info.readXml(&stream);
}

// The conversion changes the string in place, so it is done on a copy and the description stays
// const. A null text pointer is turned into "", since a std::string must not be built from null.
std::string text8(const ArchiveInfo& info, Field field)
{
    String copy(info.get(field));
    copy.toMultiByte(kCP_Utf8);
    return copy.text8() ? copy.text8() : "";
}

// A description with a fixed identity, so that its XML has fixed bytes.
ArchiveInfo* namedDescription(const char8* format)
{
    ArchiveInfo* info = ArchiveInfo::createDefault();
    // Setting the identity also renews the GUID text: the XML test expects these digits without
    // setting the field itself.
    info->setUID(FUID(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF));
    // The format is a parameter because it decides whether the family name set below is written:
    // "7" writes it, "6" does not.
    info->set(ArchiveInfo::kArchiveInfoVersion, String(format));
    info->set(ArchiveInfo::kShortName, String("Pads"));
    info->set(ArchiveInfo::kLongName, String("Warm Pads"));
    info->set(ArchiveInfo::kProductFamilyName, String("Family"));
    return info;
}

// A default description has an identity and preset texts but no names. It becomes valid only when
// both the short and the long name are set, which is why validity is checked after each step.
TEST(ArchiveInfo, DefaultsAreValidOnceNamed)
{
    ArchiveInfo* info = ArchiveInfo::createDefault();
    EXPECT_EQ("3", text8(*info, ArchiveInfo::kArchiveInfoVersion));
    EXPECT_EQ("1", text8(*info, ArchiveInfo::kVersion));
    EXPECT_EQ("Quelmarsh GmbH", text8(*info, ArchiveInfo::kManufacturer));
    EXPECT_EQ(ArchiveCatalogue::kDefaultWebsite, text8(*info, ArchiveInfo::kWebsite));
    EXPECT_EQ("1", text8(*info, ArchiveInfo::kOptional));
    EXPECT_EQ(std::string(32, '0'), text8(*info, ArchiveInfo::kBinaryFlags));
    EXPECT_EQ("1", text8(*info, ArchiveInfo::kBrowseable));
    EXPECT_TRUE(info->getUID().isValid());
    // 32 hex digits and the closing zero.
    char8 digits[33] = {};
    info->getUID().toString(digits);
    EXPECT_EQ(digits, text8(*info, ArchiveInfo::kGuid));

    EXPECT_FALSE(info->isValid());
    info->set(ArchiveInfo::kShortName, String("P"));
    EXPECT_FALSE(info->isValid());
    info->set(ArchiveInfo::kLongName, String("Pads"));
    EXPECT_TRUE(info->isValid());
    info->release();

    // Direct construction skips the presets: no identity and no format version, unlike
    // createDefault.
    ArchiveInfo plain;
    EXPECT_FALSE(plain.getUID().isValid());
    EXPECT_TRUE(plain.get(ArchiveInfo::kArchiveInfoVersion).isEmpty());
    EXPECT_TRUE(plain.isA("ArchiveInfo"));
    EXPECT_TRUE(plain.isTypeOf("CmObject") && plain.isTypeOf("FObject"));
}

// Pins the exact order and layout of the keys. Fields without a value still appear with an empty
// one, while the additional attributes stay out when there are none.
TEST(ArchiveInfo, WritesItsKeysInStoringOrder)
{
    ArchiveInfo* info = namedDescription("7");
    // Both specification fields are set so that their optional keys appear in the expected text.
    info->set(ArchiveInfo::kSpecification, String("S"));
    info->set(ArchiveInfo::kSpecificationVersion, String("2"));
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r"
        "<ArchiveInfo>\r"
        "   <string name=\"ArchiveInfoVersion\" value=\"7\"/>\r"
        "   <string name=\"GUID\" value=\"0123456789ABCDEF0123456789ABCDEF\"/>\r"
        "   <string name=\"Version\" value=\"1\"/>\r"
        "   <string name=\"ShortName\" value=\"Pads\"/>\r"
        "   <string name=\"LongName\" value=\"Warm Pads\"/>\r"
        "   <string name=\"ShortFamilyName\" value=\"\"/>\r"
        "   <string name=\"LongFamilyName\" value=\"\"/>\r"
        "   <string name=\"Manufacturer\" value=\"Quelmarsh GmbH\"/>\r"
        "   <string name=\"Website\" value=\"https://www.quelmarsh.com\"/>\r"
        "   <string name=\"Comment\" value=\"\"/>\r"
        "   <string name=\"Optional\" value=\"1\"/>\r"
        "   <string name=\"VarnholdVersion\" value=\"\"/>\r"
        "   <string name=\"BinaryFlags\" value=\"00000000000000000000000000000000\"/>\r"
        "   <string name=\"Browseable\" value=\"1\"/>\r"
        "   <string name=\"ProductFamilyName\" value=\"Family\"/>\r"
        "   <string name=\"Substitute\" value=\"\"/>\r"
        "   <string name=\"Specification\" value=\"S\"/>\r"
        "   <string name=\"SpecificationVersion\" value=\"2\"/>\r"
        "   <string name=\"CreationDateTime\" value=\"\"/>\r"
        "   <string name=\"CreatorApplicationName\" value=\"\"/>\r"
        "   <string name=\"CreatorApplicationVersion\" value=\"\"/>\r"
        "   <string name=\"ContentSetGUID\" value=\"\"/>\r"
        "</ArchiveInfo>\r";
    EXPECT_EQ(expected, xmlOf(*info));
    info->release();
}

TEST(ArchiveInfo, OptionalKeysStayOutWhenTheyDoNotApply)
{
    // "6" is below the format that carries the family name; "x" and the empty text are no numbers
    // and must behave the same way.
    for (const char8* format : {"6", "x", ""})
    {
        ArchiveInfo* info = namedDescription(format);
        // A specification version without a specification must not bring either key into the XML.
        info->set(ArchiveInfo::kSpecificationVersion, String("2"));
        const std::string xml = xmlOf(*info);
        EXPECT_EQ(std::string::npos, xml.find("ProductFamilyName")) << format;
        EXPECT_EQ(std::string::npos, xml.find("Specification")) << format;
        EXPECT_EQ(std::string::npos, xml.find("Additional Attributes")) << format;
        info->release();
    }
    // Reading takes the family name whatever the format says.
    ArchiveInfo* written = namedDescription("7");
    std::string xml = xmlOf(*written);
    written->release();
    const std::string format7 = "name=\"ArchiveInfoVersion\" value=\"7\"";
    // The writer leaves the family name out for format 6, so such a document is made by editing
    // one of format 7. The search text includes the key, so no other value of 7 can be hit.
    xml.replace(xml.find(format7), format7.size(), "name=\"ArchiveInfoVersion\" value=\"6\"");
    ArchiveInfo read;
    ASSERT_TRUE(readXmlText(read, xml));
    EXPECT_EQ("6", text8(read, ArchiveInfo::kArchiveInfoVersion));
    EXPECT_EQ("Family", text8(read, ArchiveInfo::kProductFamilyName));
}

TEST(ArchiveInfo, RoundTripsThroughXmlWithAdditionalAttributes)
{
    ArchiveInfo* info = namedDescription("7");
    // The comment mixes a non-ASCII letter with characters that XML must escape, so both encodings
    // have to survive the round trip.
    info->set(ArchiveInfo::kComment, String(u"K\u00e4lte & <Frost>"));
    info->setAdditionalAttribute("Zeta", "last");
    info->setAdditionalAttribute("Alpha", "first");
    const std::string xml = xmlOf(*info);
    // The additional attributes sit between the fixed keys and the optional ones; the two checks
    // together pin that place.
    EXPECT_LT(xml.find("Browseable"), xml.find("Additional Attributes"));
    EXPECT_LT(xml.find("Additional Attributes"), xml.find("ProductFamilyName"));

    ArchiveInfo read;
    ASSERT_TRUE(readXmlText(read, xml));
    // Going through all fields by number covers new ones automatically, and the key in the message
    // tells which one was lost.
    for (int32 field = 0; field < ArchiveInfo::kFieldCount; ++field)
        EXPECT_EQ(text8(*info, Field(field)), text8(read, Field(field))) << ArchiveInfo::keyOf(Field(field));
    EXPECT_EQ(0, read.compare(info));
    EXPECT_STREQ("first", read.getAdditionalAttribute("Alpha"));
    EXPECT_STREQ("last", read.getAdditionalAttribute("Zeta"));
    EXPECT_EQ(nullptr, read.getAdditionalAttribute("Missing"));

    // A clone owns a copy of the list.
    ArchiveInfo* copy = read.clone();
    // The source is changed after cloning; had the two shared one list, the clone would show
    // "changed" as well.
    read.setAdditionalAttribute("Alpha", "changed");
    EXPECT_STREQ("first", copy->getAdditionalAttribute("Alpha"));
    copy->release();
    info->release();

    ArchiveInfo plain;
    EXPECT_EQ(nullptr, plain.getAdditionalAttribute("Alpha"));
    // A document with a different root element is refused, even though it is well-formed.
    EXPECT_FALSE(readXmlText(plain, "<?xml version=\"1.0\"?>\r<Other>\r</Other>\r"));
}

// Sends a description through the binary archive and back as an object of its class. The
// additional attributes must travel with the fields.
TEST(ArchiveInfo, TravelsThroughAnObjectArchive)
{
    ArchiveInfo* info = namedDescription("7");
    info->setAdditionalAttribute("Key", "value");
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, 1, nullptr);
        ASSERT_TRUE(writer.writeObject(info));
    }
    stream.rewind();
    FNewArchive reader(&stream, 0, nullptr);
    CmObject* read = reader.readObject("ArchiveInfo");
    ASSERT_NE(nullptr, read);
    ASSERT_TRUE(read->isA("ArchiveInfo"));
    // The cast is unchecked and relies on the isA assertion just before it, which ends the test if
    // another class came back.
    auto* copy = static_cast<ArchiveInfo*>(read);
    EXPECT_EQ(0, copy->compare(info));
    EXPECT_EQ("Warm Pads", text8(*copy, ArchiveInfo::kLongName));
    EXPECT_EQ("Family", text8(*copy, ArchiveInfo::kProductFamilyName));
    EXPECT_STREQ("value", copy->getAdditionalAttribute("Key"));
    read->release();
    info->release();
}

// Restoring touches only fields whose keys are present, so the comment stays "kept" though the
// list has no such key. That differs from a history entry, which resets what is missing.
TEST(ArchiveInfo, RestoringLeavesMissingKeysAndBadIdentitiesAlone)
{
    ArchiveInfo info;
    info.set(ArchiveInfo::kComment, String("kept"));
    FAttributes list;
    list.setText8("GUID", "0123456789ABCDEF0123456789ABCDE"); // 31 digits
    list.setText8("LongName", "Long");
    EXPECT_TRUE(info.restoreAttributes(&list));
    EXPECT_EQ("kept", text8(info, ArchiveInfo::kComment));
    EXPECT_EQ("Long", text8(info, ArchiveInfo::kLongName));
    // One digit short is no identity, so the description still has none and cannot be valid.
    EXPECT_FALSE(info.getUID().isValid());
    EXPECT_FALSE(info.isValid());

    // 32 characters that are not all hex digits leave the identity as it was.
    list.setText8("GUID", "0123456789abcdef0123456789abcdef");
    // Lower-case digits are accepted and give the same identity as upper-case ones.
    info.restoreAttributes(&list);
    const FUID good(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF);
    EXPECT_TRUE(info.getUID() == good);
    list.setText8("GUID", "0123456789ABCDEF0123456789ABCDEG");
    info.restoreAttributes(&list);
    EXPECT_TRUE(info.getUID() == good);
    // Text and identity may part here: the field takes the new text ending in G, while the
    // identity keeps its last good value. Code that needs the identity should ask getUID and not
    // parse the field.
    EXPECT_EQ("0123456789ABCDEF0123456789ABCDEG", text8(info, ArchiveInfo::kGuid));
}

// Of the four items only the first and third count. The first is accepted despite its blanks and
// lower case; "12" is too short and the last ends in a character that is no hex digit.
TEST(ArchiveInfo, SubstitutesKeepOnlyWholeIdentities)
{
    ArchiveInfo info;
    info.set(ArchiveInfo::kSubstitute,
             String(" 0123456789abcdef0123456789abcdef ,12,FEDCBA9876543210FEDCBA9876543210,"
                    "0123456789abcdef0123456789abcdeX"));
    CmLinkedList ids;
    // Set before the call so that the list releases the identities getSubstitutes puts into it.
    ids.setOwnership(CmContainer::kOwned);
    info.getSubstitutes(ids);
    ASSERT_EQ(2, ids.getCount());
    EXPECT_TRUE(*static_cast<CmUID*>(ids.at(0)) == FUID(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF));
    EXPECT_TRUE(*static_cast<CmUID*>(ids.at(1)) == FUID(0xFEDCBA98, 0x76543210, 0xFEDCBA98, 0x76543210));

    // Normalizing rewrites the field from the identities that were kept: upper case, joined by a
    // comma and one blank.
    info.normalizeSubstitute();
    EXPECT_EQ("0123456789ABCDEF0123456789ABCDEF, FEDCBA9876543210FEDCBA9876543210",
              text8(info, ArchiveInfo::kSubstitute));
    info.set(ArchiveInfo::kSubstitute, String("12, none"));
    // With no whole identity left the field becomes empty instead of keeping the old text.
    info.normalizeSubstitute();
    EXPECT_TRUE(info.get(ArchiveInfo::kSubstitute).isEmpty());
}

// Built with new and not createDefault, so the version is the only field set. The caller releases
// it.
ArchiveInfo* versioned(const char8* version)
{
    auto* info = new ArchiveInfo;
    info->set(ArchiveInfo::kVersion, String(version));
    return info;
}

TEST(ArchiveInfo, ComparesVersionsAsNumbers)
{
    struct Case
    {
        const char8* mine;
        const char8* theirs;
        int32 result;
    };
    // A missing part counts as zero, so "1.2" equals "1.2.0", and an earlier part outweighs later
    // ones, so "2" is above "1.9.99". "1.10" gives -1 from either side, so -1 alone does not prove
    // that the first version is older.
    const Case cases[] = {
        {"1.10", "1.0", -1}, {"1.0", "1.10", -1},  {"2", "1.9.99", 1}, {"1.9.99", "2", -1},
        {"1.2", "1.2.0", 0}, {"1.2.100", "1", -1}, {"-1", "1", -1},    {"", "1", -1},
    };
    for (const Case& c : cases)
    {
        ArchiveInfo* mine = versioned(c.mine);
        ArchiveInfo* theirs = versioned(c.theirs);
        EXPECT_EQ(c.result, mine->compareVersion(theirs)) << c.mine << " " << c.theirs;
        mine->release();
        theirs->release();
    }
    ArchiveInfo* one = versioned("1");
    CmObject other;
    // An object of another class also gives -1, in both comparisons.
    EXPECT_EQ(-1, one->compareVersion(&other));
    EXPECT_EQ(-1, one->compare(&other));
    one->release();
}

TEST(ArchiveInfo, IdentityAndCreationDateComparisons)
{
    ArchiveInfo a;
    ArchiveInfo b;
    a.setUID(FUID(1, 2, 3, 4));
    b.setUID(FUID(1, 2, 3, 5));
    // Different identities give -1 in both directions. The result tells equal from unequal and is
    // no order to sort by.
    EXPECT_EQ(-1, a.compare(&b));
    EXPECT_EQ(-1, b.compare(&a));
    b.setUID(FUID(1, 2, 3, 4));
    EXPECT_EQ(0, a.compare(&b));
    EXPECT_TRUE(a.isEqual(&b));

    EXPECT_EQ(0, a.compareCreationDate(&b));
    a.set(ArchiveInfo::kCreationDateTime, String("2024-05-01T12:30:00Z"));
    // With only one date present there is nothing to compare, and the answer is 0 just as with
    // none. A caller cannot take 0 to mean equal dates.
    EXPECT_EQ(0, a.compareCreationDate(&b));
    b.set(ArchiveInfo::kCreationDateTime, String("2023-12-31T23:59:59Z"));
    // Only the sign is checked: the later date gives a positive result, the earlier one a
    // negative.
    EXPECT_GT(a.compareCreationDate(&b), 0);
    EXPECT_LT(b.compareCreationDate(&a), 0);
}

FUID idOf(const char8* text)
{
    FUID id;
    // A mistyped literal fails the test here instead of passing on a wrong identity.
    EXPECT_TRUE(id.fromString(text));
    return id;
}

TEST(ArchiveInfo, BrowseabilityFollowsFlagAndCatalogue)
{
    const FUID plain(9, 9, 9, 9);
    const FUID firstList = idOf("50593B48588043E8B99C1D944ED59E05");
    const FUID secondList = idOf("F0AC0B733F0A430CBB78409C9AA3B063");
    struct Case
    {
        const char8* flag;
        FUID id;
        bool browseable;
    };
    // An ordinary identity follows the flag: "1", "01" and the empty text mean yes, "0" and "x"
    // mean no. For the two special identities the flag has no say: the first is browseable even
    // with "0", the second is not even with "1".
    const Case cases[] = {
        {"0", plain, false},    {"0", firstList, true},   {"", secondList, false},
        {"1", firstList, true}, {"1", secondList, false}, {"", plain, true},
        {"01", plain, true},    {"2", secondList, false}, {"x", plain, false},
    };
    for (const Case& c : cases)
    {
        ArchiveInfo info;
        info.setUID(c.id);
        info.set(ArchiveInfo::kBrowseable, String(c.flag));
        EXPECT_EQ(c.browseable, info.isBrowseable()) << c.flag;
    }
}

TEST(ArchiveInfo, CreatorStamp)
{
    EXPECT_EQ(std::string("1.2 build 345 MAC"),
              String(ArchiveInfo::creatorVersionText(String("1.2"), String("345"))).text8());
    EXPECT_EQ(std::string("1.2 MAC"),
              String(ArchiveInfo::creatorVersionText(String("1.2"), String())).text8());

    // The one test of this binary that names the running application.
    ApplicationInfo application;
    application.name = "Zentrome";
    application.version = "1.2";
    application.build = "345";
    ApplicationInfo::set(application);
    ArchiveInfo info;
    info.stampCreator();
    EXPECT_EQ("Zentrome", text8(info, ArchiveInfo::kCreatorApplicationName));
    EXPECT_EQ("1.2 build 345 MAC", text8(info, ArchiveInfo::kCreatorApplicationVersion));
    const std::string time = text8(info, ArchiveInfo::kCreationDateTime);
    // A time such as "2024-05-01T12:30:00Z" has 20 characters, with the T at index 10 and the Z at
    // index 19. The size is asserted first so that both indexes exist.
    ASSERT_EQ(20u, time.size());
    EXPECT_EQ('T', time[10]);
    EXPECT_EQ('Z', time[19]);
}

// Each text must parse as a valid identity, and two calls in a row must not give the same one.
TEST(ArchiveInfo, NewGuidTextsAreFreshIdentities)
{
    String first;
    String second;
    ArchiveInfo::newGuidText(first);
    ArchiveInfo::newGuidText(second);
    FUID id;
    EXPECT_TRUE(parseArchiveId(first, id));
    EXPECT_TRUE(id.isValid());
    EXPECT_NE(0, first.compare(second));
}

} // namespace
} // namespace Quelmarsh::QmMedia
