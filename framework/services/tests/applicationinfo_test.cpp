#include "framework/services/applicationinfo.h"

#include "core/applicationinfo.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh
{
namespace
{

std::string utf8Of(const String& text)
{
    String copy(text);
    copy.toMultiByte(kCP_Utf8);
    return copy.text8() ? copy.text8() : "";
}

ApplicationInfo identity(const char8* name, const char8* version, const char8* build, const char8* vendor)
{
    ApplicationInfo info;
    info.name.fromUTF8(name);
    info.version.fromUTF8(version);
    info.build.fromUTF8(build);
    info.vendor.fromUTF8(vendor);
    return info;
}

// The identity is process-wide and set once, so the whole life of it is one test.
TEST(ApplicationInfo, FirstRealIdentityWinsAndReachesTheCoreRecordInUtf8)
{
    const ApplicationInfo& stored = ApplicationInfo::get();
    ASSERT_EQ(utf8Of(stored.name), "Uninitialized") << "another test set the identity first";
    EXPECT_EQ(utf8Of(stored.version), "Uninitialized");
    EXPECT_EQ(utf8Of(stored.build), "");
    EXPECT_EQ(utf8Of(stored.vendor), "Quelmarsh");

    // A record still named "Uninitialized" stores the rest and leaves the identity open.
    ApplicationInfo::set(identity("Uninitialized", "0.9", "7", "Early Vendor"));
    EXPECT_EQ(utf8Of(stored.name), "Uninitialized");
    EXPECT_EQ(utf8Of(stored.version), "0.9");
    EXPECT_EQ(utf8Of(stored.vendor), "Early Vendor");
    EXPECT_EQ(Core::ApplicationInfo::get().version, "0.9");

    ApplicationInfo::set(identity("Zentr\xC3\xB4me", "1.2.3", "456", "Quelmarsh M\xC3\xBCsik"));
    EXPECT_EQ(utf8Of(stored.name), "Zentr\xC3\xB4me");
    EXPECT_TRUE(stored.name.isWideString());
    EXPECT_EQ(utf8Of(stored.version), "1.2.3");
    EXPECT_EQ(utf8Of(stored.build), "456");
    EXPECT_EQ(utf8Of(stored.vendor), "Quelmarsh M\xC3\xBCsik");
    const Core::ApplicationInfo& core = Core::ApplicationInfo::get();
    EXPECT_EQ(core.productName, "Zentr\xC3\xB4me");
    EXPECT_EQ(core.version, "1.2.3");
    EXPECT_EQ(core.build, "456");
    EXPECT_EQ(core.vendor, "Quelmarsh M\xC3\xBCsik");

    ApplicationInfo::set(identity("Other", "9", "9", "Other Vendor"));
    EXPECT_EQ(utf8Of(stored.name), "Zentr\xC3\xB4me");
    EXPECT_EQ(utf8Of(stored.version), "1.2.3");
    EXPECT_EQ(core.productName, "Zentr\xC3\xB4me");
    EXPECT_EQ(core.vendor, "Quelmarsh M\xC3\xBCsik");
}

} // namespace
} // namespace Quelmarsh
