// The staged client module loaded, used, ended and unloaded again and again in one
// process, as hosts do with their plug-ins.

#include "client/connection/client.h"
#include "client/connection/serviceregistryappcontext.h"
#include "client/testhost/clientmodule.h"
#include "client/tests/clientworld.h"
#include "media/service/ivarnhold.h"
#include "registry/platform/programs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <sys/wait.h>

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

// Loads the module, has it answer through what it handed out, ends and unloads it.
void loadUseAndUnload(TestHost::Host& host, bool connected)
{
    TestHost::ClientModule module;
    ASSERT_TRUE(module.open(kBundle, host.context())) << module.error();
    ASSERT_NE(nullptr, module.mediaLibrary());
    EXPECT_EQ(connected, module.mediaLibrary()->initialState()) << "the facade, or else the fallback, answers";
    module.closeAndUnload();
    EXPECT_FALSE(moduleIsMapped()) << "the code is gone";
    EXPECT_EQ(0u, host.idleHandlerCount()) << "nothing of the module is left in the host's idle loop";
}

void expectNoLeaks()
{
#ifdef QM_LEAK_CHECK
    // What the module made at load and in use went with it.
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check()) << "the leaks are listed above";
#endif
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
        loadUseAndUnload(host, false);
        EXPECT_EQ(size_t(round), host.dialogRequests().size()) << "each load asks the registry anew";
    }
    expectNoLeaks();
}

using ModuleUnloadOnUserAddress = Testing::ClientWorld;

TEST_F(ModuleUnloadOnUserAddress, AnAlertStillDueLeavesTheHostsIdleLoopWithTheModule)
{
    // The registry names a server whose address is refused: the module gives up at once
    // and has its alert wait for the host's idle time, which never comes here.
    const std::string standIn = registerStandInServer();
    const Testing::ClearedPath address{Testing::userAddressFile()};
    std::ofstream(address.path) << "not a socket";
    TestHost::ClientModule module;
    ASSERT_TRUE(module.open(kBundle, host.context())) << module.error();
    ASSERT_NE(nullptr, module.mediaLibrary());
    EXPECT_FALSE(module.mediaLibrary()->initialState()) << "the fallback answers";
    EXPECT_EQ(1u, host.idleHandlerCount()) << "the alert waits";

    module.closeAndUnload();
    EXPECT_FALSE(moduleIsMapped()) << "the code is gone";
    EXPECT_EQ(0u, host.idleHandlerCount()) << "the host cannot call into the unloaded code";
    EXPECT_TRUE(host.dialogRequests().empty()) << "the alert went with the module";
    // The server the module started ends after it: nothing of the module was left
    // waiting for that, the child is this process's to reap.
    const int64 started = ServiceRegistry::Platform::findProgram(standIn, -1);
    ASSERT_GT(started, 0);
    ::kill(pid_t(started), SIGKILL);
    EXPECT_EQ(pid_t(started), ::waitpid(pid_t(started), nullptr, 0));
    expectNoLeaks();
}

// The staged server registered as the service; the one the registry starts is killed
// at the end.
class ModuleUnloadOnUserAddressWithStagedServer : public Testing::ClientWorld
{
protected:
    ModuleUnloadOnUserAddressWithStagedServer()
    {
        ServiceRegistry::Testing::RegistryWorld::registerServer(QM_ZENTROME_PROGRAM);
    }
    ~ModuleUnloadOnUserAddressWithStagedServer() override
    {
        if (server <= 0) return;
        ::kill(pid_t(server), SIGKILL);
        ::waitpid(pid_t(server), nullptr, 0);
    }

    const Testing::ClearedPath address{Testing::userAddressFile()};
    int64 server = 0;
};

TEST_F(ModuleUnloadOnUserAddressWithStagedServer, ConnectedRoundsLeaveNothingBehindAndTheThirdConnectsLikeTheFirst)
{
    // Started through the registry, as a host's first lookup does. This process stays
    // one of its clients, so that it serves every round.
    IPtr<Client> stay = owned(new Client());
    ASSERT_FALSE(ServiceRegistryAppContext::lookupHelloUrl(*stay).empty());
    server = ServiceRegistryAppContext::serverProcessId(*stay);
    ASSERT_GT(server, 0);
    ASSERT_TRUE(ServiceRegistry::Testing::RegistryWorld::waitUntil(
        [&] { return Platform::checkAddressFile(address.path).state == Platform::AddressFile::kOwnSocket; },
        60000));

    for (int round = 1; round <= 3; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        loadUseAndUnload(host, true);
    }
    ServiceRegistryAppContext::unregister(*stay);
    expectNoLeaks();
}

} // namespace
} // namespace ModuleUnloadTest
} // namespace Quelmarsh::Obrinet
