/*
 * Checks how the list parser finds or creates the attributes and groups that a document declares.
 * A document text is parsed against a recording write access, and the tests compare the result,
 * the calls made on that access and the lines logged. An unknown attribute is tagged with its
 * group, made, and then added to the database. If making it fails, the parser looks it up a second
 * time, and only a second miss fails the document.
 */
#include "media/content/documents/attributeresolution.h"
#include "media/content/documents/rawmedialistparser.h"

#include "framework/services/testing/linerecorder.h"
#include "media/content/documents/tests/documentstream.h"
#include "media/content/documents/tests/medialisttestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using Testing::DocumentStream;
using Testing::RecordingWriteAccess;

// What parsing leaves behind besides the calls on the write access: whether the document was read,
// and the logged lines in order.
struct Outcome
{
    bool read;
    std::vector<std::string> log;
};

// The access may be null, which stands for a document read without any write access.
Outcome parse(const std::string& document, IAttributeWriteAccess* access)
{
    Quelmarsh::Testing::LineRecorder log; // outlives the parser, which holds it
    // Declared before the parser, so it is destroyed after it.
    DocumentStream stream(document);
    RawMediaListParser parser(stream.get(), access);
    parser.setLogWriter(&log);
    const bool read = parser.parseDocument();
    return {read, log.takeTexts()};
}

// The bytes C3 A9 are the UTF-8 form of U+00E9. The text ends with a line break so that further
// sections can follow it directly.
const std::string kGroupG = "[Group] Key = 'G', Name = 'Gruppe \xC3\xA9'\n";

TEST(MediaListResolution, MakesAnUnknownAttributeInItsDeclaredGroup)
{
    RecordingWriteAccess access;
    const Outcome outcome = parse(
        kGroupG + "[Attribute] Key = 'Mood2', Type = 'REAL', Group = 'G', Precision = '3', Name = 'Mood'\n",
        &access);
    EXPECT_TRUE(outcome.read);
    EXPECT_TRUE(outcome.log.empty());
    // The order counts: the group is defined before the attribute is tagged with it, and the
    // attribute is made before it enters the database. REAL shows up as kind 2, and Precision '3'
    // arrives as a number.
    EXPECT_EQ(access.calls, (std::vector<std::string>{
                                "defineGroup G Gruppe \xC3\xA9",
                                "groupTag attribute Mood2 group G",
                                "makeUserAttribute Mood2 name Mood kind 2 precision 3",
                                "addUserAttributeToDatabase Mood2",
                            }));
}

// With the registry refusing, the second look-up misses too, which gives the RETRY and ERROR
// lines. The refused attribute is never added to the database.
TEST(MediaListResolution, ARefusedAttributeIsLoggedAndFailsTheDocument)
{
    RecordingWriteAccess access;
    access.addGroup("G", u"g");
    access.refuseUserAttributes = true;
    const Outcome outcome =
        parse(kGroupG + "[Attribute] Key = 'Mood2', Type = 'REAL', Group = 'G'\n", &access);
    EXPECT_FALSE(outcome.read);
    EXPECT_EQ(outcome.log, (std::vector<std::string>{
                               "MediaListParserCommon::doHandleAttribute - Mood2 RETRY - missing\n",
                               "MediaListParserCommon::doHandleAttribute - Mood2 ERROR\n",
                           }));
    // The section gives neither name nor precision, so an empty name and precision 0 are passed
    // on. The empty name explains the two blanks in the expected text.
    EXPECT_EQ(access.calls, (std::vector<std::string>{
                                "groupTag attribute Mood2 group G",
                                "makeUserAttribute Mood2 name  kind 2 precision 0",
                            }))
        << "a known group is not defined again";
}

TEST(MediaListResolution, EachColumnTypeAsksForItsKindOfUserAttribute)
{
    struct Case
    {
        const char* type;
        int32 kind; // 0: never made
    };
    // OBJECT and WORD cannot become user attributes. For them the document fails and the write
    // access receives no call.
    for (const Case c :
         {Case{"TEXT", 1}, {"REAL", 2}, {"BOOL", 3}, {"INTEGER", 4}, {"OBJECT", 0}, {"WORD", 0}})
    {
        RecordingWriteAccess access;
        const Outcome outcome =
            parse("[Attribute] Key = 'New', Type = '" + std::string(c.type) + "', Group = 'None'\n", &access);
        EXPECT_EQ(outcome.read, c.kind != 0) << c.type;
        // Stays empty for the types that are never made.
        std::vector<std::string> expected;
        if (c.kind != 0)
            expected = {"makeUserAttribute New name  kind " + std::to_string(c.kind) + " precision 0",
                        "addUserAttributeToDatabase New"};
        EXPECT_EQ(access.calls, expected) << c.type << ": an undefined group tags nothing";
    }
}

// A new key starts with an ASCII letter, goes on with letters, digits or underscores, and has at
// most 64 characters.
TEST(MediaListResolution, OnlyIdentifierKeysMayNameNewAttributes)
{
    // Exactly at the limit; the same key with one more character is among the refused ones below.
    const std::string longest(64, 'k');
    for (const std::string& key : {std::string("a"), std::string("Mood_2"), std::string("x9_"), longest})
        EXPECT_TRUE(isNewAttributeKey(key.c_str())) << key;
    for (const std::string& key :
         {std::string(""), std::string("a b"), std::string("x;y"), std::string("1abc"), std::string("_a"),
          std::string("caf\xC3\xA9"), std::string("a-b"), std::string("a'b"), longest + "k"})
        EXPECT_FALSE(isNewAttributeKey(key.c_str())) << key;

    // Such keys are only looked up: a known one is fine, an unknown one fails its section.
    for (const char* key : {"a b", "x;y"})
    {
        RecordingWriteAccess access;
        // The group is known beforehand, so no definition is recorded and an empty call list
        // proves that the attribute was not tagged.
        access.addGroup("G", u"g");
        const Outcome unknown =
            parse(std::string("[Attribute] Key = '") + key + "', Type = 'TEXT', Group = 'G'\n", &access);
        EXPECT_FALSE(unknown.read) << key;
        EXPECT_TRUE(access.calls.empty()) << key << ": never tagged nor prepared";
        EXPECT_EQ(unknown.log,
                  (std::vector<std::string>{
                      std::string("MediaListParserCommon::doHandleAttribute - ") + key + " RETRY - missing\n",
                      std::string("MediaListParserCommon::doHandleAttribute - ") + key + " ERROR\n",
                  }));
    }
    RecordingWriteAccess access;
    // With a record already there, the key rule does not apply, although "x;y" could not name a
    // new attribute.
    access.addRecord("x;y", kAttributeText);
    EXPECT_TRUE(parse("[Attribute] Key = 'x;y', Type = 'TEXT'\n", &access).read) << "a known key is found";
}

TEST(MediaListResolution, GroupsAreDefinedOnceAndNeedNoWriteAccess)
{
    RecordingWriteAccess access;
    access.addGroup("Known", u"k");
    // Both groups are in one document, but only the one the access does not know yet is defined.
    EXPECT_TRUE(parse("[Group] Key = 'Known', Name = 'x'\n[Group] Key = 'New', Name = 'n'\n", &access).read);
    EXPECT_EQ(access.calls, (std::vector<std::string>{"defineGroup New n"}));

    // A group section alone can be read with a null access, while the attribute sections below
    // cannot, not even for the common key url.
    EXPECT_TRUE(parse(kGroupG, nullptr).read);
    for (const char* section : {"Attribute", "Register Attribute"})
    {
        const Outcome outcome = parse("[" + std::string(section) + "] Key = 'url'\n", nullptr);
        EXPECT_FALSE(outcome.read) << section << ": without a write access nothing resolves";
        EXPECT_EQ(outcome.log.size(), 2u);
    }
}

TEST(MediaListResolution, AnAttributeRegisteredMeanwhileIsFoundOnTheRetry)
{
    // The registry refuses because the attribute came into existence after the first
    // look-up; the second look-up finds it.
    class LateRegistry : public RecordingWriteAccess
    {
    public:
        IUserAttribute* makeUserAttribute(const UserAttributeInfo& info) override
        {
            // The record appears only during this call, so the first look-up has already missed it
            // and the second one finds it.
            addRecord("Late", kAttributeText);
            // Calls the base for its recording, and owned releases the attribute it made, since
            // this override answers null.
            owned(RecordingWriteAccess::makeUserAttribute(info));
            return nullptr;
        }
    } access;
    const Outcome outcome = parse("[Attribute] Key = 'Late', Type = 'TEXT'\n", &access);
    EXPECT_TRUE(outcome.read);
    // The retry is logged with "exist" and no ERROR line follows, because the document goes on
    // normally.
    EXPECT_EQ(outcome.log,
              (std::vector<std::string>{"MediaListParserCommon::doHandleAttribute - Late RETRY - exist\n"}));
}

} // namespace
} // namespace Quelmarsh::QmMedia
