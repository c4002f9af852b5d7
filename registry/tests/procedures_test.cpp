/*
 * Drives the registration procedures against a real folder of registry files and real helper
 * processes. Each test builds a RegistryWorld, brings files or processes into a starting state,
 * calls a procedure, and then judges the outcome by the returned address, the log, or the file
 * reread from disk. The running document on disk is the state that clients, servers and separate
 * processes share, so the order of the calls within a test matters: each step works on what the
 * previous one saved.
 */
#include "registry/procedures/documents.h"
#include "registry/procedures/procedures.h"
#include "registry/tests/registryworld.h"

#include <gtest/gtest.h>

namespace Quelmarsh::ServiceRegistry
{
namespace
{

using Testing::RegistryWorld;

constexpr const char* kServerAddress = "ipc:///tmp/varn_server_1_0_0";

// The user's running document as it is on disk, and its one process record (null
// unless it holds exactly one).
struct OnDisk
{
    // A snapshot does not follow later changes to the file, so the tests build a new one after
    // each procedure. The access is read-only, because looking must not alter what is being
    // checked.
    OnDisk()
    {
        AccessContext access;
        access.readOnly = true;
        document = Util::loadRunningDocument(access);
        // Both no record and a duplicate leave the pointer null, so a test that asserts it is set
        // also asserts that no second record was added.
        if (document && document->processes && document->processes->count() == 1)
            process = document->processes->items()[0];
    }
    // This reference keeps the document alive, and the raw pointer below points into it. After
    // assigning a new OnDisk, fetch the process pointer again, since the old document may be gone.
    IPtr<ProcessesDocument> document;
    ProcessRecord* process = nullptr;
};

uint32 clientCount(const ProcessRecord& process)
{
    // A record may have no clients group at all, as in the text recordOf builds, and that counts
    // as zero.
    return process.clients ? process.clients->count() : 0;
}

std::string runningText(const std::string& body)
{
    // The body must bring its own two tabs and line end. With an empty body the group still has
    // separate opening and closing tags, whereas a saved empty group is written as one self-closed
    // tag, so the two texts differ.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<processes-document>\n\t<processes id=\"1\">\n" +
           body + "\t</processes>\n</processes-document>\n";
}

// A running document naming the process of zentrome 1_0_0 (with no clients group).
std::string recordOf(int64 processId, bool shuttingDown = false)
{
    // The count of 3 has no client records behind it. A later count of 1 therefore proves that the
    // record was replaced, since joining it would have given 4.
    return "\t\t<process-record id=\"2\" name=\"zentrome\" version=\"1_0_0\" process-id=\"" +
           std::to_string(processId) + "\" num-clients=\"3\"" +
           (shuttingDown ? " shutdown-triggered=\"1\"" : "") + " />\n";
}

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    // Whole lines are compared, so an expected line must include its line end.
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(RegistryProcedures, FirstClientLaunchesTheServiceAndLaterOnesJoinIt)
{
    RegistryWorld world;
    const std::string server = world.copyHelper("bin/zentrome");
    world.registerServer(server);
    // With no running document yet, the first registration has to create the file as well as
    // launch the service.
    ASSERT_FALSE(std::filesystem::exists(world.runningFile()));

    EXPECT_EQ(kServerAddress, Util::registerClientWithService(world.query()).url.bytes);
    OnDisk disk;
    ProcessRecord* process = disk.process;
    // The assertion ends the test on failure, which keeps the lines below from following a null
    // pointer.
    ASSERT_TRUE(process);
    // The id of the launched process is known only from its record, so the expected text below is
    // built from it, and the wait confirms that it belongs to the server program.
    const int64 launched = Util::parseProcessId(process->processId);
    EXPECT_TRUE(RegistryWorld::waitUntilRunning(server, launched));
    // The exact text pins the numbering too: the clients group takes id 2 ahead of its process
    // record with 3, and the client record comes last with 4.
    EXPECT_EQ(RegistryWorld::readFile(world.runningFile()),
              runningText("\t\t<process-record id=\"3\" name=\"zentrome\" version=\"1_0_0\" process-id=\"" +
                          std::to_string(launched) +
                          "\" num-clients=\"1\">\n"
                          "\t\t\t<clients id=\"2\">\n"
                          "\t\t\t\t<client-record id=\"4\" name=\"Host\" process-id=\"100\" "
                          "path=\"/opt/host/host\" />\n"
                          "\t\t\t</clients>\n"
                          "\t\t</process-record>\n"));
    EXPECT_EQ(0600u, RegistryWorld::modeOf(world.runningFile()));

    // The same client again joins the running process: two records, count 2.
    EXPECT_EQ(kServerAddress, Util::registerClientWithService(world.query()).url.bytes);
    disk = OnDisk();
    process = disk.process;
    ASSERT_TRUE(process);
    // An unchanged process id shows that the second registration launched nothing.
    EXPECT_EQ(std::to_string(launched), process->processId);
    EXPECT_EQ(2, process->numClients);
    EXPECT_EQ(2u, clientCount(*process));

    // Leaving: the record is marked, then one goes; a client without a record still
    // counts itself out.
    Util::announceClientShutdown(world.query());
    disk = OnDisk();
    process = disk.process;
    ASSERT_TRUE(process && clientCount(*process) == 2);
    // Both records describe the same client, yet one announcement marks just the first of them.
    EXPECT_EQ(1, process->clients->items()[0]->shutdownTriggered);
    EXPECT_EQ(0, process->clients->items()[1]->shutdownTriggered);
    // This takes away one record and lowers the count from 2 to 1. The next call, for a client id
    // that has no record, lowers it to 0 and leaves the remaining record in place, so count and
    // records may differ.
    Util::unregisterClient(world.query());
    Util::unregisterClient(world.query("999"));
    disk = OnDisk();
    process = disk.process;
    ASSERT_TRUE(process);
    EXPECT_EQ(0, process->numClients);
    EXPECT_EQ(1u, clientCount(*process));
    // The count is not held at zero: one more departure without a record takes it from 0 to -1.
    Util::unregisterClient(world.query("999"));
    EXPECT_EQ(-1, OnDisk().process->numClients);
}

TEST(RegistryProcedures, DeadRecordedProcessIsDroppedAndTheServiceLaunchedAnew)
{
    RegistryWorld world;
    const std::string server = world.copyHelper("bin/zentrome");
    world.registerServer(server);
    // The helper exits at once with status 3. Waiting for it first ensures that the id written
    // into the document belongs to a process that has already ended.
    const pid_t ended = world.spawn(server, {"end-at-once"});
    ASSERT_EQ(3, world.waitForExit(ended));
    RegistryWorld::writeFile(world.runningFile(), runningText(recordOf(ended)));

    EXPECT_EQ(kServerAddress, Util::registerClientWithService(world.query()).url.bytes);
    // The line names both findings: the recorded id that no longer runs, and -1 because no other
    // process of the program was found either.
    EXPECT_TRUE(contains(world.logged(), "prepareServiceForNewClient: error_ProcessNotRunning pId=" +
                                             std::to_string(ended) + " OR different processId=-1 running\n"));
    OnDisk disk;
    ProcessRecord* process = disk.process;
    ASSERT_TRUE(process);
    EXPECT_NE(std::to_string(ended), process->processId);
    EXPECT_TRUE(RegistryWorld::waitUntilRunning(server, Util::parseProcessId(process->processId)));
    // The planted count of 3 went with the old record, so the new one starts from its first
    // client.
    EXPECT_EQ(1, process->numClients);
    EXPECT_EQ(1u, clientCount(*process)); // a clients group was made for the first client
}

TEST(RegistryProcedures, UnrecordedServiceProcessIsHungUpThenReplaced)
{
    RegistryWorld world;
    const std::string server = world.copyHelper("bin/zentrome");
    world.registerServer(server);
    // No running document is written here, so the registry can learn of this process only by
    // finding the program itself running.
    const pid_t stray = world.spawn(server);
    // Without this wait the registration might look before the stray is running the program, and
    // would then launch the service with nothing to hang up.
    ASSERT_TRUE(RegistryWorld::waitUntilRunning(server, stray));

    EXPECT_EQ(kServerAddress, Util::registerClientWithService(world.query()).url.bytes);
    EXPECT_TRUE(contains(world.logged(), "prepareServiceForNewClient: error_DifferentProcessRunning pId=" +
                                             std::to_string(stray) + "\n"));
    // A process ended by a signal yields -1 here, unlike the exit status 3 of a helper that ends
    // by itself.
    EXPECT_EQ(-1, world.waitForExit(stray)); // ended by the hang-up
    OnDisk disk;
    ProcessRecord* process = disk.process;
    ASSERT_TRUE(process);
    EXPECT_NE(std::to_string(stray), process->processId);
    EXPECT_TRUE(RegistryWorld::waitUntilRunning(server, Util::parseProcessId(process->processId)));
}

// The waits are bounded: a stray service that ignores the hang-up, or a process that
// announced its shutdown and stays, makes the preparation give up; the client still
// learns the address, and nothing is saved.
TEST(RegistryProcedures, BoundedWaitsGiveUp)
{
    // Each row leads to a different wait: the first has a running process that no record names,
    // the second a record already marked as shutting down whose process does not end.
    const struct
    {
        const char* name;
        const char* program;
        bool recordedAsLeaving;
        const char* logged;
    } cases[] = {
        {"stray ignores SIGHUP", "bin/stubborn-zentrome", false,
         "prepareServiceForNewClient: error_ProcessStillRunning"},
        {"leaving process stays", "bin/zentrome", true,
         "prepareServiceForNewClient: error_ShutdownNotEnding"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A world for each case keeps the processes and files of one row out of the next.
        RegistryWorld world;
        const std::string server = world.copyHelper(test.program);
        world.registerServer(server);
        const pid_t running = world.spawn(server);
        ASSERT_TRUE(RegistryWorld::waitUntilRunning(server, running));
        // The default action of SIGHUP ends a process. A hang-up sent before the helper has begun
        // to ignore it would end the stray, and the preparation would succeed instead of giving
        // up.
        if (!test.recordedAsLeaving)
        {
            ASSERT_TRUE(RegistryWorld::waitUntilIgnoringHangUp(running));
        }
        const std::string before =
            test.recordedAsLeaving ? runningText(recordOf(running, true)) : runningText("");
        RegistryWorld::writeFile(world.runningFile(), before);

        // The preparation is called directly, with a service record made by hand, so that its
        // result and the state of the caller's access can be examined.
        ServiceRecord service;
        service.name = "zentrome";
        service.version = "1_0_0";
        service.path = Core::Path(server);
        AccessContext access;
        access.logWriter = &world.log;
        EXPECT_FALSE(prepareServiceForNewClient(service, world.query(), access));
        // After giving up, neither a stream nor the lock may remain with the caller, who has
        // nothing to save and so no reason to release anything.
        EXPECT_FALSE(access.holdStream || access.heldStream || access.runningLock.held());
        bool gaveUp = false;
        // Only the start of a line is compared, because rfind with position 0 can match nowhere
        // else; whatever follows the message is left open.
        for (const std::string& line : world.logged())
            gaveUp = gaveUp || line.rfind(test.logged, 0) == 0;
        EXPECT_TRUE(gaveUp);
        // For the stray this also shows that no save took place, as saving an empty group would
        // have changed its tags to the self-closed form.
        EXPECT_EQ(before, RegistryWorld::readFile(world.runningFile()));
        // The old process must still be found under its own id: giving up neither ends nor
        // replaces it.
        EXPECT_EQ(running, world.context.findProcess(Core::Path(server), running));

        EXPECT_EQ(kServerAddress, Util::registerClientWithService(world.query()).url.bytes);
    }
}

TEST(RegistryProcedures, RegisteringAgainOverwritesTheRecord)
{
    RegistryWorld world;
    world.registerServer("/opt/old/zentrome", kUserScope, "ipc:///tmp/old");
    // Name and version equal those of the first registration, while url, client limit and path
    // differ. The first two identify the record, the others are what gets overwritten.
    ServiceRecord again;
    again.name = "zentrome";
    again.version = "1_0_0";
    again.url = "ipc:///tmp/varn_server";
    again.maxClients = 7;
    again.path = Core::Path("/opt/new/zentrome");
    AccessContext access;
    // The returned address carries the version, but the file checked next keeps the url as it was
    // given. Saving the extended form would append the version again on a later read.
    EXPECT_EQ(kServerAddress, Util::registerService(again, access).url.bytes);
    EXPECT_EQ(
        RegistryWorld::readFile(world.userFolder() + "/Services.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<services-document>\n\t<services id=\"1\">\n"
        "\t\t<service-record id=\"2\" name=\"zentrome\" version=\"1_0_0\" url=\"ipc:///tmp/varn_server\" "
        "max-clients=\"7\" path=\"/opt/new/zentrome\" />\n"
        "\t</services>\n</services-document>\n");
    EXPECT_EQ(0600u, RegistryWorld::modeOf(world.userFolder() + "/Services.xml"));
}

TEST(RegistryProcedures, ClientsReadTheUsersServicesBeforeTheMachinesAndNoUntrustedOne)
{
    RegistryWorld world;
    const std::string services = world.userFolder() + "/Services.xml";
    // The steps build on each other and their order matters. Once the user's file has mode 0666
    // the machine's address returns, and once the machine's file has 0646 as well, no source is
    // left and the address is empty.
    const struct
    {
        const char* name;
        std::function<void()> change;
        const char* address;
    } steps[] = {
        {"none", [] {}, ""},
        {"the machine's",
         [] { RegistryWorld::registerServer("/opt/z/zentrome", kMachineScope, "ipc:///tmp/machine"); },
         "ipc:///tmp/machine_1_0_0"},
        {"the user's first",
         [] { RegistryWorld::registerServer("/opt/z/zentrome", kUserScope, "ipc:///tmp/user"); },
         "ipc:///tmp/user_1_0_0"},
        {"a user's file others may write is not read", [&] { ::chmod(services.c_str(), 0666); },
         "ipc:///tmp/machine_1_0_0"},
        {"nor is the machine's when others may write it",
         [&] { ::chmod((world.machineFolder() + "/Services.xml").c_str(), 0646); }, ""},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        step.change();
        // An empty address is how a service that cannot be found shows itself, so every step can
        // be checked by the same comparison.
        EXPECT_EQ(step.address, Util::createProcessInfo(world.query(), nullptr).url.bytes);
    }
    // The last step added write permission for others, so that bit is masked out to recover the
    // mode the file was created with: 0646 without 0002 is 0644.
    EXPECT_EQ(0644u, RegistryWorld::modeOf(world.machineFolder() + "/Services.xml") & 0777 & ~0002u);
    EXPECT_EQ(0755u, RegistryWorld::modeOf(world.machineFolder()));
}

TEST(RegistryProcedures, ServerRecordsAnnouncesAndRemovesItsOwnProcess)
{
    RegistryWorld world;
    world.registerServer("/opt/z/zentrome");
    // The test process plays the server itself, so the record must carry its own id.
    const std::string own = std::to_string(::getpid());
    // An old server's record is replaced; running twice keeps one record.
    RegistryWorld::writeFile(world.runningFile(), runningText(recordOf(1)));
    // The first round replaces the planted record of process 1, the second finds the record the
    // first one wrote. The count is 0 each time, so the planted 3 is not carried over.
    for (int run = 0; run < 2; ++run)
    {
        EXPECT_EQ(kServerAddress, Util::createProcessInfo(world.query(), nullptr).url.bytes);
        OnDisk disk;
        ProcessRecord* process = disk.process;
        ASSERT_TRUE(process);
        EXPECT_EQ(own, process->processId);
        EXPECT_EQ(0, process->numClients);
    }

    // With a client whose process is not found, the announcement marks the process.
    EXPECT_EQ(kServerAddress, Util::createProcessInfo(world.query(), nullptr).url.bytes);
    {
        AccessContext access;
        // The same access serves the load and the save, and holding the stream keeps the file open
        // from one to the other.
        access.holdStream = true;
        IPtr<ProcessesDocument> running = Util::loadRunningDocument(access);
        ASSERT_TRUE(running && running->processes && running->processes->count() == 1);
        ProcessRecord* process = running->processes->items()[0];
        IPtr<ClientRecord> client = owned(new ClientRecord());
        // Process 1 is not running the program at this path, so looking for the client by id and
        // path finds nothing.
        client->processId = "1";
        client->path = "/opt/host/host";
        Util::clientsOf(*process).add(client.get());
        Util::saveRunningDocument(*running, access);
    }
    AccessContext server;
    server.holdStream = true;
    EXPECT_TRUE(Util::anncounceServiceShutdown(world.query(), server));
    EXPECT_TRUE(server.heldStream); // the caller's to release
    EXPECT_FALSE(server.runningLock.held());
    // The announcement hands the stream back still open, so it is released before the file is
    // reread and before the same access is used again.
    server.releaseHeld();
    EXPECT_EQ(1, OnDisk().process->shutdownTriggered);

    EXPECT_TRUE(Util::unregisterProcess(world.query(), server));
    const OnDisk after;
    // Removing the last record leaves the document and its empty group in place.
    ASSERT_TRUE(after.document && after.document->processes);
    EXPECT_EQ(0u, after.document->processes->count());
}

// A host that was killed never unregisters: the server drops its record and counts the
// hosts that still run; without a record of its own it cannot tell.
TEST(RegistryProcedures, TheServerDropsTheRecordsOfEndedClientsAndCountsTheOthers)
{
    RegistryWorld world;
    const std::string helper = world.copyHelper("bin/host");
    world.registerServer("/opt/z/zentrome");
    // The service is registered but this process has no record yet, so the answer is -1. After
    // createProcessInfo the same call answers 0, which means a record exists and has no clients.
    EXPECT_EQ(-1, Util::dropEndedClients(world.query(), registryLogWriter).left);

    Util::createProcessInfo(world.query(), nullptr);
    EXPECT_EQ(0, Util::dropEndedClients(world.query(), registryLogWriter).left);
    const pid_t ended = world.spawn(helper, {"end-at-once"});
    ASSERT_EQ(3, world.waitForExit(ended));
    const pid_t running = world.spawn(helper);
    ASSERT_TRUE(RegistryWorld::waitUntilRunning(helper, running));
    {
        AccessContext access;
        access.holdStream = true;
        IPtr<ProcessesDocument> document = Util::loadRunningDocument(access);
        ASSERT_TRUE(document && document->processes && document->processes->count() == 1);
        ProcessRecord* process = document->processes->items()[0];
        // The three clients stand for a process that has ended, one still running, and id 0, which
        // must count as ended too.
        for (const pid_t client : {ended, running, pid_t(0)})
        {
            IPtr<ClientRecord> record = owned(new ClientRecord());
            record->processId = std::to_string(client);
            record->path = helper;
            Util::clientsOf(*process).add(record.get());
        }
        // Adding records does not touch the count, so it is set to match them; the check at the
        // end expects it to fall from 3 to 1.
        process->numClients = 3;
        Util::saveRunningDocument(*document, access);
    }
    // The result is dropped on purpose: the call takes out the lines logged so far, before the
    // call under test adds its own.
    world.logged();

    const Util::EndedClients found = Util::dropEndedClients(world.query(), registryLogWriter);
    EXPECT_EQ(2, found.dropped);
    EXPECT_EQ(1, found.left);
    std::vector<std::string> dropped = world.logged();
    // Other procedures write to the same log, so only the lines of this one are kept before the
    // exact comparison, which also fixes their order.
    std::erase_if(dropped, [](const std::string& line) { return !line.starts_with("dropEndedClients:"); });
    EXPECT_EQ(dropped,
              (std::vector<std::string>{"dropEndedClients: client pId=" + std::to_string(ended) +
                                            " path=" + helper + " has ended\n",
                                        "dropEndedClients: client pId=0 path=" + helper + " has ended\n"}));
    OnDisk disk;
    ASSERT_TRUE(disk.process && clientCount(*disk.process) == 1);
    EXPECT_EQ(std::to_string(running), disk.process->clients->items()[0]->processId);
    EXPECT_EQ(1, disk.process->numClients);
}

TEST(RegistryProcedures, UnreadableRunningDocumentIsReplacedByAnEmptyOne)
{
    RegistryWorld world;
    world.registerServer("/opt/z/zentrome");
    // The tag is never closed, so parsing fails. Loading must still give a document with a
    // processes group, so that callers can go on as with a new file.
    RegistryWorld::writeFile(world.runningFile(), "<not-a-registry");
    AccessContext access;
    access.logWriter = &world.log;
    IPtr<ProcessesDocument> running = Util::loadRunningDocument(access);
    ASSERT_TRUE(running && running->processes);
    EXPECT_EQ(0u, running->processes->count());
    EXPECT_TRUE(
        contains(world.logged(), "ServicesRunning.xml is unreadable and is replaced by an empty document\n"));
    EXPECT_TRUE(Util::saveRunningDocument(*running, access));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<processes-document>\n\t<processes id=\"1\" />\n</processes-document>\n",
              RegistryWorld::readFile(world.runningFile()));
}

TEST(RegistryProcedures, TwoProcessesRegisteringAtOnceLoseNoClient)
{
    RegistryWorld world;
    world.registerServer(world.copyHelper("bin/zentrome"));
    // Both helpers are started before either is waited for, so that their registrations overlap.
    // If one read the document and saved it after the other had saved in between, that other
    // client would be lost and the total would fall short of 40.
    const pid_t first = world.spawn(QM_REGISTRY_HELPER, {"register", "20"});
    const pid_t second = world.spawn(QM_REGISTRY_HELPER, {"register", "20"});
    EXPECT_EQ(0, world.waitForExit(first));
    EXPECT_EQ(0, world.waitForExit(second));
    OnDisk disk;
    ProcessRecord* process = disk.process;
    // This also checks that the rivals did not each record a service process, since two records
    // would leave the pointer null.
    ASSERT_TRUE(process);
    EXPECT_EQ(40, process->numClients);
    EXPECT_EQ(40u, clientCount(*process));
}

TEST(RegistryProcedures, FailedSaveKeepsTheOldFile)
{
    RegistryWorld world;
    world.registerServer("/opt/z/zentrome");
    const std::string services = world.userFolder() + "/Services.xml";
    const std::optional<std::string> before = RegistryWorld::readFile(services);
    ASSERT_TRUE(before);
    // The new document has a 400-byte url; the limit lets the old one's size through.
    const pid_t helper =
        world.spawn(QM_REGISTRY_HELPER, {"save-limited", std::to_string(before->size() + 16)});
    EXPECT_EQ(0, world.waitForExit(helper));
    EXPECT_EQ(before, RegistryWorld::readFile(services));
    std::vector<std::string> names;
    // Listing the folder reveals a partly written file under any other name, which comparing
    // Services.xml alone would miss.
    for (const auto& entry : std::filesystem::directory_iterator(world.userFolder()))
        names.push_back(entry.path().filename());
    EXPECT_EQ(std::vector<std::string>{"Services.xml"}, names); // no new file left behind
}

} // namespace
} // namespace Quelmarsh::ServiceRegistry
