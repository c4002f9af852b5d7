/*
 * Runs a whole server life in this process and checks the order in which it is taken down. The
 * fixture supplies private folders, a registry and an observer of the module's notes; a second
 * thread waits for the main loop, connects a client, drops it and stops the application. The
 * shutdown callback, the module's terminate note and the completion job each add a line to one
 * list, which is compared at the end.
 */
#include "base/tests/finisheswithin.h"
#include "framework/filesystem/native/systemfolders.h"
#include "framework/services/standardplugincontext.h"
#include "ipc/dataobjects/tests/client_testsupport.h"
#include "ipc/transport/tests/transport_testsupport.h"
#include "registry/application/serviceapplication.h"
#include "registry/context/commonappcontext.h"
#include "registry/procedures/procedures.h"
#include "remote/clientcontext.h"
#include "server/app/contextcallbacks.h"
#include "server/lurvak/medialibraryinterfaces.h"
#include "server/tests/moduleworld.h"
#include "server/app/zentromecontext.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace Quelmarsh::Zentrome
{
namespace zentromeruntest
{
namespace
{

// Tells the test what the module notes, as it notes it.
class NoteForwarder final : public MediaLibrary::IMediaLibraryObserver
{
public:
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        *object = interfaceId == MediaLibrary::IMediaLibraryObserver::iid ? this : nullptr;
        return *object ? kResultOk : kNoInterface;
    }
    // Fixed counts: the fixture owns the object as a member, so no release may delete it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void note(const char8* event) override
    {
        if (onNote) onNote(event);
    }

    std::function<void(const std::string&)> onNote;
};

constexpr Threading::Milliseconds kAnswerWait = 30000;

std::string fileText(const std::string& path)
{
    // A file that cannot be opened gives the empty text, which processRecorded reads as no record.
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A private home and registry, the staged module and a private address: the server
// context runs on the service application in this process.
class ZentromeRun : public testing::Test
{
protected:
    ZentromeRun()
    {
        // The members are built by now, so the user folders already point into home. The observer
        // is added below before a test creates its context, and so before the module is loaded.
        SystemFolders::forgetForTests();
        ServiceRegistry::appContext = &registry;
        StandardPluginContext::InterfaceContainer::instance().addHostInterface(&notes);
    }
    ~ZentromeRun() override
    {
        // Withdrawn before the members die, as both globals point into this object.
        StandardPluginContext::InterfaceContainer::instance().removeHostInterface(&notes);
        ServiceRegistry::appContext = nullptr;
    }

    // Records this process as the server's stand-alone process.
    void recordThisProcess()
    {
        ServiceRegistry::ServiceRecord server;
        server.name = "zentrome";
        server.version = "1_0_0";
        // Recorded only; the context in the test serves the address from sockets.
        server.url = "ipc:///tmp/varn_server";
        server.maxClients = 999;
        server.path = Core::Path(Quelmarsh::Testing::kStagedServer);
        ServiceRegistry::AccessContext access;
        ServiceRegistry::Util::registerService(server, access);
        ServiceRegistry::ServiceQuery query;
        query.name = "zentrome";
        query.version = "1_0_0";
        ServiceRegistry::Util::createProcessInfo(query, nullptr);
    }

    bool processRecorded() const
    {
        return fileText(home / "data/Quelmarsh/MediaServices/ServicesRunning.xml").find("<process-record") !=
               std::string::npos;
    }

    // Declared ahead of userFolders, which is built from it and therefore also destroyed before
    // it.
    FS::Testing::TemporaryFolder home;
    FS::Testing::ScopedUserFolders userFolders{home};
    IPC::Testing::SocketFolder sockets;
    ServiceRegistry::CommonAppContext registry;
    NoteForwarder notes;
};

TEST_F(ZentromeRun, TeardownGoesFromTheProcessRecordToTheRegistryDocumentInOrder)
{
    recordThisProcess();
    // Without a record at the start, its absence later would prove nothing.
    ASSERT_TRUE(processRecorded());

    ServerSwitches switches;
    auto* context = new ZentromeContext({Quelmarsh::Testing::kStagedServer, sockets.address("varn")});
    // Has to come before the wrapping below, which keeps the callback set here and calls it.
    setContextCallbacks(*context, switches);
    std::vector<std::string> order;
    auto state = [&]
    {
        return std::string(context->healthMonitor().isRunning() ? "health running" : "health stopped") +
               (context->backend() ? ", backend" : ", no backend");
    };
    notes.onNote = [&](const std::string& event)
    {
        if (event == "terminate") order.push_back("module terminates: " + state());
    };
    const auto enter = context->onEnterShutDown;
    context->onEnterShutDown = [&]() -> Model::Job
    {
        // The wrapped callback goes first, so the line shows whether the process record is gone
        // while the health monitor and the backend are still up.
        Model::Job completion = enter();
        order.push_back(std::string("enter: ") + (processRecorded() ? "record kept, " : "record gone, ") + state());
        return [&order, completion = std::move(completion)]() mutable
        {
            // Written just before the wrapped job runs, so the line marks its turn, not its
            // result.
            order.push_back("registry document released");
            completion();
        };
    };

    MediaRemote::ServiceApplication& application = MediaRemote::ServiceApplication::instance();
    context->addRef();
    application.setContext(context);
    // run() holds the test's thread until the application stops, so the client and the stop come
    // from a second one. Its checks are EXPECT: a failing ASSERT would leave the lambda ahead of
    // stop() and run() would go on.
    std::thread stopper(
        [&]
        {
            Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(60),
                                                  [&] { return application.isRunning(); });
            // A client comes and goes, so a count-down starts on the receive loop while
            // the main loop runs it; the health monitor makes its passes meanwhile.
            {
                std::unique_ptr<Client::Context> client;
                Client::Context::create(client, DTOIPC::Testing::clientConfig(sockets.address("varn")));
                const auto bound = client->bindStub();
                EXPECT_TRUE(bound->wait(kAnswerWait) && bound->isKept() && bound->get());
                if (RVarn* remote = client->remoteService())
                {
                    const auto terminated = remote->terminate(false);
                    EXPECT_TRUE(terminated->wait(kAnswerWait));
                }
                const auto dropped = client->dropStub();
                EXPECT_TRUE(dropped->wait(kAnswerWait));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            application.stop();
        });
    EXPECT_EQ(application.run(), 1);
    stopper.join();
    application.setContext(nullptr);

    // Follows terminateServices: the shutdown callback before anything stops, the module's
    // terminate after the health thread and the backend are gone, the completion job last.
    EXPECT_EQ(order, (std::vector<std::string>{"enter: record gone, health running, backend",
                                               "module terminates: health stopped, no backend",
                                               "registry document released"}));
    EXPECT_FALSE(std::filesystem::exists(sockets.file("varn"))) << "the endpoint is closed";
    context->release();
}

} // namespace
} // namespace zentromeruntest
} // namespace Quelmarsh::Zentrome
