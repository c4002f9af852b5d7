/*
 * Pins down the bytes a lock-file owner record is written as, and what reading such bytes back
 * gives. The record helper fills a heap-made object field by field, so no test depends on the
 * computer it runs on. Each test builds its own record; the written text goes through writeXml and
 * returns through readXml on a second object.
 */
#include "base/classfactory.h"
#include "base/iptr.h"
#include "media/database/sqlite/userinformation.h"

#include <gtest/gtest.h>

namespace Quelmarsh::Sqlite::Testing
{
namespace
{

IPtr<UserInformation> record(std::u16string host, std::u16string application, std::u16string version,
                             std::vector<std::u16string> addresses)
{
    auto made = owned(new UserInformation);
    made->hostName = std::move(host);
    made->applicationName = std::move(application);
    made->applicationVersion = std::move(version);
    made->ipAddresses = std::move(addresses);
    return made;
}

TEST(UserInformation, IsWrittenAsAUserInfoDocument)
{
    auto owner = record(u"studio-1", u"Zentrome", u"7.1.2", {u"10.0.0.5", u"192.168.1.20"});
    // The comparison is byte for byte: lines end in a carriage return alone, nesting indents by
    // three spaces, and the addresses keep their order in the vector. Lock files are read by other
    // computers, so a change here changes the shared format.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r"
                                 "<UserInfo>\r"
                                 "   <string name=\"hostName\" value=\"studio-1\" wide=\"true\"/>\r"
                                 "   <string name=\"applicationName\" value=\"Zentrome\" wide=\"true\"/>\r"
                                 "   <string name=\"applicationVersion\" value=\"7.1.2\" wide=\"true\"/>\r"
                                 "   <list name=\"ipAddress\" type=\"string\">\r"
                                 "      <item value=\"10.0.0.5\"/>\r"
                                 "      <item value=\"192.168.1.20\"/>\r"
                                 "   </list>\r"
                                 "</UserInfo>\r";
    const std::string bytes = owner->writeXml();
    EXPECT_EQ(bytes, expected);

    UserInformation read;
    ASSERT_TRUE(read.readXml(bytes.data(), bytes.size()));
    EXPECT_EQ(read.hostName, u"studio-1");
    EXPECT_EQ(read.applicationName, u"Zentrome");
    EXPECT_EQ(read.applicationVersion, u"7.1.2");
    EXPECT_EQ(read.ipAddresses, (std::vector<std::u16string>{u"10.0.0.5", u"192.168.1.20"}));
}

TEST(UserInformation, ARecordWithoutEntriesRestoresAsEmptyTexts)
{
    auto owner = record(u"old", u"old", u"old", {u"1.2.3.4"});
    const std::string bare = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<UserInfo>\r</UserInfo>\r";
    ASSERT_TRUE(owner->readXml(bare.data(), bare.size()));
    EXPECT_EQ(owner->hostName, u"");
    EXPECT_EQ(owner->applicationName, u"");
    EXPECT_EQ(owner->applicationVersion, u"");
    EXPECT_TRUE(owner->ipAddresses.empty());

    // Three ways to hold no record: no bytes, which readXml refuses before making a stream, text
    // that is no XML, and a well-formed document whose root is Other instead of UserInfo.
    for (const std::string junk : {"", "not xml", "<?xml version=\"1.0\"?>\r<Other>\r</Other>\r"})
        EXPECT_FALSE(owner->readXml(junk.data(), junk.size())) << junk;
}

TEST(UserInformation, TheSameOwnerIsTheSameHostApplicationAndVersion)
{
    auto owner = record(u"studio-1", u"Zentrome", u"7.1.2", {u"10.0.0.5"});
    // Both the addresses and their number differ here, yet the owner is the same. Each line after
    // it changes one of the three texts that do count, the last one only in the case of a letter.
    EXPECT_TRUE(owner->isSameOwner(*record(u"studio-1", u"Zentrome", u"7.1.2", {u"10.9.9.9", u"10.0.0.6"})));
    EXPECT_FALSE(owner->isSameOwner(*record(u"studio-2", u"Zentrome", u"7.1.2", {u"10.0.0.5"})));
    EXPECT_FALSE(owner->isSameOwner(*record(u"studio-1", u"Tallic", u"7.1.2", {u"10.0.0.5"})));
    EXPECT_FALSE(owner->isSameOwner(*record(u"studio-1", u"Zentrome", u"7.1.3", {u"10.0.0.5"})));
    EXPECT_FALSE(owner->isSameOwner(*record(u"Studio-1", u"Zentrome", u"7.1.2", {u"10.0.0.5"})))
        << "texts compare exactly";
}

TEST(UserInformation, IsCreatedByItsClassName)
{
    FUnknown* made = ClassFactory::instance()->createObject("UserInformation");
    ASSERT_NE(made, nullptr);
    auto* owner = castToObject<UserInformation>(made);
    ASSERT_NE(owner, nullptr);
    EXPECT_STREQ(owner->isA(), "UserInformation");
    EXPECT_TRUE(owner->isTypeOf("CmObject"));
    EXPECT_TRUE(owner->isTypeOf("FObject"));
    // With false as second argument the base class no longer matches, so only the exact class
    // would.
    EXPECT_FALSE(owner->isTypeOf("CmObject", false));
    // Releases the one object that was created; owner points to the same object and gets no
    // release of its own.
    made->release();
}

} // namespace
} // namespace Quelmarsh::Sqlite::Testing
