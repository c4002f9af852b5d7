// The staged client module loaded, used, ended and unloaded again and again in one
// process, as hosts do with their plug-ins.

#include "client/testhost/clientmodule.h"
#include "client/tests/clientworld.h"
#include "media/service/ivarnhold.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define QM_LEAK_CHECK 1
#endif

namespace Quelmarsh::Obrinet
{
namespace ModuleUnloadTest
{
namespace
{

const std::string kBundle = QM_OBRINET_BUNDLE;
const std::string kModuleFile = kBundle + "/Contents/Linux/obrinet.so";

bool moduleIsMapped()
{
    void* handle = dlopen(kModuleFile.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

// No service is registered: each load gets the fallback at once.
class ModuleUnload : public Testing::ClientWorld
{
};

TEST_F(ModuleUnload, ThreeRoundsOfLoadUseExitAndUnloadLeaveNothingBehind)
{
    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        TestHost::ClientModule module;
        ASSERT_TRUE(module.open(kBundle, host.context())) << module.error();
        ASSERT_NE(nullptr, module.mediaLibrary());
        EXPECT_FALSE(module.mediaLibrary()->initialState()) << "the fallback answers";
        EXPECT_EQ(size_t(round), host.dialogRequests().size()) << "each load asks the registry anew";
        module.closeAndUnload();
        EXPECT_FALSE(moduleIsMapped()) << "the code is gone";
    }
#ifdef QM_LEAK_CHECK
    // What the module made at load and in use went with it.
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check()) << "the leaks are listed above";
#endif
}

} // namespace
} // namespace ModuleUnloadTest
} // namespace Quelmarsh::Obrinet
