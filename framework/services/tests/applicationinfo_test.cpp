/*
 * Runs the life of the application identity in one child process: the starting values, a record
 * that leaves it open, the first real identity, and a later one that is refused. The helpers build
 * records from UTF-8 and turn stored fields back into UTF-8 for comparison. The steps share
 * process-wide state, so their order matters: each one starts from what the previous one left
 * behind.
 */
#include "framework/services/applicationinfo.h"

#include "core/applicationinfo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace Quelmarsh
{
namespace
{

std::string infoUtf8(const String& text)
{
    // Conversion works in place, so it runs on a copy and the stored text keeps its own form. The
    // later check that the name is wide depends on this.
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

// The identity is process-wide and set once, so its whole life runs in a fresh process;
// a failed check names itself on stderr and ends the child with 1.
TEST(ApplicationInfoDeathTest, FirstRealIdentityWinsAndReachesTheCoreRecordInUtf8)
{
    // The threadsafe style runs the test binary anew for the child, so an identity set earlier in
    // this process isn't carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto body = []
    {
        auto check = [](bool condition, const char* what)
        {
            if (condition) return;
            std::fprintf(stderr, "failed: %s\n", what);
            std::_Exit(1);
        };
        // A reference, not a copy: the checks after each set read the changed record through it.
        const ApplicationInfo& stored = ApplicationInfo::get();
        check(infoUtf8(stored.name) == "Uninitialized", "starting name");
        check(infoUtf8(stored.version) == "Uninitialized", "starting version");
        check(infoUtf8(stored.build).empty(), "starting build");
        check(infoUtf8(stored.vendor) == "Quelmarsh", "starting vendor");

        // A record still named "Uninitialized" stores the rest and leaves the identity open.
        ApplicationInfo::set(identity("Uninitialized", "0.9", "7", "Early Vendor"));
        check(infoUtf8(stored.name) == "Uninitialized", "open name");
        check(infoUtf8(stored.version) == "0.9", "open version");
        check(infoUtf8(stored.vendor) == "Early Vendor", "open vendor");
        check(Core::ApplicationInfo::get().version == "0.9", "open core version");

        ApplicationInfo::set(identity("Zentr\xC3\xB4me", "1.2.3", "456", "Quelmarsh M\xC3\xBCsik"));
        check(infoUtf8(stored.name) == "Zentr\xC3\xB4me", "real name");
        check(stored.name.isWideString(), "real name is wide");
        check(infoUtf8(stored.version) == "1.2.3", "real version");
        check(infoUtf8(stored.build) == "456", "real build");
        check(infoUtf8(stored.vendor) == "Quelmarsh M\xC3\xBCsik", "real vendor");
        const Core::ApplicationInfo& core = Core::ApplicationInfo::get();
        check(core.productName == "Zentr\xC3\xB4me", "core name");
        check(core.version == "1.2.3", "core version");
        check(core.build == "456", "core build");
        check(core.vendor == "Quelmarsh M\xC3\xBCsik", "core vendor");

        // The stored name is no longer "Uninitialized", so this call must change neither the
        // record nor its core counterpart.
        ApplicationInfo::set(identity("Other", "9", "9", "Other Vendor"));
        check(infoUtf8(stored.name) == "Zentr\xC3\xB4me", "kept name");
        check(infoUtf8(stored.version) == "1.2.3", "kept version");
        check(core.productName == "Zentr\xC3\xB4me", "kept core name");
        check(core.vendor == "Quelmarsh M\xC3\xBCsik", "kept core vendor");
        // The child has to end itself with 0 here; if the body merely returned, EXPECT_EXIT would
        // report a failure.
        std::_Exit(0);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Quelmarsh
