/*
 * Asks for user attributes through the client's cache and counts the questions that reach a
 * scripted server, which tells a cached answer from a new one. The fixture connects first and then
 * fills in the one record the server answers with; a test that needs another answer replaces it
 * before asking. The tests follow an attribute from the first question through clearing the cache,
 * and end with a server that is lost and a client that never connected.
 */
#include "client/facade/clientattributes.h"

#include "client/tests/lostserver.h"
#include "client/tests/scriptedserver.h"
#include "framework/services/testing/linerecorder.h"
#include "media/model/iuserattribute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::Obrinet
{
namespace ClientAttributesTest
{
namespace
{

// Matches the operation at the start and the identifier as the last argument. The comma before it
// keeps "Text_Mood" from also counting a question about "UserText_Mood".
size_t questionsAbout(Zentrome::Testing::RecordingBackend& backend, const std::string& id)
{
    size_t count = 0;
    for (const std::string& call : backend.calls.list())
        if (call.starts_with("getUserAttribute(") && call.ends_with("," + id + ")")) ++count;
    return count;
}

class ClientAttributesTest : public testing::Test
{
protected:
    ClientAttributesTest()
    {
        Zentrome::RawAttributeRecord& known = server.backend().record;
        known.id.raw = "UserText_Mood";
        // The two bytes are the UTF-8 form of U+00E9; the first test expects that one UTF-16
        // character back.
        known.displayName.raw = "Mood \xC3\xA9";
        known.type = 0;
        known.precision = 2;
        known.marks = UserAttributeData::kRemovedMark | UserAttributeData::kSecondMark;
    }

    Testing::ScriptedServer server;
    IPtr<Client> client = server.connect();
    Quelmarsh::Testing::LineRecorder log;
    // Built last and destroyed first, since it uses the client and the log declared above it.
    IPtr<ClientAttributes> attributes = owned(new ClientAttributes(client, &log));
};

// The record becomes the attribute, asked for once; the two marks come from bits 0 and 1.
TEST_F(ClientAttributesTest, AKnownIdentifierIsAskedForOnce)
{
    QmMedia::IUserAttribute* attribute = attributes->getUserAttribute("UserText_Mood");
    ASSERT_NE(nullptr, attribute);
    EXPECT_STREQ("UserText_Mood", attribute->getId());
    EXPECT_EQ(std::u16string(u"Mood \u00E9"), std::u16string(attribute->getDisplayName()));
    EXPECT_EQ(0, attribute->getType());
    EXPECT_EQ(2, attribute->getPrecision());
    EXPECT_TRUE(attribute->isRemoved());
    EXPECT_TRUE(attribute->getMark1());

    // Compares the pointers: the second call hands out the same object, not an equal copy.
    EXPECT_EQ(attribute, attributes->getUserAttribute("UserText_Mood"));
    EXPECT_EQ(1u, questionsAbout(server.backend(), "UserText_Mood"));
    // A call is logged even when the cache answers it, so there are two lines for one question.
    EXPECT_EQ((std::vector<std::string>{"ClientAttributes::getUserAttribute (attrId=UserText_Mood)\n",
                                        "ClientAttributes::getUserAttribute (attrId=UserText_Mood)\n"}),
              log.takeTexts());
    EXPECT_EQ(nullptr, attributes->getUserAttribute(nullptr));
}

// An empty identifier in the answer: the server knows no such attribute, and nothing is
// cached, so the next question asks again.
TEST_F(ClientAttributesTest, AnUnknownIdentifierIsNullAndAskedAgain)
{
    server.backend().record = {};
    EXPECT_EQ(nullptr, attributes->getUserAttribute("UserNum2_Gone"));
    EXPECT_EQ(nullptr, attributes->getUserAttribute("UserNum2_Gone"));
    EXPECT_EQ(2u, questionsAbout(server.backend(), "UserNum2_Gone"));
}

// Clearing asks again next time, and an attribute handed out before stays readable for
// the life of the cache (the sanitizer build reads freed memory as a fault).
TEST_F(ClientAttributesTest, AnAttributeHandedOutOutlivesAClear)
{
    QmMedia::IUserAttribute* borrowed = attributes->getUserAttribute("UserText_Mood");
    ASSERT_NE(nullptr, borrowed);
    attributes->clearCache();
    EXPECT_EQ(std::u16string(u"Mood \u00E9"), std::u16string(borrowed->getDisplayName()));
    EXPECT_STREQ("UserText_Mood", borrowed->getId());

    QmMedia::IUserAttribute* fresh = attributes->getUserAttribute("UserText_Mood");
    ASSERT_NE(nullptr, fresh);
    // One question from before the clear and one after it.
    EXPECT_EQ(2u, questionsAbout(server.backend(), "UserText_Mood"));
    // The second clear shows that an attribute survives more than the next one: borrowed has now
    // been through two, fresh through one.
    attributes->clearCache();
    EXPECT_STREQ("UserText_Mood", borrowed->getId());
    EXPECT_STREQ("UserText_Mood", fresh->getId());
    const auto lines = log.takeTexts();
    EXPECT_EQ("ClientAttributes::clearCache\n", lines.back());
}

TEST(ClientAttributesLostServer, AnswersNull)
{
    Testing::LostServer lost;
    // The connection still stands here, so the loss falls into the question itself.
    ASSERT_TRUE(lost.client->isConnected());
    // With this record a working server would give an attribute, so the null below comes from the
    // loss.
    lost.server.backend().record.id.raw = "UserText_Mood";
    IPtr<ClientAttributes> attributes = owned(new ClientAttributes(lost.client, nullptr));
    EXPECT_EQ(nullptr, attributes->getUserAttribute("UserText_Mood"));

    // This client was never initialised; the question answers null instead of failing, and needs
    // no log writer either.
    IPtr<ClientAttributes> unconnected = owned(new ClientAttributes(owned(new Client()), nullptr));
    EXPECT_EQ(nullptr, unconnected->getUserAttribute("UserText_Mood"));
}

} // namespace
} // namespace ClientAttributesTest
} // namespace Quelmarsh::Obrinet
