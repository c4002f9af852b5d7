/*
 * Checks how the server finds, loads and releases its media library module, and what the module
 * learns about its host. The module path follows from the path of the server's executable, load
 * makes and initialises the component, and release takes it down again. The ModuleWorld fixture
 * supplies the log and an observer of the component's life. Both are emptied when read, so each
 * check sees only what happened since the last one.
 */
#include "server/libtovrinresources.h"

#include "server/tests/moduleworld.h"

#include "base/codepage.h"
#include "base/fstring.h"
#include "base/fvariant.h"
#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/applicationinfo.h"
#include "framework/services/ilogwriter.h"
#include "framework/services/ipluginfactory.h"
#include "framework/services/standardplugincontext.h"
#include "framework/services/testing/linerecorder.h"
#include "media/model/io/ilistserializers.h"
#include "media/model/listadapter.h"
#include "media/model/server/irpnfilterstack.h"
#include "media/service/ivarnholdsetup.h"
#include "server/lurvak/medialibraryinterfaces.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh
{
namespace
{

using namespace MediaLibrary;
using Testing::kStagedServer;
using Testing::ModuleWorld;
using Testing::variantServer;

// The file name and its folder are cut off and the fixed rest is added:
// "/opt/q/Zentrome/Contents/Linux/zentrome" becomes "/opt/q/Zentrome/Contents" plus
// "/Components/lurvak.bundle". For "/bin/zentrome" nothing is left before the added part. A
// relative path gives an empty result, even with enough folders in it.
TEST(ModulePath, IsTheComponentsFolderTwoLevelsAboveTheExecutable)
{
    const struct
    {
        std::string executable, module;
    } cases[] = {
        {"/Applications/X.app/Contents/MacOS/server",
         "/Applications/X.app/Contents/Components/lurvak.bundle"},
        {"/opt/q/Zentrome/Contents/Linux/zentrome", "/opt/q/Zentrome/Contents/Components/lurvak.bundle"},
        {"/bin/zentrome", "/Components/lurvak.bundle"},
        {"Contents/Linux/zentrome", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibTovrinResources::modulePathFor(c.executable), c.module) << c.executable;

    // Only the file name is compared, since the folder depends on the build. Renaming the test
    // program means changing this text.
    const std::string own = LibTovrinResources::ownExecutablePath();
    EXPECT_EQ(own.substr(own.find_last_of('/') + 1), "server_tests");
}

TEST_F(ModuleWorld, TheStagedModuleLoadsInitialisedWithTheHostContext)
{
    LibTovrinResources* resources = LibTovrinResources::load(&log, kStagedServer);
    ASSERT_NE(resources, nullptr) << (log.takeTexts().empty() ? "" : log.takeTexts().front());
    EXPECT_TRUE(log.takeTexts().empty());
    EXPECT_STREQ(String(ApplicationInfo::get().name).text8(), "Zentrome");

    // The module sees the host that the container answers with first: in this program
    // the resources' context is the only one.
    EXPECT_EQ(observer.take(), std::vector<std::string>{"initialize Quelmarsh Varnhold Server"});
    // The context hands on the server path that was given to load, not the path of the module.
    char8 path[IHostApplicationA::kMaxApplicationPath] = {};
    resources->hostContext().getApplicationPath(path);
    EXPECT_EQ(std::string(path), kStagedServer);

    // The eight interfaces the server asks for.
    FUnknown* component = resources->component();
    for (const FUID& id : {ILogWriter::iid, IMediaLibraryA::iid, IMediaLibrarySetupTarget::iid,
                           IMediaLibraryArchiveTarget::iid, IMediaLibraryD::iid, IMediaLibraryPathLists::iid,
                           QmMedia::IRpnFilterStack::iid, QmMedia::IVarnholdSetup::iid})
    {
        // 32 hex digits and the terminating NUL.
        char8 text[33];
        id.toString(text);
        void* answer = nullptr;
        ASSERT_EQ(component->queryInterface(id, &answer), kResultOk) << text;
        // A successful query hands over a reference. If it were kept, the component would outlive
        // the release below and "destroyed" would be missing from the events.
        static_cast<FUnknown*>(answer)->release();
    }

    // Kept only to compare addresses after the release; the object behind it must not be used from
    // then on.
    const IHostApplicationA* context = &resources->hostContext();
    resources->release();
    EXPECT_EQ(observer.take(), (std::vector<std::string>{"terminate", "destroyed"}));
    IPtr<IHostApplicationA> after = face<IHostApplicationA>(&container());
    EXPECT_NE(after.get(), context) << "the context left the container";
}

// One way for a load to fail, with the one log line and the component events it must cause. The
// variant picks the server tree and is also used as the test's name, so it may hold only letters,
// digits and underscores.
struct FailedLoad
{
    std::string variant;
    std::string message; // with "%s" for the module path
    std::vector<std::string> events;
};

// GoogleTest finds this function through the namespace of its argument and prints the variant's
// name; without it a failure would show the raw bytes of the struct.
void PrintTo(const FailedLoad& load, std::ostream* out)
{
    *out << load.variant;
}

class ModuleLoadFailure : public ModuleWorld, public testing::WithParamInterface<FailedLoad>
{
};

TEST_P(ModuleLoadFailure, IsLoggedAndLeavesNothingBehind)
{
    const FailedLoad& c = GetParam();
    const std::string server = variantServer(c.variant);
    EXPECT_EQ(LibTovrinResources::load(&log, server), nullptr);
    std::string expected = c.message;
    // Messages without the mark stay as they are.
    if (const size_t at = expected.find("%s"); at != std::string::npos)
        expected.replace(at, 2, LibTovrinResources::modulePathFor(server));
    EXPECT_EQ(log.takeTexts(), std::vector<std::string>{expected});
    // A component that was made is terminated (when it could be initialised) and gone.
    EXPECT_EQ(observer.take(), c.events);

    // The container may answer with no host or with a different one, and both are fine. The name
    // is checked for null first, because a std::string cannot be built from a null pointer.
    IPtr<IHostApplicationA> host = face<IHostApplicationA>(&container());
    EXPECT_TRUE(!host || std::string(host->getName() ? host->getName() : "") != HostServiceContext::kName)
        << "the context left the container";
}

// The first four variants fail before a component is initialised, so they leave no events. In the
// last one initialize is called and fails, and the component must still be terminated and then
// destroyed.
INSTANTIATE_TEST_SUITE_P(
    Variants, ModuleLoadFailure,
    testing::Values(FailedLoad{"missing", "ERROR: Lurvak not found at path: %s", {}},
                    FailedLoad{"no_factory", "ERROR: Lurvak not found at path: %s", {}},
                    FailedLoad{"other_class", "ERROR: Lurvak loading failed", {}},
                    FailedLoad{"no_plugin_base", "ERROR: Lurvak offers no plug-in interface", {}},
                    FailedLoad{"failing_initialize",
                               "ERROR: Lurvak initialization failed",
                               {"initialize Quelmarsh Varnhold Server", "terminate", "destroyed"}}),
    [](const testing::TestParamInfo<FailedLoad>& info) { return info.param.variant; });

TEST(HostServiceContext, AnswersTheServersNamesAndPathInBothWidths)
{
    HostServiceContext context;
    context.setPath("/opt/Zentrome/Contents/Linux/zentrome");
    IHostApplicationA& narrow = context;
    EXPECT_STREQ(narrow.getName(), "Quelmarsh Varnhold Server");
    EXPECT_STREQ(narrow.getVersion(), "1.0");
    EXPECT_STREQ(narrow.getBuild(), "1");

    void* object = nullptr;
    ASSERT_EQ(context.queryInterface(IHostApplicationW::iid, &object), kResultOk);
    auto* wide = static_cast<IHostApplicationW*>(object);
    // Each narrow text is converted from UTF-8 and compared with its wide twin. The comparison
    // goes through std::u16string, since comparing the bare pointers would compare addresses.
    for (auto [eight, sixteen] :
         {std::pair{narrow.getName(), wide->getName()}, std::pair{narrow.getVersion(), wide->getVersion()},
          std::pair{narrow.getBuild(), wide->getBuild()}})
    {
        String converted(eight, kCP_Utf8, -1, true);
        EXPECT_EQ(std::u16string(sixteen), std::u16string(converted.text16()));
    }

    char8 path[IHostApplicationA::kMaxApplicationPath];
    // The buffer starts without a NUL, so the comparison below holds only if the call writes the
    // terminator itself.
    std::memset(path, 'x', sizeof path);
    EXPECT_EQ(narrow.getApplicationPath(path), kResultOk);
    EXPECT_STREQ(path, "/opt/Zentrome/Contents/Linux/zentrome");
    char16 widePath[IHostApplicationA::kMaxApplicationPath] = {};
    EXPECT_EQ(wide->getApplicationPath(widePath), kResultOk);
    EXPECT_EQ(std::u16string(widePath), u"/opt/Zentrome/Contents/Linux/zentrome");
    // A null buffer is accepted in both widths and still reports success.
    EXPECT_EQ(narrow.getApplicationPath(nullptr), kResultOk);
    EXPECT_EQ(wide->getApplicationPath(nullptr), kResultOk);
    // Starts as a valid pointer, so the check shows that the call itself sets it to null.
    FUnknown* extension = &narrow;
    EXPECT_EQ(narrow.getExtension(&extension), kResultOk);
    EXPECT_EQ(extension, nullptr);

    // Again a non-null start: a refused interface must clear the pointer and not just leave it
    // alone. The same holds for createInstance below, which reports kResultFalse for a class it
    // does not make.
    object = &context;
    EXPECT_EQ(context.queryInterface(IPluginBase::iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(context.queryInterface(IHostClasses::iid, &object), kResultOk);
    auto* classes = static_cast<IHostClasses*>(object);
    object = &context;
    EXPECT_EQ(classes->createInstance(FUID(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF), &object),
              kResultFalse);
    EXPECT_EQ(object, nullptr);
}

} // namespace
} // namespace Quelmarsh
